/*
 * Exercises the request for remote parameters that VoskApplication sends at creation, against HTTP
 * servers run by the tests. A request ends in one of three ways: a failure, which is retried after
 * a doubling delay; a completed reply, which feeds the typed getters and the advert and purchase
 * switches; or a parse error, which is not retried. Server and host must therefore be set before
 * MakeAndroidApp, and Watch attached right after it, before frames are pumped.
 */
#include <atomic>
#include <climits>
#include <mutex>

#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/engine/net/RawServer.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;
using testing_support::LoopbackServer;
using testing_support::RawServer;

// The length is counted in bytes from the body itself, and the connection is closed after the
// reply, so the client knows where the body ends.
std::string HttpReply(const std::string& body, int status = 200) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The request line's path, from a raw request.
std::string RequestPath(const std::string& request) {
  // The path lies between the first two spaces: "GET /x HTTP/1.1" has them at 3 and 6, which gives
  // the two characters from 4 on. If there is no space at all, a + 1 wraps to 0 and the second
  // search fails too, so the test below covers both.
  size_t a = request.find(' ');
  size_t b = request.find(' ', a + 1);
  return a == std::string::npos || b == std::string::npos ? "" : request.substr(a + 1, b - a - 1);
}

class RemoteConfigTest : public AppTest {
 protected:
  // Counts the three outcomes of the request, with the game time of each.
  struct Outcomes {
    std::vector<double> failed, completed, errors;
  };
  // The handlers keep a reference to o, so it must stay alive while frames are pumped. Attaching
  // after creation is early enough, since the request is then still in flight.
  void Watch(VoskApplication* app, Outcomes& o) {
    app->onGetRemoteParamsFailed.Add([&o] { o.failed.push_back(engine::Time::timeAsDouble()); });
    app->onGetRemoteParamsCompleted.Add([&o] { o.completed.push_back(engine::Time::timeAsDouble()); });
    app->onGetRemoteParamsError.Add([&o] { o.errors.push_back(engine::Time::timeAsDouble()); });
  }
};

TEST_F(RemoteConfigTest, FailedRequestsRetryAfterTwoFourAndEightSecondsThenStop) {
  LoopbackServer server;
  // Atomic because the server's handler raises it on another thread while the test reads it.
  std::atomic<int> hits{0};
  server.http().Get(R"(/api/game/v1/config/cloudconfig/.*)", [&](const httplib::Request&, httplib::Response& res) {
    int n = ++hits;
    if (n <= 3) res.status = 500;
    else res.set_content(R"({"ads": false, "iap": false})", "application/json");
  });
  ASSERT_TRUE(server.Start());
  SetRemoteHost(server.Url(""));

  auto* app = MakeAndroidApp();
  Outcomes o;
  Watch(app, o);
  EXPECT_EQ(engine::HttpClient::Instance().inFlight(), 1u) << "the request is sent during creation";
  ASSERT_TRUE(PumpUntil([&] { return !o.completed.empty(); }));

  ASSERT_EQ(o.failed.size(), 3u);
  // A retry starts on the first frame at or after its time, so a gap can be one frame of 0.05 s
  // too long; the rest allows for rounding.
  const double dt = 0.05 + 1e-6;
  EXPECT_NEAR(o.failed[1] - o.failed[0], 2.0, dt);
  EXPECT_NEAR(o.failed[2] - o.failed[1], 4.0, dt);
  EXPECT_NEAR(o.completed[0] - o.failed[2], 8.0, dt);
  for (const char* line : {"failed to get cloud data com.drevka.skarnoth, retry after 2 seconds",
                           "failed to get cloud data com.drevka.skarnoth, retry after 4 seconds",
                           "failed to get cloud data com.drevka.skarnoth, retry after 8 seconds"})
    EXPECT_EQ(logs->Count(line), 1u) << line;
  EXPECT_FALSE(app->CanAdsByRemote());
  EXPECT_FALSE(app->CanIapByRemote());

  // A success ends the retries; the delay is not reset.
  EXPECT_FALSE(PumpUntil([] { return false; }, 0.5f, 40.0));
  // The 40 seconds just pumped are longer than the next delay of 16, so a retry left over would
  // show as a fifth hit.
  EXPECT_EQ(hits.load(), 4);
  // Each of the three failures doubled the delay for the one after it: 2, 4, 8, then 16.
  EXPECT_EQ(app->nextRequestRemoteParamsTime(), 16);
}

