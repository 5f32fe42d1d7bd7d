/*
 * Runs advert groups against a fake service on a loopback server, from the fetch through the file
 * downloads to the display and the stored buffer. The tests queue replies, pump frames until a
 * group reaches a state, then compare the requests, the cache folder, the log and the event count.
 * Replies must be queued before the frame that starts the fetch, otherwise the service answers
 * that it has no advert. The server's handlers and the tests share the script and the records
 * under one mutex.
 */
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/backend/ImageCodec.h"
#include "engine/prefs/Prefs.h"
#include "promotion/MoreGameBuffer.h"
#include "promotion/MoreGameGroup.h"
#include "tests/promotion/PromotionTestSupport.h"

namespace {

using engine::Json;
namespace fs = std::filesystem;

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, which fails the comparison and throws nothing.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The service and its file host on one loopback server. adList answers from
// a script (then "no advert"); a media file can be told to fail first.
class FakeService {
 public:
  FakeService() {
    server.http().Post("/api/sdk/v5/adList", [this](const httplib::Request& req, httplib::Response& res) {
      // The server runs handlers on its own threads while the test thread queues replies and reads
      // the records, so both sides take this lock.
      std::lock_guard<std::mutex> lock(m);
      requests.push_back("adList");
      adListBodies.push_back(req.body);
      adListKeys.push_back(req.get_header_value("apiKey"));
      if (adList.empty()) {
        res.set_content(R"({"code": 0, "msg": "none", "data": null})", "application/json");
        return;
      }
      // The pair is copied out, because pop_front destroys the entry before the body is sent.
      auto [status, body] = adList.front();
      adList.pop_front();
      res.status = status;
      res.set_content(body, "application/json");
    });
    server.http().Get(R"(/media/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m);
      // The pattern takes all that follows /media/, slashes included, so an advert's picture is
      // known as "img/one.png" in the records, the failures and the bodies.
      const std::string name = req.matches[1];
      requests.push_back(name);
      // Indexing creates an empty queue for a name that was never told to fail, and an empty queue
      // means the file is served.
      auto& fails = mediaFailures[name];
      if (!fails.empty()) {
        res.status = fails.front();
        // Each queued status is used once: after FailMedia(name, 1) the first request gets 500 and
        // the second gets the file.
        fails.pop_front();
        return;
      }
      if (auto it = bodies.find(name); it != bodies.end()) {
        res.set_content(it->second, "application/octet-stream");
        return;
      }
      // The default content carries the file's name, so a test can tell which download ended up in
      // which cache file.
      res.set_content("bytes of " + name, "application/octet-stream");
    });
    // Announces the size in its name, sends one piece and drops the connection.
    server.http().Get(R"(/big/(\d+)/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The lock covers only the record. The content is produced later, after this handler has
        // returned, and touches no shared state.
        std::lock_guard<std::mutex> lock(m);
        requests.push_back("big/" + req.matches[2].str());
      }
      res.set_content_provider(std::stoull(req.matches[1]), "application/octet-stream",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call comes with offset 0 and sends 65536 bytes. The
                                 // next has offset 65536, and returning false there ends the
                                 // transfer short of the announced size.
                                 if (offset > 0) return false;
                                 const std::string piece(64 << 10, 'x');
                                 sink.write(piece.data(), piece.size());
                                 return true;
                               });
    });
  }
  bool Start() { return server.Start(); }
  std::string Media() const { return server.Url("/media"); }

  // Wraps the advert in the success envelope, code 0 with HTTP 200. Replies are used up in the
  // order they were queued.
  void ReplyAdvert(const Json& advert) {
    std::lock_guard<std::mutex> lock(m);
    adList.emplace_back(200, Json{{"code", 0}, {"msg", "ok"}, {"data", advert}}.dump());
  }
  // Sends status and body as given, for replies that fail or break the format.
  void Reply(int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(m);
    adList.emplace_back(status, body);
  }
  void FailMedia(const std::string& name, int times) {
    std::lock_guard<std::mutex> lock(m);
    for (int i = 0; i < times; ++i) mediaFailures[name].push_back(500);
  }
  // Returns a copy made under the lock, so callers can compare it while the server goes on
  // recording.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m);
    return requests;
  }

  testing_support::LoopbackServer server;
  std::mutex m;
  std::deque<std::pair<int, std::string>> adList;
  std::map<std::string, std::deque<int>> mediaFailures;
  std::map<std::string, std::string> bodies;  // media served as they are, by name
  std::vector<std::string> requests, adListBodies, adListKeys;
};

