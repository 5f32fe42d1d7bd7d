/*
 * Checks how the JSON of an advert becomes typed data, and how the bodies and replies of the
 * promotion service are written, read and limited. The fixture's Read passes each document to
 * MoreGameAdvert::Read with a cache folder inside the test's own data directory, so disk paths can
 * be compared as exact text. The refusal tests start from the sample advert of the test support,
 * change one thing and expect the whole advert to be turned down. The last two tests start a
 * loopback HTTP server, send a request through ExtensionMethod::SendWebRequest and pump frames
 * until the request is done.
 */
#include <filesystem>
#include <string>

#include "promotion/MoreGameAdvert.h"
#include "promotion/MoreGameProtocol.h"
#include "tests/promotion/PromotionTestSupport.h"

namespace {

using engine::Json;
namespace fs = std::filesystem;

class MoreGameProtocolTest : public promotest::PromotionTest {
 protected:
  // The trailing slash is part of the contract with Read: expected paths below are made by plain
  // concatenation, such as folder() + "e1.jpg".
  std::string folder() const { return (data->path() / "MoreGame").string() + "/"; }
  // A caller that only wants accept or refuse leaves error null, so Read has to cope with a null
  // pointer on its failure paths too.
  std::optional<MoreGameAdvert> Read(const Json& j, std::string* error = nullptr) {
    return MoreGameAdvert::Read(j, folder(), error);
  }
};

TEST_F(MoreGameProtocolTest, AdvertReadsEveryFieldWithLenientTextAndLetterCase) {
  // The input mixes JSON types: siteId is text, appId and description are numbers, star is text,
  // and the format, target and aspect names differ in case from the enumerators. One parse
  // therefore covers the conversions that are allowed, and the refusal table further down covers
  // those that are not.
  const Json j = Json::parse(R"({
    "siteId": "42", "adFormat": "rewardvideo", "targetType": "DOWNLOADABLE_APP", "appId": 1234567, "url": "https://x/app.apk",
    "material": {
      "adId": 9007199254740993, "title": "Orbit Run", "description": 5,
      "buttonText": {"initial": "Get", "downloading": "Loading", "completed": "Install"},
      "ending": {"background": {"url": "https://c/end.jpg", "hash": "e1"}, "star": "4.5", "comments": "Loved it"},
      "icon": {"url": "https://c/icon.png", "hash": "i1"},
      "videoHash": "v1", "videoUrl": "https://c/clip.mp4",
      "images": [{"url": "https://c/a.png", "hash": "a1"}, {"url": "https://c/b", "hash": 77}]
    },
    "adFormatInfo": {"creativeType": 2, "duration": 30, "autoCloseDelay": 4, "closableDelay": -1, "rewardDelay": 15,
                     "cardDelay": 3, "closeTips": "{0}s", "skipTips": "Skip {0}", "completeTips": "Done",
                     "jumpTips": "Tap", "adTitle": "New", "aspectRatio": "fitoutside"}
  })");
  std::string error;
  auto a = Read(j, &error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->siteId, 42);
  EXPECT_EQ(a->adFormat, MoreGameFormat::RewardVideo);
  EXPECT_EQ(a->targetType, MoreGameTargetType::Downloadable_App);
  EXPECT_EQ(a->appid, "1234567");
  EXPECT_EQ(a->url, "https://x/app.apk");
  const MoreGameMaterial& m = a->material;
  // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992, so this fails if the
  // id passes through floating point on its way.
  EXPECT_EQ(m.adId, 9007199254740993LL) << "ids keep all 64 bits";
  EXPECT_EQ(m.title, "Orbit Run");
  EXPECT_EQ(m.description, "5");
  EXPECT_EQ(m.buttonTextInitial, "Get");
  EXPECT_EQ(m.buttonTextDownloading, "Loading");
  EXPECT_EQ(m.buttonTextCompleted, "Install");
  // The three are optional and are dereferenced below, so the test has to stop here if one is
  // absent.
  ASSERT_TRUE(m.endingBackground && m.icon && m.video);
  // A cached name is the hash followed by the extension of the address: hash e1 and .../end.jpg
  // give e1.jpg.
  EXPECT_EQ(m.endingBackground->diskPath, folder() + "e1.jpg");
  EXPECT_DOUBLE_EQ(m.endingStar, 4.5);
  EXPECT_EQ(m.endingComments, "Loved it");
  EXPECT_EQ(m.icon->diskPath, folder() + "i1.png");
  EXPECT_EQ(m.video->url, "https://c/clip.mp4");
  EXPECT_EQ(m.video->diskPath, folder() + "v1.mp4");
  ASSERT_EQ(m.images.size(), 2u);
  EXPECT_EQ(m.images[0].diskPath, folder() + "a1.png");
  EXPECT_EQ(m.images[1].diskPath, folder() + "77") << "an address without an extension is cached under its hash alone";
  const MoreGameAdFormatInfo& f = a->adFormatInfo;
  EXPECT_EQ(f.creativeType, MoreGameAdFormatInfo::CreativeType::halfScreen);
  EXPECT_EQ(f.duration, 30);
  EXPECT_EQ(f.autoCloseDelay, 4);
  EXPECT_EQ(f.closableDelay, -1);
  EXPECT_EQ(f.rewardDelay, 15);
  EXPECT_EQ(f.cardDelay, 3);
  EXPECT_EQ(f.closeTips, "{0}s");
  EXPECT_EQ(f.skipTips, "Skip {0}");
  EXPECT_EQ(f.completeTips, "Done");
  EXPECT_EQ(f.jumpTips, "Tap");
  EXPECT_EQ(f.adTitle, "New");
  EXPECT_EQ(f.aspectRatio, MoreGameAspectRatio::FitOutside);
  EXPECT_TRUE(fs::is_directory(data->path() / "MoreGame")) << "making a cached file's path makes the folder";