TEST_F(RemoteConfigTest, RetryWithoutAHostSetsTheSwitchesBackToTrue) {
  // No host: every request fails at once and is retried.
  auto* app = MakeAndroidApp();
  Outcomes o;
  Watch(app, o);
  ASSERT_TRUE(PumpUntil([&] { return o.failed.size() == 1; }));
  // Switched off between two failures, so that only the start of the retry can have switched it on
  // again.
  app->SetCanAdsByRemote(false);
  ASSERT_TRUE(PumpUntil([&] { return o.failed.size() == 2; }));
  EXPECT_TRUE(app->CanAdsByRemote()) << "the retry starts with both switches on";
  EXPECT_NEAR(o.failed[1] - o.failed[0], 2.0, 0.051);
}

TEST_F(RemoteConfigTest, StalledRequestFailsByTimeoutAndIsRetried) {
  LoopbackServer server;
  std::atomic<int> hits{0};
  server.http().Get(R"(/api/game/v1/config/cloudconfig/.*)", [&](const httplib::Request&, httplib::Response& res) {
    // The first reply is held for 4 seconds against a limit of 1, so the client gives up; the
    // second request is answered at once.
    if (++hits == 1) server.Stall(std::chrono::milliseconds(4000));
    res.set_content("{}", "application/json");
  });
  ASSERT_TRUE(server.Start());
  SetRemoteHost(server.Url(""));
  // Must be set before the application is created, because creation sends the first request.
  VoskApplication::RemoteParamsHttpOptions().lowSpeedSeconds = 1;

  auto* app = MakeAndroidApp();
  Outcomes o;
  Watch(app, o);
  ASSERT_TRUE(PumpUntil([&] { return !o.completed.empty(); }));
  server.Release();
  EXPECT_EQ(o.failed.size(), 1u);
  EXPECT_EQ(hits.load(), 2);
}

// Doubling 1 << 30 would pass INT_MAX, so from there on the delay stays as it is. Starting at 2,
// the loop reaches that value after 29 of its 100 rounds, and a negative result would mean an
// overflow.
TEST_F(RemoteConfigTest, RetryDelayStopsDoublingBeforeItOverflows) {
  EXPECT_EQ(VoskApplication::NextRetryDelay(2), 4);
  EXPECT_EQ(VoskApplication::NextRetryDelay(1 << 29), 1 << 30);
  EXPECT_EQ(VoskApplication::NextRetryDelay(1 << 30), 1 << 30);
  EXPECT_EQ(VoskApplication::NextRetryDelay(INT_MAX), INT_MAX);
  int d = 2;
  for (int i = 0; i < 100; ++i) d = VoskApplication::NextRetryDelay(d);
  EXPECT_GT(d, 0);
}

TEST_F(RemoteConfigTest, TypedGettersTakeOnlyTheirOwnJsonType) {
  RawServer server(HttpReply(R"({"b": true, "i": 5, "neg": -3, "f": 5.0, "e": 1e3, "s": "text",
                                "big": 5000000000, "n": null, "o": {}})"));
  SetRemoteHost(server.Url(""));
  auto* app = MakeAndroidApp();

  // Before any reply every getter gives its default.
  EXPECT_EQ(app->GetRemoteInt("i", 7), 7);
  EXPECT_EQ(app->GetRemoteOriginalJsonData(), nullptr);

  Outcomes o;
  Watch(app, o);
  ASSERT_TRUE(PumpUntil([&] { return !o.completed.empty(); }));

  struct IntCase { const char* key; int expected; };
  // The way the number is written decides its type: 5.0 and 1e3 are floating-point and not
  // integers, even though their values are whole, and 5000000000 does not fit an int. The float
  // getter is as strict the other way and refuses the integer 5.
  for (const IntCase& c : {IntCase{"i", 5}, {"neg", -3}, {"f", 7}, {"e", 7}, {"big", 7}, {"b", 7}, {"s", 7},
                           {"n", 7}, {"missing", 7}})
    EXPECT_EQ(app->GetRemoteInt(c.key, 7), c.expected) << c.key;
  struct FloatCase { const char* key; float expected; };
  for (const FloatCase& c : {FloatCase{"f", 5.f}, {"e", 1000.f}, {"i", 1.5f}, {"s", 1.5f}})
    EXPECT_FLOAT_EQ(app->GetRemoteFloat(c.key, 1.5f), c.expected) << c.key;
  EXPECT_TRUE(app->GetRemoteBool("b", false));
  EXPECT_TRUE(app->GetRemoteBool("i", true)) << "a number is not a boolean";
  EXPECT_FALSE(app->GetRemoteBool("i", false));
  EXPECT_EQ(app->GetRemoteString("s", "d"), "text");
  EXPECT_EQ(app->GetRemoteString("b", "d"), "d");
  EXPECT_EQ(app->GetRemoteString("o", "d"), "d");
  ASSERT_NE(app->GetRemoteOriginalJsonData(), nullptr);
  EXPECT_TRUE(app->CanAdsByRemote());
}