class MoreGameGroupTest : public promotest::PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    // The server must be listening before UseService points the client at it, and the client is
    // set up only after that.
    ASSERT_TRUE(service.Start());
    UseService(service.server);
    SetUpClient();
    MoreGameGroup::onUpdateBuffer.Add([this] { ++bufferEvents; });
  }

  // Pumps until `done`, noting the game time at which each request reached the service.
  bool PumpTimed(const std::function<bool()>& done, double maxGameSeconds = 60.0) {
    // The request count is polled once per pumped step, so a noted time can be slightly late, and
    // requests seen in the same step share one time. Comparisons of these times therefore need a
    // tolerance.
    return PumpUntil([&] {
      const size_t n = service.Requests().size();
      while (times.size() < n) times.push_back(engine::Time::timeAsDouble());
      return done();
    }, maxGameSeconds);
  }

  FakeService service;
  // Entry i belongs to Requests()[i]. It is filled only while PumpTimed runs.
  std::vector<double> times;
  int bufferEvents = 0;
};

TEST_F(MoreGameGroupTest, BufferedAdvertWithEveryFileCachedIsReadyAtOnceWithoutARequest) {
  Json advert = promotest::Advert("Splash", service.Media());
  advert["material"]["icon"] = {{"url", service.Media() + "/icon.png"}, {"hash", "h-icon"}};
  // Cache names are the file's hash plus the extension from its URL. Both files must be there
  // before Init, which checks the cache at once when it is given an advert.
  PutInCache("h-one.png");
  PutInCache("h-icon.png");

  MoreGameGroup* group = AddGroup();
  group->Init("start_splash", advert);
  EXPECT_EQ(group->state(), MoreGameState::Completed);
  EXPECT_EQ(bufferEvents, 1);
  EXPECT_EQ(group->siteName(), "start_splash");
  EXPECT_EQ(group->siteId(), 7001);
  EXPECT_EQ(group->adFormat(), MoreGameFormat::Splash);
  EXPECT_EQ(group->targetType(), MoreGameTargetType::Url);
  EXPECT_EQ(group->url(), "https://game.example.net/page");
  EXPECT_EQ(group->material().title, "Sky Forge");
  EXPECT_EQ(group->adFormatInfo().autoCloseDelay, 5);
  EXPECT_EQ(group->data(), advert) << "the advert is kept exactly as received";

  // Gives a mistaken late fetch thirty frames in which to show itself.
  Step(30);
  EXPECT_TRUE(service.Requests().empty());
  EXPECT_EQ(group->state(), MoreGameState::Completed);
}