  // "siteId" as a number reads like the string; optional keys take their defaults.
  Json bare = Json::parse(R"({"siteId": 42, "adFormat": "Native", "targetType": "url",
                              "material": {"adId": "3", "title": "T", "description": "D", "videoHash": ""}})");
  auto b = Read(bare, &error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(b->siteId, 42);
  EXPECT_EQ(b->appid, "");
  EXPECT_EQ(b->url, "");
  EXPECT_FALSE(b->material.video) << "an empty video hash means no video, and needs no address";
  EXPECT_FALSE(b->material.icon);
  EXPECT_FALSE(b->material.endingBackground);
  EXPECT_TRUE(b->material.images.empty());
  // With no icon, ending, video or images there is no file to wait for, so an advert like this
  // needs no download.
  EXPECT_EQ(b->material.GetMissingRes(), nullptr);
  EXPECT_DOUBLE_EQ(b->material.endingStar, 0);
  const MoreGameAdFormatInfo& d = b->adFormatInfo;
  // Compared as a raw number: a missing creativeType stays 0 and does not turn into the 2 that was
  // read as halfScreen above.
  EXPECT_EQ(static_cast<int>(d.creativeType), 0);
  EXPECT_EQ(d.duration + d.autoCloseDelay + d.closableDelay + d.rewardDelay + d.cardDelay, 0);
  EXPECT_EQ(d.closeTips + d.skipTips + d.completeTips + d.jumpTips + d.adTitle, "");
  EXPECT_EQ(d.aspectRatio, MoreGameAspectRatio::FitInside);
}