TEST_F(RemoteConfigTest, RepliesThatParseOrNot) {
  struct Case {
    const char* name;
    std::string body;
    bool completed, error, quits, ads;
  };
  // Replies that are not an object, or do not parse, leave both switches on. The deeply nested one
  // is refused as a whole, so neither its "ads" nor its "game_run" takes effect.
  const Case cases[] = {
      {"empty object", "{}", true, false, false, true},
      {"ads off", R"({"ads": false})", true, false, false, false},
      {"game_run false", R"({"game_run": false})", true, false, true, true},
      {"game_run 0 is no boolean", R"({"game_run": 0})", true, false, false, true},
      {"array", "[1, 2]", false, true, false, true},
      {"not JSON", "<html>", false, true, false, true},
      {"nested 100000 deep, well under the cap",
       R"({"ads": false, "x": )" + std::string(100000, '[') + std::string(100000, ']') + R"(, "game_run": false})",
       false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new engine and log, as a quit request and the log counts would carry over.
    // The framework has already run SetUp once, hence the tear-down first; its own final TearDown
    // then matches the last SetUp.
    TearDown();
    SetUp();
    RawServer server(HttpReply(c.body));
    SetRemoteHost(server.Url(""));
    auto* app = MakeAndroidApp();
    Outcomes o;
    // Starts as true so that the check below also fails if the completion handler never runs.
    bool quitSeenAtCompletion = true;
    Watch(app, o);
    app->onGetRemoteParamsCompleted.Add([&] { quitSeenAtCompletion = engine->quitRequested(); });
    ASSERT_TRUE(PumpUntil([&] { return !o.completed.empty() || !o.errors.empty(); }));
    // Nothing more happens: no retry after a reply, parsed or not.
    PumpUntil([] { return false; }, 0.5f, 10.0);
    EXPECT_EQ(o.completed.size(), c.completed ? 1u : 0u);
    EXPECT_EQ(o.errors.size(), c.error ? 1u : 0u);
    EXPECT_TRUE(o.failed.empty());
    EXPECT_EQ(server.served(), 1);
    EXPECT_EQ(engine->quitRequested(), c.quits);
    if (c.completed) {
      EXPECT_FALSE(quitSeenAtCompletion) << "the completion is raised before the quit";
    }
    EXPECT_EQ(app->CanAdsByRemote(), c.ads);
    if (c.error) {
      EXPECT_EQ(app->GetRemoteOriginalJsonData(), nullptr);
      EXPECT_EQ(logs->Count("cloud data parse error:"), 1u);
    }
    if (c.quits) {
      EXPECT_EQ(logs->Count(std::string(52, '#')), 1u);
    }
  }
}

TEST_F(RemoteConfigTest, IdentifierInThePathIsPercentEncoded) {
  RawServer server(HttpReply("{}"));
  SetRemoteHost(server.Url(""));
  engine::Platform::SetApplicationIdentifier("com.x y/z?#%é");
  auto* app = MakeAndroidApp();
  Outcomes o;
  Watch(app, o);
  ASSERT_TRUE(PumpUntil([&] { return !o.completed.empty(); }));
  // Every byte with a meaning in a URL is escaped, and é becomes its two UTF-8 bytes. A raw '?' or
  // '#' would end the path early.
  EXPECT_EQ(RequestPath(server.lastRequest()), "/api/game/v1/config/cloudconfig/com.x%20y%2Fz%3F%23%25%C3%A9");
}

TEST_F(RemoteConfigTest, ReplyWithAdsOffRefusesEveryAdvert) {
  RawServer server(HttpReply(R"({"ads": false})"));
  SetRemoteHost(server.Url(""));
  // The bridge reports every advert as ready, so a refusal later on can only come from the remote
  // switch.
  for (const char* m : {"IsInterstitialAdAvailableForTag", "IsIncentivizedAdAvailableForTag", "IsNativeAdReady"})
    bridge->SetResult(m, true);
  auto* app = MakeAndroidApp();
  EXPECT_TRUE(app->IsIncentivizedAdAvailable());
  Outcomes o;
  Watch(app, o);
  ASSERT_TRUE(PumpUntil([&] { return !o.completed.empty(); }));
  bridge->ClearCalls();
  app->ShowBanner(false);
  EXPECT_FALSE(app->IsInterstitialAdAvailable());
  EXPECT_FALSE(app->IsIncentivizedAdAvailable());
  EXPECT_FALSE(app->IsNativeAdReady());
  // The switch is checked before the bridge: the native side is not even asked.
  EXPECT_TRUE(bridge->calls().empty());
}

}  // namespace