TEST_F(MoreGameGroupTest, FetchDownloadsEveryMissingFileInOrderOneAtATime) {
  Json advert = promotest::Advert("RewardVideo", service.Media());
  Json& m = advert["material"];
  m["videoHash"] = "h-video";
  m["videoUrl"] = service.Media() + "/clip.mp4";
  // The second picture's URL has no extension, to cover the cache name made of the hash alone.
  m["images"] = {{{"url", service.Media() + "/one.png"}, {"hash", "h-one"}},
                 {{"url", service.Media() + "/two"}, {"hash", "h-two"}}};
  m["ending"] = {{"background", {{"url", service.Media() + "/end.jpg"}, {"hash", "h-end"}}}, {"star", 4.5}};
  m["icon"] = {{"url", service.Media() + "/icon.png"}, {"hash", "h-icon"}};
  service.ReplyAdvert(advert);

  MoreGameGroup* group = AddGroup();
  group->Init("reward");
  EXPECT_EQ(group->state(), MoreGameState::Waiting);
  Step();
  EXPECT_EQ(group->state(), MoreGameState::Processing) << "the fetch starts in the next frame";
  ASSERT_TRUE(PumpUntil([&] { return group->state() == MoreGameState::Completed; }));

  // The order is video, pictures, ending background, icon. The test writes the icon last but the
  // ending before it, and the list shows that this order is the one used for downloads.
  EXPECT_EQ(service.Requests(), (std::vector<std::string>{"adList", "clip.mp4", "one.png", "two", "end.jpg", "icon.png"}));
  {
    std::lock_guard<std::mutex> lock(service.m);
    // Compared as text, so the order of the keys and the absence of spaces are part of the
    // expectation.
    EXPECT_EQ(service.adListBodies[0], R"({"site":"reward","deviceInfo":{"os":"Linux","lang":"en"}})");
    EXPECT_EQ(service.adListKeys[0], promotest::kApiKey);
  }
  EXPECT_EQ(ReadAll(CacheDir() / "h-video.mp4"), "bytes of clip.mp4");
  EXPECT_EQ(ReadAll(CacheDir() / "h-one.png"), "bytes of one.png");
  EXPECT_EQ(ReadAll(CacheDir() / "h-two"), "bytes of two") << "no extension: cached under its hash alone";
  EXPECT_EQ(ReadAll(CacheDir() / "h-end.jpg"), "bytes of end.jpg");
  EXPECT_EQ(ReadAll(CacheDir() / "h-icon.png"), "bytes of icon.png");
  size_t files = 0;
  for (auto& e : fs::directory_iterator(CacheDir())) files += e.is_regular_file();
  // The five are the video, two pictures, the ending background and the icon. A leftover partial
  // file would raise the count.
  EXPECT_EQ(files, 5u) << "no partial or temporary file is left";
  EXPECT_EQ(bufferEvents, 1);
  EXPECT_EQ(group->adFormatInfo().aspectRatio, MoreGameAspectRatio::FitOutside);

  // A second advert naming the same hash and extension shares the file.
  MoreGameGroup* other = AddGroup();
  Json same = promotest::Advert("Native", service.Media());
  // The URL differs, but hash and extension give h-one.png again, which is already cached. That
  // makes the second group ready within Init.
  same["material"]["images"] = {{{"url", service.Media() + "/elsewhere.png"}, {"hash", "h-one"}}};
  other->Init("native", same);
  EXPECT_EQ(other->state(), MoreGameState::Completed);
}

// A picture of w x h in PNG.
std::string PngBytes(int w, int h) {
  engine::PixelBuffer px;
  px.Resize(w, h);
  // The cast keeps the value modulo 256, so the bytes form a varied pattern: index 37 gives 259,
  // stored as 3. The same size always gives the same picture.
  for (size_t i = 0; i < px.rgba.size(); ++i) px.rgba[i] = static_cast<uint8_t>(i * 7);
  return std::string(reinterpret_cast<const char*>(engine::ImageCodec::EncodePng(px)->data()),
                     engine::ImageCodec::EncodePng(px)->size());
}