TEST_F(MoreGameProtocolTest, AdvertsThatBreakARuleAreUnreadableAsAWhole) {
  const Json good = promotest::Advert();
  // If the unedited advert did not read, each case below would pass without testing its own edit.
  ASSERT_TRUE(Read(good));
  struct Case { const char* name; std::function<void(Json&)> edit; };
  // Each edit breaks one rule. Leniency differs by field: siteId may be digits in a string, but
  // not 4.5, "4x" or a value beyond 64 bits. An entry of images may have a number as its hash, as
  // 77 did above, while the icon may not. The cardDelay of 4294967296 is 2^32, which would become
  // 0 if it were simply narrowed to 32 bits.
  const Case cases[] = {
      {"siteId missing", [](Json& j) { j.erase("siteId"); }},
      {"siteId null", [](Json& j) { j["siteId"] = nullptr; }},
      {"siteId fraction", [](Json& j) { j["siteId"] = 4.5; }},
      {"siteId not digits", [](Json& j) { j["siteId"] = "4x"; }},
      {"siteId over 64 bits", [](Json& j) { j["siteId"] = "99999999999999999999"; }},
      {"unknown format", [](Json& j) { j["adFormat"] = "Banner"; }},
      {"format not text", [](Json& j) { j["adFormat"] = true; }},
      {"unknown target", [](Json& j) { j["targetType"] = "Store"; }},
      {"url an object", [](Json& j) { j["url"] = Json::object(); }},
      {"material missing", [](Json& j) { j.erase("material"); }},
      {"material an array", [](Json& j) { j["material"] = Json::array(); }},
      {"title missing", [](Json& j) { j["material"].erase("title"); }},
      {"adId missing", [](Json& j) { j["material"].erase("adId"); }},
      {"video without address", [](Json& j) { j["material"]["videoHash"] = "abc"; }},
      {"buttonText incomplete", [](Json& j) { j["material"]["buttonText"] = {{"initial", "a"}, {"downloading", "b"}}; }},
      {"button caption a number", [](Json& j) {
         // A number is turned into text for description, but a button caption has to be a string
         // already.
         j["material"]["buttonText"] = {{"initial", "a"}, {"downloading", "b"}, {"completed", 3}};
       }},
      {"ending without background", [](Json& j) { j["material"]["ending"] = {{"star", 4}}; }},
      {"star not a number", [](Json& j) {
         // The background is complete here, so the star is what fails. Text is accepted for it
         // when it holds a number, as "4.5" did above.
         j["material"]["ending"] = {{"background", {{"url", "https://c/e.png"}, {"hash", "e"}}}, {"star", "lots"}};
       }},
      {"icon hash a number", [](Json& j) { j["material"]["icon"] = {{"url", "https://c/i.png"}, {"hash", 5}}; }},
      {"images not an array", [](Json& j) { j["material"]["images"] = "one.png"; }},
      {"image without hash", [](Json& j) { j["material"]["images"] = {{{"url", "https://c/i.png"}}}; }},
      {"adFormatInfo an array", [](Json& j) { j["adFormatInfo"] = Json::array(); }},
      {"duration a fraction", [](Json& j) { j["adFormatInfo"]["duration"] = 1.5; }},
      {"delay over 32 bits", [](Json& j) { j["adFormatInfo"]["cardDelay"] = 4294967296LL; }},
      {"tips a number", [](Json& j) { j["adFormatInfo"]["closeTips"] = 3; }},
      {"unknown aspect ratio", [](Json& j) { j["adFormatInfo"]["aspectRatio"] = "Zoom"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case edits its own copy, so damage from one case cannot carry over into the next.
    Json j = good;
    c.edit(j);
    std::string error;
    EXPECT_FALSE(Read(j, &error));
    EXPECT_FALSE(error.empty());
  }
  // A top level that is not an object is refused as well, here with no error string to write to.
  EXPECT_FALSE(Read(Json::array()));
  EXPECT_FALSE(Read(Json("advert")));
}

TEST_F(MoreGameProtocolTest, CachedFileNamesStayPlainNamesInsideTheCacheFolder) {
  struct Case { const char* url; const char* hash; const char* name; };  // name "" = refused
  // The extension runs from the last dot of the last path segment: a.b.webm gives .webm,
  // x.dir/clip gives nothing because its dot lies in an earlier segment, and a bare final dot is
  // dropped. The hash has to be a plain name, so the rows with an empty hash, ".", "..", a slash,
  // a backslash or a line break are refused. The last row shows that a backslash in the extension
  // is refused too, even when the hash is fine.
  const Case cases[] = {
      {"https://c/x/clip.mp4", "abc", "abc.mp4"},
      {"https://c/x/clip", "abc", "abc"},
      {"https://c/x.dir/clip", "abc", "abc"},
      {"https://c/x/clip.", "abc", "abc"},
      {"https://c/x/a.b.webm", "abc", "abc.webm"},
      {"clip.png", "abc", "abc.png"},
      {"https://c/x/..", "abc", "abc"},
      {"https://c/x/a.png", "..", ""},
      {"https://c/x/a.png", ".", ""},
      {"https://c/x/a.png", "", ""},
      {"https://c/x/a.png", "../../escape", ""},
      {"https://c/x/a.png", "/etc/passwd", ""},
      {"https://c/x/a.png", "sub/name", ""},
      {"https://c/x/a.png", "sub\\name", ""},
      {"https://c/x/a.png", "line\nbreak", ""},
      {"https://c/x/a.p\\ng", "abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " / " + c.hash);
    Json advert = promotest::Advert();
    advert["material"]["images"] = {{{"url", c.url}, {"hash", c.hash}}};
    auto a = Read(advert);
    // Converted to std::string because comparing two const char* with == would compare addresses,
    // not characters.
    if (std::string(c.name).empty()) {
      EXPECT_FALSE(a);
      continue;
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(a->material.images[0].diskPath, folder() + c.name);
  }
  // A hash with a NUL inside (JSON allows it) is refused too.
  Json advert = promotest::Advert();
  // The length of 8 keeps what follows the NUL: 'o', 'k', NUL, then "/../x". Without it the string
  // would end at "ok", which is a plain name like "abc", and the case would test nothing.
  advert["material"]["images"] = {{{"url", "https://c/a.png"}, {"hash", std::string("ok\0/../x", 8)}}};
  EXPECT_FALSE(Read(advert));
  // Extension alone does not strip a query: it returns all from the last dot on, here ".gz?v=2".
  EXPECT_EQ(FileRes::Extension("https://c/x/file.tar.gz?v=2"), ".gz?v=2");
  EXPECT_EQ(FileRes::Extension(""), "");
}

TEST_F(MoreGameProtocolTest, RequestBodiesAndReplies) {
  const Json device = Json::parse(R"({"os": "Linux", "model": "Desk"})");
  // Bodies are compared as exact text, so key order counts. "os" stays ahead of "model", which an
  // object with sorted keys would swap.
  EXPECT_EQ(moregame::Dump(moregame::AppLaunchBody(device)), R"({"deviceInfo":{"os":"Linux","model":"Desk"}})");
  EXPECT_EQ(moregame::Dump(moregame::AdListBody("home_native", device)),
            R"({"site":"home_native","deviceInfo":{"os":"Linux","model":"Desk"}})");
  EXPECT_EQ(moregame::Dump(moregame::ReportBody(9007199254740993LL, 5, device)),
            R"({"siteId":9007199254740993,"adId":5,"deviceInfo":{"os":"Linux","model":"Desk"}})");
  // Empty feedback text leaves the "content" key out altogether; it is not sent as an empty
  // string.
  EXPECT_EQ(moregame::Dump(moregame::FeedbackBody(1, 2, "", device)),
            R"({"siteId":1,"adId":2,"deviceInfo":{"os":"Linux","model":"Desk"}})");
  EXPECT_EQ(moregame::Dump(moregame::FeedbackBody(1, 2, "Too loud", device)),
            R"({"siteId":1,"adId":2,"content":"Too loud","deviceInfo":{"os":"Linux","model":"Desk"}})");
  // The byte 0xFF cannot occur in valid UTF-8. Dump has to return something for such text and not
  // throw.
  EXPECT_NO_THROW(moregame::Dump(Json(std::string("bad \xff utf-8"))));

  moregame::Reply ok = moregame::ReadReply(R"({"code": 0, "msg": "ok", "data": [{"site": "a"}, {"site": 12}]})");
  ASSERT_TRUE(ok.ok());
  std::string error;
  auto sites = moregame::ReadSites(ok.data, &error);
  ASSERT_TRUE(sites) << error;
  EXPECT_EQ(*sites, (std::vector<std::string>{"a", "12"}));
  // One entry without "site" refuses the whole list; the readable "a" before it is not returned
  // alone.
  EXPECT_FALSE(moregame::ReadSites(Json::parse(R"([{"site": "a"}, {"name": "b"}])"), &error));
  EXPECT_FALSE(moregame::ReadSites(Json::object(), &error));

  moregame::Reply none = moregame::ReadReply(R"({"code": 0, "data": null})");
  EXPECT_TRUE(none.ok());
  EXPECT_TRUE(none.data.is_null()) << "no advert yet";
  // readable and ok() answer different questions: code 3 is a well-formed reply that says no. A
  // msg that is not text is kept as its compact JSON.
  moregame::Reply refused = moregame::ReadReply(R"({"code": 3, "msg": {"why": "key"}})");
  EXPECT_TRUE(refused.readable);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.msg, R"({"why":"key"})");
  // The brackets balance, so this is valid JSON whose only trouble is a depth of 100,000, enough
  // to exhaust the stack of a parser that recurses without a limit.
  const std::string deep = R"({"code": 0, "data": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The code has to be a whole number in 32 bits. 4294967296 is 2^32, and narrowing it would give
  // 0, the code for success.
  for (std::string_view bad : {std::string_view(""), std::string_view("not json"), std::string_view("[1]"),
                               std::string_view(R"({"msg": "x"})"), std::string_view(R"({"code": "0"})"),
                               std::string_view(R"({"code": 1.5})"), std::string_view(R"({"code": 4294967296})"),
                               std::string_view(deep)}) {
    SCOPED_TRACE(bad);
    moregame::Reply r = moregame::ReadReply(bad);
    EXPECT_FALSE(r.readable);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST_F(MoreGameProtocolTest, AServiceReplyOverAFewMiBIsDropped) {
  testing_support::LoopbackServer server;
  server.http().Post("/api/sdk/v5/adList", [](const httplib::Request&, httplib::Response& res) {
    // 3 << 20 is 3,145,728 characters inside well-formed JSON with code 0, so it is the size of
    // the reply that makes it fail.
    res.set_content(R"({"code": 0, "data": ")" + std::string(3 << 20, 'x') + "\"}", "application/json");
  });
  ASSERT_TRUE(server.Start());
  auto r = engine::HttpRequest::Post(server.Url("/api/sdk/v5/adList"), "{}", "");
  ExtensionMethod::SendWebRequest(r, {});
  // The limits are read after SendWebRequest and checked as upper bounds: at most 4 MiB of body
  // and 60 seconds in total.
  EXPECT_LE(r->options().maxBodyBytes, int64_t(4) << 20);
  EXPECT_LE(r->options().deadlineMs, 60000);
  ASSERT_TRUE(PumpUntil([&] { return r->isDone(); }));
  EXPECT_EQ(r->result(), engine::HttpResult::DataError) << r->error();
  // Even after the failure, the text that was kept must not exceed the limit.
  EXPECT_TRUE(r->text().size() <= size_t(moregame::kMaxReplyBytes));
}

TEST_F(MoreGameProtocolTest, SendWebRequestPutsTheHeadersOnInOrder) {
  const MoreGameHeaders headers = {{"Content-Type", "application/json"},
                                   {"bundleId", "com.drevka.skarnoth"},
                                   {"version", "v5.0.2"},
                                   {"apiKey", promotest::kApiKey}};
  testing_support::LoopbackServer server;
  // The handler runs on a thread of the server while the test pumps on its own, so both sides take
  // this lock to touch seen.
  std::mutex m;
  std::string seen;
  server.http().Post("/api/sdk/v5/display", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(m);
    seen = req.get_header_value("bundleId") + "|" + req.get_header_value("version") + "|" +
           req.get_header_value("apiKey") + "|" + req.get_header_value("Content-Type") + "|" + req.body;
    res.set_content("{}", "application/json");
  });
  ASSERT_TRUE(server.Start());
  auto r = engine::HttpRequest::Post(server.Url("/api/sdk/v5/display"), "{\"siteId\":1}", "");
  ExtensionMethod::SendWebRequest(r, headers);
  // Headers are an ordered list of pairs, so a missing, extra or moved entry fails here. The
  // server side then shows that the values really went over the wire.
  EXPECT_EQ(r->requestHeaders(), headers);
  ASSERT_TRUE(PumpUntil([&] { return r->isDone(); }));
  EXPECT_TRUE(r->succeeded());
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(seen, std::string("com.drevka.skarnoth|v5.0.2|") + promotest::kApiKey + "|application/json|{\"siteId\":1}");
}

}  // namespace