TEST_F(MoreGameGroupTest, AdvertsSharingAFileFetchItOnceAndAllBecomeReady) {
  // Three stored adverts, none of whose files is cached, naming one picture:
  // all three start their downloads in the same frame.
  std::vector<MoreGameGroup*> groups;
  for (const char* site : {"a", "b", "c"}) {
    MoreGameGroup* g = AddGroup();
    g->Init(site, promotest::Advert("Native", service.Media()));
    groups.push_back(g);
  }
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(groups.begin(), groups.end(), [](auto* g) { return g->state() == MoreGameState::Completed; });
  }, 20.0));
  // One request for three groups: the later two must wait for the download under way and become
  // ready with it.
  EXPECT_EQ(service.Requests(), std::vector<std::string>{"img/one.png"});
  EXPECT_EQ(ReadAll(CacheDir() / "h-one.png"), "bytes of img/one.png");
  size_t files = 0;
  for (auto& e : fs::directory_iterator(CacheDir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no partial file is left";
}

TEST_F(MoreGameGroupTest, ACachedFileCutShortIsRemovedAndFetchedAgain) {
  const std::string whole = PngBytes(40, 30);
  {
    std::lock_guard<std::mutex> lock(service.m);
    // The replacement must be a complete picture. The default text content would not match the
    // whole file the test compares with.
    service.bodies["img/one.png"] = whole;
  }
  struct Case {
    const char* name;
    std::string cached;
  };
  const Case cases[] = {
      {"cut before its end marker", whole.substr(0, whole.size() * 7 / 8)},
      {"only the start of a header", whole.substr(0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutInCache("h-one.png", c.cached);
    // Cleared in each round, so the single log line expected below belongs to this case.
    logs->lines.clear();
    const size_t before = service.Requests().size();
    MoreGameGroup* g = AddGroup();
    g->Init(c.name, promotest::Advert("Native", service.Media()));
    // Only readiness is ruled out here: the file exists under the right name, and must still not
    // be accepted.
    EXPECT_NE(g->state(), MoreGameState::Completed);
    ASSERT_TRUE(PumpUntil([&] { return g->state() == MoreGameState::Completed; }, 20.0));
    EXPECT_EQ(ReadAll(CacheDir() / "h-one.png"), whole);
    // One more request is the new download. The advert was handed to Init, so no adList call is
    // made.
    EXPECT_EQ(service.Requests().size(), before + 1);
    EXPECT_EQ(logs->Count("is cut short"), 1u);
  }
  // A whole file stays, and nothing is fetched.
  const size_t before = service.Requests().size();
  MoreGameGroup* g = AddGroup();
  g->Init("whole", promotest::Advert("Native", service.Media()));
  EXPECT_EQ(g->state(), MoreGameState::Completed);
  Step(10);
  EXPECT_EQ(service.Requests().size(), before);
}

TEST_F(MoreGameGroupTest, PicturesThatCannotBeShownAreRefusedBeforeTheyAreReadAndRemoved) {
  fs::create_directories(CacheDir());
  std::string corrupt = PngBytes(40, 30);
  // A PNG begins with an 8-byte signature and a 25-byte header chunk and ends with a 12-byte end
  // chunk. Overwriting from byte 40 up to the last 20 leaves these whole, so the damage shows only
  // on decoding.
  for (size_t i = 40; i < corrupt.size() - 20; ++i) corrupt[i] = 'z';  // the pixels, not the header or the end
  std::string huge = PngBytes(4, 4);
  // The header's width and height (big-endian, after "IHDR") claim 100000 x 100000.
  for (size_t at : {size_t(16), size_t(20)}) {
    const uint32_t v = 100000;
    // Writes the highest byte first: 100000 is hexadecimal 000186A0, stored as 00, 01, 86, A0.
    // Width starts at byte 16 and height at byte 20, and together they claim ten thousand million
    // pixels in a tiny file.
    for (int k = 0; k < 4; ++k) huge[at + k] = static_cast<char>(v >> (24 - 8 * k));
  }
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* why;
  };
  const Case cases[] = {
      {"not decodable", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << corrupt; }, "cannot be decoded"},
      {"too many pixels", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << huge; },
       "its header is unreadable or claims too many pixels"},
      {"over the picture cap", [&](const fs::path& p) {
         // The stream is a temporary, closed at the end of this statement, so the resize below
         // works on a file already written out.
         std::ofstream(p, std::ios::binary) << PngBytes(4, 4);
         fs::resize_file(p, FileRes::kMaxPictureBytes + 1);  // sparse: nothing is written
       }, "over the cap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No group and no service take part: the cache file is written by hand at diskPath and decoded
    // directly.
    const FileRes file("https://cdn.example.net/p.png", "p", CacheDir());
    c.make(file.diskPath);
    logs->lines.clear();
    EXPECT_FALSE(file.DecodePicture());
    EXPECT_FALSE(fs::exists(file.diskPath)) << "removed, so that it is fetched again";
    // The reason is matched and not just the refusal, because a file turned down by the wrong
    // check would also return false.
    EXPECT_EQ(logs->Count(c.why), 1u);
  }
  const FileRes good("https://cdn.example.net/p.png", "p", CacheDir());
  // The same path as in the refused cases, so this also shows that nothing left from them stands
  // in the way.
  std::ofstream(good.diskPath, std::ios::binary) << PngBytes(40, 30);
  auto pixels = good.DecodePicture();
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 40);
}

TEST_F(MoreGameGroupTest, EachKindOfFileHasTheDownloadCapOfItsConsumer) {
  // Files announcing more than their kind may weigh end at their header: no
  // byte is kept and no retry follows.
  struct Case {
    const char* name;
    // The size put in the URL, which the server announces without ever sending that much.
    int64_t announced;
    bool video;
  };
  const Case cases[] = {
      {"a picture over what 4096 x 4096 can weigh", FileRes::kMaxPictureBytes + 1, false},
      {"a video over the player's cap", FileRes::kMaxVideoBytes + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs->lines.clear();
    const size_t before = service.Requests().size();
    Json advert = promotest::Advert("RewardVideo", service.Media());
    // The extension is added after this, so the whole name still falls into the last part of the
    // server's pattern.
    const std::string big = service.server.Url("/big/" + std::to_string(c.announced) + "/file");
    if (c.video) {
      advert["material"]["videoHash"] = "v-big";
      advert["material"]["videoUrl"] = big + ".mp4";
      // The advert also names its standard picture. With that one cached, the oversized video is
      // the only file left to fetch.
      PutInCache("h-one.png", "bytes of img/one.png");
    } else {
      // Replaces the standard picture, so the oversized one is the only download.
      advert["material"]["images"] = {{{"url", big + ".png"}, {"hash", "h-big"}}};
    }
    MoreGameGroup* g = AddGroup();
    g->Init(c.name, advert);
    ASSERT_TRUE(PumpUntil([&] { return logs->Count("cannot be cached") > 0; }, 10.0));
    // The condition is never true, so this simply passes 5 game seconds. The first retry delay is
    // 2 seconds, so a retry would have been seen.
    EXPECT_FALSE(PumpUntil([] { return false; }, 5.0));
    EXPECT_EQ(g->state(), MoreGameState::Processing);
    EXPECT_EQ(service.Requests().size(), before + 1) << "no retry";
    // Both hashes contain "big", so one search covers the finished file and a partial one named
    // after it.
    for (auto& e : fs::directory_iterator(CacheDir()))
      EXPECT_EQ(e.path().filename().string().find("big"), std::string::npos) << e.path();
  }
}

TEST_F(MoreGameGroupTest, FailedFetchesAndDownloadsShareOneDoublingDelay) {
  service.Reply(500, "down");
  // A well-formed reply with a code other than 0 is retried just like the HTTP 500 before it.
  service.Reply(200, R"({"code": 12, "msg": "busy", "data": null})");
  service.ReplyAdvert(promotest::Advert("Native", service.Media()));
  // The picture fails once, after two failed fetches, so the third failure comes from a different
  // kind of request.
  service.FailMedia("img/one.png", 1);

  MoreGameGroup* group = AddGroup();
  group->Init("native");
  ASSERT_TRUE(PumpTimed([&] { return group->state() == MoreGameState::Completed; }));
  ASSERT_EQ(service.Requests(), (std::vector<std::string>{"adList", "adList", "adList", "img/one.png", "img/one.png"}));
  ASSERT_EQ(times.size(), 5u);
  const double tolerance = 0.05 + 1e-6;
  EXPECT_NEAR(times[1] - times[0], 2.0, tolerance);
  EXPECT_NEAR(times[2] - times[1], 4.0, tolerance);
  EXPECT_NEAR(times[3] - times[2], 0.0, tolerance) << "the first file follows the advert at once";
  // Failures one, two and three wait 2, 4 and 8 seconds. The successful fetch in between does not
  // reset the delay; with a reset this wait would be 2 again.
  EXPECT_NEAR(times[4] - times[3], 8.0, tolerance) << "the download goes on with the fetch's delay";
  EXPECT_FLOAT_EQ(group->nextFetchDelay(), 16.f);
}

TEST_F(MoreGameGroupTest, AfterADisplayTheGroupFetchesItsNextAdvertFromAFreshStart) {
  // One failure first, so the delay stands at 4 and the return to 2 after Release can be seen.
  service.Reply(500, "down");
  service.ReplyAdvert(promotest::Advert("Splash", service.Media()));
  MoreGameGroup* group = AddGroup();
  group->Init("splash");
  ASSERT_TRUE(PumpUntil([&] { return group->state() == MoreGameState::Completed; }));
  EXPECT_FLOAT_EQ(group->nextFetchDelay(), 4.f);
  // The first advert must really carry a setting other than 0, or the later check that it was
  // cleared would prove nothing.
  ASSERT_EQ(group->adFormatInfo().creativeType, MoreGameAdFormatInfo::CreativeType::fullScreen);

  group->Display();
  EXPECT_EQ(group->state(), MoreGameState::Displaying);
  EXPECT_EQ(bufferEvents, 2) << "Completed and then Displaying rewrite the buffer";

  // The next advert has no display settings; its file is cached already.
  Json next = promotest::Advert("Splash", service.Media());
  next.erase("adFormatInfo");
  next["material"]["title"] = "Tide Keeper";
  // Queued before Release, because the group sends its next fetch in the frame that follows.
  service.ReplyAdvert(next);
  group->Release();
  EXPECT_EQ(group->state(), MoreGameState::Waiting);
  EXPECT_EQ(bufferEvents, 2) << "Release raises no buffer event";
  Step();
  EXPECT_EQ(group->state(), MoreGameState::Processing);
  // Release starts the delay over at 2, although it stood at 4 before the display.
  EXPECT_FLOAT_EQ(group->nextFetchDelay(), 2.f);
  ASSERT_TRUE(PumpUntil([&] { return group->state() == MoreGameState::Completed; }));
  EXPECT_EQ(group->material().title, "Tide Keeper");
  const MoreGameAdFormatInfo& f = group->adFormatInfo();
  EXPECT_EQ(static_cast<int>(f.creativeType), 0) << "nothing of the former advert's settings is kept";
  EXPECT_EQ(f.autoCloseDelay, 0);
  EXPECT_EQ(f.closeTips, "");
  EXPECT_EQ(f.aspectRatio, MoreGameAspectRatio::FitInside);
  // The picture appears once: the second advert names the same file and finds it in the cache.
  EXPECT_EQ(service.Requests(), (std::vector<std::string>{"adList", "adList", "img/one.png", "adList"}));
}

TEST_F(MoreGameGroupTest, UnreadableRepliesAndAdvertsEndTheGroupsWorkWithoutACrash) {
  struct Case { const char* name; std::function<void()> serve; };
  Json escaping = promotest::Advert("Native", service.Media());
  // Hashes become file names, so this one would lead two folders up from the cache if it were used
  // as it stands.
  escaping["material"]["images"] = {{{"url", service.Media() + "/x.png"}, {"hash", "../../outside"}}};
  const Case cases[] = {
      {"not JSON", [&] { service.Reply(200, "<html>"); }},
      {"no code", [&] { service.Reply(200, R"({"data": {}})"); }},
      {"advert breaks a rule", [&] {
         Json bad = promotest::Advert("Native", service.Media());
         bad["adFormat"] = "Banner";
         service.ReplyAdvert(bad);
       }},
      {"file name leaves the cache folder", [&] { service.ReplyAdvert(escaping); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = service.Requests().size();
    logs->lines.clear();
    c.serve();
    MoreGameGroup* group = AddGroup();
    group->Init(c.name);
    // The service records a request before its answer is back, so the count alone would be too
    // early. Waiting until nothing is in flight makes sure the reply was handled.
    ASSERT_TRUE(PumpUntil([&] { return service.Requests().size() > before && engine::HttpClient::Instance().inFlight() == 0; }));
    // Twenty game seconds, well past the first delay of 2, in which neither a retry nor a download
    // may start.
    EXPECT_FALSE(PumpUntil([] { return false; }, 20.0));
    EXPECT_EQ(group->state(), MoreGameState::Processing);
    EXPECT_EQ(service.Requests().size(), before + 1) << "no retry and no download";
    EXPECT_EQ(logs->Count("cross-promotion"), 1u);
  }
  // The climbing name is looked for in the data folder and also one level above it.
  EXPECT_FALSE(fs::exists(data->path() / "outside"));
  EXPECT_FALSE(fs::exists(data->path().parent_path() / "outside"));
  // The buffer event comes with a change to or from a usable advert, and none of these groups ever
  // had one.
  EXPECT_EQ(bufferEvents, 0);
}

TEST_F(MoreGameGroupTest, FileThatCannotBeWrittenLeavesTheGroupProcessing) {
  service.ReplyAdvert(promotest::Advert("Native", service.Media()));
  MoreGameGroup* group = AddGroup();
  group->Init("native");
  // The fetch has to be under way before the folder is put in place, so the block is met by the
  // download and not by Init.
  Step();
  ASSERT_EQ(group->state(), MoreGameState::Processing);
  // A folder where the file should go: the download cannot be written.
  fs::create_directories(CacheDir() / "h-one.png" / "inside");
  // The two requests are the advert and one try at its picture. After that the group stays as it
  // is, since a file that cannot be written is not asked for again.
  ASSERT_TRUE(PumpUntil([&] { return service.Requests().size() == 2 && engine::HttpClient::Instance().inFlight() == 0; }));
  EXPECT_FALSE(PumpUntil([] { return false; }, 10.0));
  EXPECT_EQ(group->state(), MoreGameState::Processing);
  EXPECT_EQ(service.Requests().size(), 2u);
  EXPECT_EQ(logs->Count("cannot be cached"), 1u);
}

TEST_F(MoreGameGroupTest, BufferHoldsOnlyCompletedAdvertsAndSurvivesMalformedEntries) {
  PutInCache("h-one.png");
  const Json splash = promotest::Advert("Splash", service.Media());
  const Json native = promotest::Advert("Native", service.Media());
  MoreGameGroup* a = AddGroup();
  MoreGameGroup* b = AddGroup();
  MoreGameGroup* c = AddGroup();
  a->Init("splash", splash);
  b->Init("native", native);
  c->Init("waiting");
  // Each group is in a different state now: a is Completed, b is Displaying and c is Waiting. Only
  // the first belongs in the buffer.
  b->Display();
  std::vector<std::pair<std::string, const MoreGameGroup*>> groups = {{"splash", a}, {"native", b}, {"waiting", c}};
  const std::string text = MoreGameBuffer::Compose(groups);
  EXPECT_EQ(text, moregame::Dump(Json{{"splash", splash}}));
  a->Display();
  EXPECT_EQ(MoreGameBuffer::Compose(groups), "") << "nothing Completed: the empty text";

  MoreGameBuffer::Store(text);
  EXPECT_EQ(MoreGameBuffer::Key(), "moregame_buffer_v5.0.2");
  // Closing and opening the preferences again makes Load read what was stored on disk and not a
  // value still held in memory.
  engine::Prefs::Close();
  engine::Prefs::Open(data->path());
  auto loaded = MoreGameBuffer::Load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].first, "splash");
  EXPECT_EQ(loaded[0].second, splash);

  // A stored value changed outside the client: bad entries go, the rest stay in order.
  Json bad = splash;
  // An advert without a title counts as malformed, even with all else in order.
  bad["material"].erase("title");
  Json escaping = splash;
  // The same rule as for adverts from the service: a hash that would lead out of the cache folder
  // is refused when it is read back, too.
  escaping["material"]["images"][0]["hash"] = "../prefs";
  Json stored = Json::object();
  stored["first"] = native;
  stored["number"] = 5;
  stored["no title"] = bad;
  stored["escaping"] = escaping;
  stored["last"] = splash;
  logs->lines.clear();
  auto kept = MoreGameBuffer::Parse(stored.dump());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].first, "first");
  EXPECT_EQ(kept[1].first, "last");
  EXPECT_EQ(kept[1].second, splash);
  // The three are the bare number, the advert without a title and the one with the climbing hash.
  EXPECT_EQ(logs->Count("is dropped"), 3u);

  // The first two do not parse at all. The others are valid JSON but not objects, so they hold no
  // entries by site name.
  for (const char* text : {"", "{", "[1]", "\"x\"", "null"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(MoreGameBuffer::Parse(text).empty());
  }

  // A stored value nested far too deep is dropped whole before it is copied.
  logs->lines.clear();
  // The brackets balance, so depth is the only thing wrong with the text. Copying or freeing
  // 100000 levels by recursion could exhaust the stack.
  const std::string deep = R"({"first": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(MoreGameBuffer::Parse(deep).empty());
  EXPECT_EQ(logs->Count("nested deeper than"), 2u) << "the parse and the buffer each say why";
}

}  // namespace
