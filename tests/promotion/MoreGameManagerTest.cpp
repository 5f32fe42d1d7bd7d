/*
 * Drives the real MoreGameManager singleton against a local TLS service and asserts on what
 * arrives there, what is logged and what reaches the host's callbacks. Adverts get in by two
 * roads: a buffer placed in the preferences before Setup, or a launch reply that lists sites whose
 * adverts are then fetched. The tests advance the frames themselves, so nothing asynchronous moves
 * until a test steps or pumps them. The order therefore matters: prepare the cached picture, the
 * stored buffer and the queued replies first, call Setup next, then pump frames and check.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/prefs/Prefs.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "promotion/MoreGameBuffer.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameView.h"
#include "promotion/MoreGameViewVideo.h"
#include "tests/promotion/PromotionService.h"
#include "tests/promotion/PromotionTestSupport.h"

namespace {

using engine::Json;
namespace fs = std::filesystem;

// Owns the service for one test and collects the three host callbacks in vectors. The service
// outlives the engine, so a test can throw the engine away and start a new one against the same
// server and certificate.
class MoreGameManagerTest : public promotest::PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    certs = std::make_unique<testing_support::TempDir>();
    // Created before the first assertion, because gtest runs TearDown even after a fatal failure
    // in SetUp, and TearDown dereferences this pointer.
    service = std::make_unique<promotest::PromotionService>(certs->path());
    ASSERT_TRUE(service->server.ready()) << "the test certificate cannot be made";
    ASSERT_TRUE(service->Start());
    service->Use();
    service->PngFile("pic.png", 64, 32, 40, 160, 220);
    engine::AudioListener::SetVolume(1.f);
  }
  void TearDown() override {
    // The server stops before the engine is torn down, while the service object itself goes last.
    service->server.Stop();
    engine::AudioListener::SetVolume(1.f);
    PromotionTest::TearDown();
    service.reset();
  }

  // Asks for the instance on each call, so after an engine reset it sets up the new client. The
  // callbacks capture the fixture and append to its vectors, which keeps the order of calls
  // visible. The device JSON given here is what the tests later expect under deviceInfo in the
  // request bodies.
  MoreGameManager* Client(const std::string& key = promotest::kApiKey) {
    MoreGameManager* client = MoreGameManager::Instance();
    client->Setup(key, R"({"os": "Linux", "lang": "en"})", nullptr,
                  [this](const std::string& id) { storePages.push_back(id); },
                  [this](const std::string& path) { installs.push_back(path); },
                  [this](bool shown) { fullScreen.push_back(shown); });
    return client;
  }

  // An advert of `format` whose one image is served (and, with `cached`,
  // already in the cache).
  Json AdvertOf(const std::string& format, const std::string& target = "Url", int64_t siteId = 7001) {
    // The hash "pic" must match the file name written by CachePicture. Tests change single fields
    // of the returned object to make their special cases, and siteId comes back in the report
    // bodies, which shows which advert was reported.
    Json a = promotest::Advert(format, service->Media());
    a["siteId"] = siteId;
    a["targetType"] = target;
    a["appId"] = "com.example.skyforge";
    a["material"]["images"] = Json::array({Json{{"url", service->Media("pic.png")}, {"hash", "pic"}}});
    a["adFormatInfo"]["duration"] = 10;
    a["adFormatInfo"]["rewardDelay"] = 5;
    a["adFormatInfo"]["closableDelay"] = 2;
    return a;
  }
  // The name is the advert's hash plus the picture's extension. With this file in place before
  // Setup, a buffered advert from AdvertOf is ready at once, without a download.
  void CachePicture() {
    fs::create_directories(CacheDir());
    std::ofstream(CacheDir() / "pic.png", std::ios::binary) << service->Body("pic.png");
  }
  // A fresh engine and data folder against the same service.
  void ResetEngineKeepingService() {
    // Calls the base class versions on purpose: the overrides in this fixture would stop the
    // server and drop the service. The callback vectors are not emptied here, so a looping test
    // that checks one of them has to clear it itself.
    PromotionTest::TearDown();
    PromotionTest::SetUp();
    service->Clear();
    service->Use();
    engine::AudioListener::SetVolume(1.f);
  }
  // Must run before Client, because Setup reads the buffer and makes its adverts ready before it
  // returns.
  void StoreBuffer(const Json& entries) {
    engine::Prefs::SetString(MoreGameBuffer::Key(), entries.dump());
    engine::Prefs::Save();
  }
  // The counts are minimums, so a surplus report does not fail here. A caller that needs an exact
  // number has to check it separately. The result is false when the reports have not arrived
  // within the limit.
  bool SettleReports(size_t displays, size_t clicks = 0, size_t feedbacks = 0) {
    return PumpUntil([&] {
      return service->Count("display") >= displays && service->Count("click") >= clicks &&
             service->Count("feedback") >= feedbacks;
    }, 10.0);
  }
  // No line of the log carries the key or its header name.
  void ExpectNoKeyInLog() {
    for (const auto& [level, line] : logs->lines) {
      EXPECT_EQ(line.find("apiKey"), std::string::npos) << line;
      EXPECT_EQ(line.find(promotest::kApiKey), std::string::npos) << line;
    }
  }

  // Declared before the service, so that it is destroyed after it: the service was given this
  // folder's path.
  std::unique_ptr<testing_support::TempDir> certs;
  std::unique_ptr<promotest::PromotionService> service;
  std::vector<std::string> storePages, installs;
  std::vector<bool> fullScreen;
};

TEST_F(MoreGameManagerTest, NothingIsSentOrReadyBeforeSetupAndASecondSetupSendsNothing) {
  MoreGameManager* client = MoreGameManager::Instance();
  int splashCalls = 0, interstitialCalls = 0;
  std::vector<bool> rewards;
  // Before Setup a show request is refused by running its callback inside the call, so a host
  // waiting for the advert to end is not left hanging. For a reward video the answer is false,
  // meaning no reward.
  client->ShowSplash([&] { ++splashCalls; });
  client->ShowRewardVideo([&](bool r) { rewards.push_back(r); });
  client->ShowInterstitial([&] { ++interstitialCalls; });
  EXPECT_EQ(splashCalls, 1);
  EXPECT_EQ(interstitialCalls, 1);
  EXPECT_EQ(rewards, std::vector<bool>{false});
  EXPECT_FALSE(client->IsNativeReady() || client->IsSplashReady() || client->IsRewardVideoReady() ||
               client->IsInterstitialReady());
  // Gives any request that was wrongly queued the frames it would need to reach the server.
  Step(30);
  EXPECT_EQ(service->TotalRequests(), 0u);

  Client();
  ASSERT_TRUE(PumpUntil([&] { return service->Count("appLaunch") == 1; }, 5.0));
  const promotest::Recorded launch = service->Requests("appLaunch").front();
  EXPECT_EQ(launch.body, R"({"deviceInfo":{"os":"Linux","lang":"en"}})");
  EXPECT_EQ(launch.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(launch.headers.at("bundleId"), "com.drevka.skarnoth");
  EXPECT_EQ(launch.headers.at("version"), "v5.0.2");
  EXPECT_EQ(launch.headers.at("apiKey"), promotest::kApiKey);

  // The key differs from the first one, so the check of the header below shows that the first
  // Setup wins. The short form on the next line, which takes no key argument, is ignored in the
  // same way.
  client->Setup("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "{}", nullptr, {}, {}, {});
  client->Setup("{}", nullptr, {}, {}, {});
  EXPECT_FALSE(PumpUntil([&] { return service->Count("appLaunch") > 1; }, 10.0));
  // Relies on the position of the headers: the key is the fourth entry. A header inserted before
  // it would move the index.
  EXPECT_EQ(client->settings().httpHeader[3].second, promotest::kApiKey);
  ExpectNoKeyInLog();
}

TEST_F(MoreGameManagerTest, AMalformedKeyKeepsTheClientOffWithOneLogLine) {
  // An empty key, one that is too short and a long one with a hyphen in it. Each gets a fresh
  // engine, since Setup works only once per client.
  for (const std::string key : {"", "short", "abcdefghij0123456789ABCDEFGHIJ01234567-9"}) {
    SCOPED_TRACE(key);
    ResetEngineKeepingService();
    logs->lines.clear();
    MoreGameManager* client = Client(key);
    // A bad key still counts as set up but leaves the client off. Callers must look at isOn, not
    // isSetup, to learn whether adverts can come.
    EXPECT_TRUE(client->isSetup());
    EXPECT_FALSE(client->isOn());
    EXPECT_TRUE(client->settings().httpHeader.empty()) << "no header at all, so no empty apiKey";
    EXPECT_EQ(logs->Count(engine::LogLevel::Warning), 1u);
    // Sixty frames of half a second make 30 seconds of game time. That is well past the first
    // launch retries at 2, 4 and 8 seconds, so a client that was only waiting to retry would show
    // up here.
    Step(60, 0.5f);
    EXPECT_EQ(service->TotalRequests(), 0u);
    int calls = 0;
    // Being off behaves like not being set up: the callback still runs once, inside the call.
    client->ShowSplash([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(client->IsSplashReady());
  }
  // The configured key read by the short form: a malformed one is logged once.
  ResetEngineKeepingService();
  logs->lines.clear();
  // Has to be in the environment before Setup, because the short form picks the key up from there.
  setenv(MoreGameSettings::kApiKeyEnv, "not-a-key", 1);
  MoreGameManager::Instance()->Setup("{}", nullptr, {}, {}, {});
  EXPECT_EQ(logs->Count(engine::LogLevel::Warning), 1u);
  EXPECT_FALSE(MoreGameManager::Instance()->isOn());
  Step(30, 0.5f);
  EXPECT_EQ(service->TotalRequests(), 0u);
  ExpectNoKeyInLog();
}

TEST_F(MoreGameManagerTest, ABufferedSplashShowsBeforeTheLaunchReplyAndClosesOnce) {
  CachePicture();
  Json buffered = Json::object();
  buffered["splash"] = AdvertOf("Splash");
  StoreBuffer(buffered);
  // The last field holds the reply back until Release is called. The launch request is thus
  // received but unanswered for most of this test, and whatever shows meanwhile can only come from
  // the buffer.
  service->Queue("appLaunch", {200, R"({"code": 0, "msg": "ok", "data": [{"site": "splash"}]})", true});

  MoreGameManager* client = Client();
  ASSERT_TRUE(client->IsSplashReady()) << "ready when Setup returns";
  EXPECT_TRUE(client->IsSplashReady("splash"));
  // With a site name, readiness is asked of that site alone. Without one, any ready group of the
  // right format will do.
  EXPECT_FALSE(client->IsSplashReady("other"));
  EXPECT_FALSE(client->IsNativeReady());
  int closed = 0;
  client->ShowSplash([&] { ++closed; });
  MoreGameViewSplash* view = MoreGameViewSplash::active.get();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(client->group("splash")->state(), MoreGameState::Displaying);
  Step();  // the buffer is rewritten at the end of the frame
  // The default "?" separates the two cases: an empty result means that an empty buffer was
  // written, not that the key is absent.
  EXPECT_EQ(engine::Prefs::GetString(MoreGameBuffer::Key(), "?"), "") << "the shown advert left the buffer";
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.f);
  EXPECT_EQ(fullScreen, std::vector<bool>{true});

  // A second splash request while one shows runs its callback at once.
  int second = 0;
  // The refused request must not replace the callback of the splash on screen, which is why closed
  // is still expected to reach 1 later.
  client->ShowSplash([&] { ++second; });
  EXPECT_EQ(second, 1);

  ASSERT_TRUE(PumpUntil([&] { return service->Count("display") == 1 && service->Count("appLaunch") == 1; }, 10.0));
  EXPECT_EQ(client->groups().size(), 1u) << "the stalled launch has not answered";
  view->Close();
  // The view is finished after Close, so the pointer is cleared to keep later lines from using it.
  view = nullptr;
  EXPECT_EQ(closed, 1);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.f);
  EXPECT_EQ(fullScreen, (std::vector<bool>{true, false}));
  // Lets the held launch reply through. It names the same site, and the frames after it check that
  // handling it does not run the close callback a second time.
  service->server.Release();
  Step(20);
  EXPECT_EQ(closed, 1);
  const Json display = *engine::ParseJson(service->Requests("display").front().body);
  EXPECT_EQ(display, Json::parse(R"({"siteId": 7001, "adId": 88, "deviceInfo": {"os": "Linux", "lang": "en"}})"));
}

TEST_F(MoreGameManagerTest, TheLaunchAddsNewSitesInOrderAndLeavesABufferedOneAlone) {
  CachePicture();
  Json buffered = Json::object();
  buffered["home"] = AdvertOf("Native", "Url", 11);
  buffered["shop"] = AdvertOf("Native", "Url", 12);
  StoreBuffer(buffered);
  // The list repeats "fresh" and names "home", which the buffer already holds. Two buffered groups
  // plus "fresh" and "late" make four, so neither the repeat nor the known site adds one.
  service->QueueLaunch({"fresh", "home", "fresh", "late"});
  service->Advert("fresh", AdvertOf("Native", "Url", 13));
  // A decoy: if the client did ask for "home" again, its site id would turn from 11 to 99 and its
  // format to Splash.
  service->Advert("home", AdvertOf("Splash", "Url", 99));

  MoreGameManager* client = Client();
  MoreGameGroup* home = client->group("home");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(client->GetValidMoreGame("", MoreGameFormat::Native), home) << "the first in map order";
  ASSERT_TRUE(PumpUntil([&] { return client->groups().size() == 4; }, 10.0));
  std::vector<std::string> order;
  for (const auto& [site, g] : client->groups()) order.push_back(site);
  // Buffered sites come first, then new ones in the order of the reply. Alphabetical order would
  // put "fresh" in front, so this also shows that the groups are not sorted.
  EXPECT_EQ(order, (std::vector<std::string>{"home", "shop", "fresh", "late"}));
  EXPECT_EQ(client->group("home"), home);
  EXPECT_EQ(home->siteId(), 11);
  EXPECT_EQ(home->state(), MoreGameState::Completed);
  ASSERT_TRUE(PumpUntil([&] { return client->group("fresh")->state() == MoreGameState::Completed; }, 20.0));
  Step(5);
  EXPECT_EQ(home->siteId(), 11) << "the buffered site fetched nothing";
  for (const auto& r : service->Requests("adList")) EXPECT_EQ(r.body.find("\"home\""), std::string::npos);
  EXPECT_TRUE(logs->Count("success to get moregame data.") == 1u);

  // "late" was given no advert by the service, so it has a group but no entry in the stored
  // buffer. The keys are read back in the order they were written, which is the order of the
  // groups.
  const Json stored = Json::parse(engine::Prefs::GetString(MoreGameBuffer::Key(), "{}"));
  std::vector<std::string> storedSites;
  for (auto it = stored.begin(); it != stored.end(); ++it) storedSites.push_back(it.key());
  EXPECT_EQ(storedSites, (std::vector<std::string>{"home", "shop", "fresh"}));
}

TEST_F(MoreGameManagerTest, AFailedLaunchIsRetriedAfterTwoFourAndEightSeconds) {
  // Three failures are queued; the fourth launch gets the service's ordinary answer.
  for (int i = 0; i < 3; ++i) service->Queue("appLaunch", {500, "busy"});
  MoreGameManager* client = Client();
  std::vector<double> sentAt;
  ASSERT_TRUE(PumpUntil([&] {
    // The time is noted when a frame first sees the higher count, not when the request left. Hence
    // the tolerance of about a tenth of a second in the checks below.
    const size_t n = service->Count("appLaunch");
    while (sentAt.size() < n) sentAt.push_back(engine::Time::timeAsDouble());
    // Waiting for the fourth request alone would stop too early: its reply must also be handled
    // before the delay and the log are final.
    return n == 4 && engine::HttpClient::Instance().inFlight() == 0;
  }, 30.0));
  ASSERT_EQ(sentAt.size(), 4u);
  EXPECT_NEAR(sentAt[1] - sentAt[0], 2.0, 0.11);
  EXPECT_NEAR(sentAt[2] - sentAt[1], 4.0, 0.11);
  EXPECT_NEAR(sentAt[3] - sentAt[2], 8.0, 0.11);
  // The delay is doubled as soon as it is used: the waits were 2, 4 and 8, and the third failure
  // leaves 16 for a retry that is no longer needed.
  EXPECT_EQ(client->nextFetchDelay(), 16);
  EXPECT_EQ(logs->Count("failed to get moregame data : "), 3u);
  // Forty seconds is longer than the 16 that would come next, so a retry still armed after the
  // success would fire inside this window.
  EXPECT_FALSE(PumpUntil([&] { return service->Count("appLaunch") > 4; }, 40.0)) << "a reply ends the retries";
}

TEST_F(MoreGameManagerTest, TheLaunchDelayStopsDoublingBeforeItOverflows) {
  // No host: every launch fails at once, so days of game time pass in a few frames.
  unsetenv(GameIdentity::kPromotionHostEnv);
  engine::ServiceSettings::Reload();
  MoreGameManager* client = Client();
  // Each failure doubles the delay, starting from 2, and thirty doublings would reach 2^31, one
  // more than a signed 32-bit integer holds. Eighty rounds leave ample room to reach the cap, and
  // the bound ends the loop if the cap is never reached.
  for (int i = 0; i < 80 && client->nextFetchDelay() < MoreGameManager::kMaxLaunchDelay; ++i)
    Step(4, 1.2e9f);
  EXPECT_EQ(client->nextFetchDelay(), MoreGameManager::kMaxLaunchDelay);
  // One more round at the cap: a further failure must leave the value where it is, neither doubled
  // nor wrapped to a negative number.
  Step(4, 1.2e9f);
  EXPECT_EQ(client->nextFetchDelay(), MoreGameManager::kMaxLaunchDelay);
  EXPECT_GT(client->nextFetchDelay(), 0);
}

TEST_F(MoreGameManagerTest, OnlyFullScreenKindsMuteAndTellTheHostAndTheLastToCloseUnmutes) {
  CachePicture();
  Json buffered = Json::object();
  buffered["native"] = AdvertOf("Native");
  buffered["splash"] = AdvertOf("Splash");
  buffered["video"] = AdvertOf("RewardVideo");
  StoreBuffer(buffered);
  MoreGameManager* client = Client();

  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  // A native view sits inside the game's own screen, so it must leave the sound and the host's
  // banner alone both when shown and when hidden.
  MoreGameViewNative* native = client->ShowNative(canvas->transform());
  ASSERT_NE(native, nullptr);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.f);
  EXPECT_TRUE(fullScreen.empty());
  client->HideNative();
  EXPECT_TRUE(fullScreen.empty());

  int splashClosed = 0;
  std::vector<bool> rewards;
  // Splash and video have separate active views, so both can be up together. This is the case in
  // which the order of closing matters.
  client->ShowSplash([&] { ++splashClosed; });
  client->ShowRewardVideo([&](bool r) { rewards.push_back(r); });
  ASSERT_NE(MoreGameViewSplash::active.get(), nullptr);
  ASSERT_NE(MoreGameViewVideo::active.get(), nullptr);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.f);
  // The host is told true once per full screen view but false only when the last one goes. The
  // calls do not pair up, so a host that counts them would end up one too high.
  EXPECT_EQ(fullScreen, (std::vector<bool>{true, true}));

  MoreGameViewSplash::active.get()->Close();
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.f) << "the video still shows";
  EXPECT_EQ(fullScreen, (std::vector<bool>{true, true}));
  MoreGameViewVideo* video = MoreGameViewVideo::active.get();
  video->OnClickClose();  // to the ending page
  video->OnClickClose();  // and closed
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.f);
  EXPECT_EQ(fullScreen, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(splashClosed, 1);
  // False because the video was closed without any frame having run, long before its reward delay.
  EXPECT_EQ(rewards, std::vector<bool>{false});
  // One display report each for the native view, the splash and the video.
  ASSERT_TRUE(SettleReports(3));
}

TEST_F(MoreGameManagerTest, AFullScreenViewDestroyedWithoutCloseGivesTheSoundAndTheBannerBack) {
  CachePicture();
  Json buffered = Json::object();
  buffered["splash"] = AdvertOf("Splash");
  buffered["video"] = AdvertOf("RewardVideo");
  StoreBuffer(buffered);
  MoreGameManager* client = Client();
  std::vector<bool> rewards;
  client->ShowRewardVideo([&](bool r) { rewards.push_back(r); });
  client->ShowSplash({});
  ASSERT_NE(MoreGameViewVideo::active.get(), nullptr);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.f);
  // Skips Close altogether, as happens when the host destroys the objects itself. The view's hold
  // on the sound has to be released by its destruction, or the game would stay muted.
  engine::DestroyImmediate(MoreGameViewVideo::active.get()->gameObject());
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.f) << "the splash still shows";
  engine::DestroyImmediate(MoreGameViewSplash::active.get()->gameObject());
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.f);
  EXPECT_EQ(fullScreen, (std::vector<bool>{true, true, false}));
  EXPECT_TRUE(rewards.empty()) << "only Close calls back";
  // The group does not stay stuck in Displaying when its view vanishes; it returns to Waiting, as
  // it does after a normal close.
  EXPECT_EQ(client->group("video")->state(), MoreGameState::Waiting);
}

TEST_F(MoreGameManagerTest, GroupsChangingInOneFrameWriteTheBufferOnceAtItsEndAndBigAdvertsAreNotKept) {
  CachePicture();
  Json buffered = Json::object();
  for (int i = 0; i < 8; ++i) buffered["site" + std::to_string(i)] = AdvertOf("Native", "Url", 7000 + i);
  // One whose picture is not cached yet, so that the client's buffer differs from the stored one.
  buffered["site3"]["material"]["images"][0] = Json{{"url", service->Media("missing.png")}, {"hash", "not-yet"}};
  // One too big to keep for the next launch.
  buffered["site5"]["filler"] = std::string(MoreGameBuffer::kMaxStoredAdvertBytes, 'f');
  StoreBuffer(buffered);
  const std::string stored = engine::Prefs::GetString(MoreGameBuffer::Key(), "");
  logs->lines.clear();
  MoreGameManager* client = Client();
  // Eight groups change state inside Setup, yet that only marks the buffer as due for writing. The
  // single write comes with the next frame.
  EXPECT_TRUE(client->bufferWritePending());
  EXPECT_EQ(engine::Prefs::GetString(MoreGameBuffer::Key(), ""), stored) << "nothing is written inside Setup";
  Step();
  EXPECT_FALSE(client->bufferWritePending());
  auto kept = MoreGameBuffer::Parse(engine::Prefs::GetString(MoreGameBuffer::Key(), ""));
  std::vector<std::string> sites;
  for (const auto& [site, advert] : kept) sites.push_back(site);
  // Of the eight sites, site3 is missing because its picture is not there and site5 because of its
  // size. The other six keep their order.
  EXPECT_EQ(sites, (std::vector<std::string>{"site0", "site1", "site2", "site4", "site6", "site7"}));
  EXPECT_EQ(logs->Count("is not stored"), 1u);
  EXPECT_EQ(client->group("site5")->state(), MoreGameState::Completed) << "shown in this launch all the same";
}

TEST_F(MoreGameManagerTest, ALaunchListingManySitesRunsAFewRequestsAtATimeAndEveryGroupGetsReady) {
  constexpr int kSites = 24;
  std::vector<std::string> sites;
  for (int i = 0; i < kSites; ++i) {
    sites.push_back("site" + std::to_string(i));
    // The adverts share one hash, so the client should recognise a single file behind all 24. The
    // picture is not put in the cache here, which forces a real download.
    service->Advert(sites.back(), AdvertOf("Native", "Url", 7000 + i));  // all share one picture
  }
  service->QueueLaunch(sites);
  MoreGameManager* client = Client();
  size_t mostRunning = 0;
  auto ready = [&] {
    return std::all_of(sites.begin(), sites.end(), [&](const std::string& s) {
      MoreGameGroup* g = client->group(s);
      // The group is null until the launch reply has been handled, so it is tested before its
      // state is read.
      return g && g->state() == MoreGameState::Completed;
    });
  };
  ASSERT_TRUE(PumpUntil([&] {
    // Sampled on each pass of the pump, because the peak cannot be read afterwards.
    mostRunning = std::max(mostRunning, engine::HttpClient::Instance().running());
    return ready();
  }, 60.0));
  EXPECT_LE(mostRunning, engine::HttpClient::kMaxTransfers);
  const std::vector<std::string> gets = service->Gets();
  // Exactly one download: the other groups must wait for it or find the finished file, not start
  // their own.
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "pic.png"), 1);
  ASSERT_EQ(client->groups().size(), size_t(kSites));
  for (int i = 0; i < kSites; ++i) EXPECT_EQ(client->groups()[i].first, sites[i]);
}

TEST_F(MoreGameManagerTest, ShowOperationsRefuseWhenNothingOfTheirKindIsReady) {
  CachePicture();
  Json buffered = Json::object();
  buffered["native"] = AdvertOf("Native");
  // The site's name says nothing about its kind. Only the advert's format counts, so this "video"
  // does not satisfy the reward video request below.
  buffered["video"] = AdvertOf("Interstitial");
  StoreBuffer(buffered);
  MoreGameManager* client = Client();
  int splash = 0, interstitial = 0;
  std::vector<bool> rewards;
  client->ShowSplash([&] { ++splash; });
  client->ShowRewardVideo([&](bool r) { rewards.push_back(r); });
  EXPECT_EQ(splash, 1);
  EXPECT_EQ(rewards, std::vector<bool>{false});
  // An empty callback is allowed, and the refusal must not try to call it.
  client->ShowSplash(nullptr);
  client->ShowRewardVideo(nullptr);

  client->ShowInterstitial([&] { ++interstitial; });
  // Interstitials and reward videos share one view class and one active slot, which is why the
  // next request is refused.
  ASSERT_NE(MoreGameViewVideo::active.get(), nullptr);
  EXPECT_EQ(interstitial, 0);
  // The one video view is taken: a reward video is refused meanwhile.
  client->ShowRewardVideoWithSite("video", [&](bool r) { rewards.push_back(r); });
  EXPECT_EQ(rewards, (std::vector<bool>{false, false}));
  // The first click leads to the ending page and the second closes the view, so the callback is
  // due only after both. The active view is read afresh for each click.
  MoreGameViewVideo::active.get()->OnClickClose();
  MoreGameViewVideo::active.get()->OnClickClose();
  EXPECT_EQ(interstitial, 1);
  EXPECT_EQ(MoreGameViewVideo::active.get(), nullptr);
  Step(10);
  EXPECT_EQ(interstitial, 1);
  // Asking by name does not get round the format check: the site exists, but it is no native
  // advert.
  EXPECT_EQ(client->ShowNativeWithSite("video", nullptr), nullptr) << "a site of another kind";
}

TEST_F(MoreGameManagerTest, ANativeViewInAHostNodeShowsTheNodeAndHidingKeepsTheNode) {
  CachePicture();
  Json buffered = Json::object();
  buffered["a"] = AdvertOf("Native", "Url", 1);
  buffered["b"] = AdvertOf("Native", "Url", 2);
  StoreBuffer(buffered);
  MoreGameManager* client = Client();

  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  canvas->AddComponent<engine::Canvas>();
  // Builds what a host would supply: a button with children that the view finds by name. It starts
  // inactive, so that the check after showing proves the view switched it on.
  auto makeNode = [&] {
    engine::GameObject* node = engine::GameObject::Create("MoreGameNativeTemplate", canvas->transform(), true);
    node->AddComponent<engine::Image>();
    node->AddComponent<engine::Button>();
    engine::GameObject::Create("Title", node->transform(), true)->AddComponent<engine::Text>();
    engine::GameObject::Create("Description", node->transform(), true)->AddComponent<engine::Text>();
    engine::GameObject* frame = engine::GameObject::Create("VideoPlayer", node->transform(), true);
    static_cast<engine::RectTransform*>(frame->transform())->SetSizeDelta({100, 100});
    frame->AddComponent<engine::RawImage>();
    node->SetActive(false);
    return node;
  };
  engine::GameObject* node = makeNode();
  // Without a site name the first ready native group is taken, here "a".
  MoreGameViewNative* view = client->ShowNativeInNode(node);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->gameObject(), node);
  EXPECT_TRUE(node->activeSelf());
  EXPECT_EQ(client->group("a")->state(), MoreGameState::Displaying);
  EXPECT_EQ(MoreGameView::FindComponent<engine::Text>(node, "Title")->text(), "Sky Forge");

  // A second call while the view lives: none, and the node is hidden.
  engine::GameObject* other = makeNode();
  // Switched on first, since the node is made inactive and the check that it ends up hidden would
  // otherwise prove nothing.
  other->SetActive(true);
  EXPECT_EQ(client->ShowNativeInNode("b", other), nullptr);
  EXPECT_FALSE(other->activeSelf());

  // Hiding takes the view off the node and leaves the node, hidden.
  const engine::ObjectId nodeId = node->id();
  const size_t childrenBefore = 3;
  client->HideNative();
  EXPECT_EQ(client->group("a")->state(), MoreGameState::Waiting);
  // Destruction may be put off to the end of a frame, so frames must pass before it is certain
  // that only the view component has gone.
  Step(2);
  ASSERT_NE(engine::Object::Find(nodeId), nullptr) << "the host's node is never destroyed";
  EXPECT_FALSE(node->activeSelf());
  EXPECT_EQ(node->GetComponent<MoreGameViewNative>(), nullptr);
  EXPECT_NE(node->GetComponent<engine::Button>(), nullptr);
  EXPECT_EQ(node->transform()->children().size(), childrenBefore) << "the frame is back in its place";
  EXPECT_NE(MoreGameView::Find(node, "VideoPlayer"), nullptr);

  // The node takes a view again.
  MoreGameViewNative* again = client->ShowNativeInNode("b", node);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(node->activeSelf());
  // Raises the host's own button, which shows that the view connects itself to it again on the
  // second use.
  node->GetComponent<engine::Button>()->onClick.Raise();
  ASSERT_TRUE(SettleReports(2, 1));
  EXPECT_EQ(openedUrls, std::vector<std::string>{"https://game.example.net/page"});
}

TEST_F(MoreGameManagerTest, ClicksGoToTheBrowserTheStorePageOrTheInstallerOnlyOnceThePackageIsWhole) {
  CachePicture();
  Json buffered = Json::object();
  buffered["web"] = AdvertOf("Native", "Url", 1);
  buffered["store"] = AdvertOf("Native", "App_Store_App", 2);
  buffered["apk"] = AdvertOf("Native", "Downloadable_App", 3);
  StoreBuffer(buffered);
  MoreGameManager* client = Client();
  for (const char* site : {"web", "store", "apk"}) {
    MoreGameViewNative* view = client->ShowNativeWithSite(site, nullptr);
    ASSERT_NE(view, nullptr) << site;
    // Present counts as the click here and sends the visitor to the advert's target. Closing
    // afterwards frees the one native slot for the next site.
    view->Present();
    view->Close();
  }
  EXPECT_EQ(openedUrls, std::vector<std::string>{"https://game.example.net/page"});
  EXPECT_EQ(storePages, std::vector<std::string>{"com.example.skyforge"});
  EXPECT_TRUE(installs.empty()) << "no package was downloaded";

  // A package path whose download is still under way is not handed over;
  // a whole file is.
  MoreGameGroup* apk = client->group("apk");
  // Closing sent the group back to Waiting. The test lets it move on before setting its package
  // path by hand.
  ASSERT_TRUE(PumpUntil([&] { return apk->state() != MoreGameState::Waiting; }, 5.0));
  apk->apkDiskPath = (data->path() / "temp_apk" / "pkg").string();
  fs::create_directories(data->path() / "temp_apk");
  // The half-finished file has a ".part" name, so the path itself does not exist yet. That is how
  // the client tells a running download from a whole package.
  std::ofstream(apk->apkDiskPath + ".part") << "half";
  MoreGameView::onClick.Raise(apk);
  EXPECT_TRUE(installs.empty());
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the click is raised.
  std::ofstream(apk->apkDiskPath) << "whole";
  MoreGameView::onClick.Raise(apk);
  EXPECT_EQ(installs, std::vector<std::string>{apk->apkDiskPath});
  // Three clicks from the loop and two raised by hand make five. A click is reported even when
  // there was no package to hand over.
  ASSERT_TRUE(SettleReports(3, 5));
}

TEST_F(MoreGameManagerTest, AFeedbackReportCarriesItsTextAndAnEmptyTextSendsNoContent) {
  CachePicture();
  Json buffered = Json::object();
  buffered["n"] = AdvertOf("Native", "Url", 5);
  StoreBuffer(buffered);
  MoreGameManager* client = Client();
  MoreGameViewNative* view = client->ShowNative(nullptr);
  ASSERT_NE(view, nullptr);
  view->Feedback("Too loud");
  view->Feedback("");
  ASSERT_TRUE(SettleReports(1, 0, 2));
  // The two reports travel side by side and may arrive in either order.
  auto sent = service->Requests("feedback");
  ASSERT_EQ(sent.size(), 2u);
  // The report with text is recognised by its "content" field and moved to the front, so the
  // checks do not depend on the order of arrival.
  if (sent[0].body.find("content") == std::string::npos) std::swap(sent[0], sent[1]);
  EXPECT_EQ(*engine::ParseJson(sent[0].body),
            Json::parse(R"({"siteId": 5, "adId": 88, "content": "Too loud", "deviceInfo": {"os": "Linux", "lang": "en"}})"));
  // Compared as plain text, which shows that the field is left out entirely and not sent empty.
  EXPECT_EQ(sent[1].body, R"({"siteId":5,"adId":88,"deviceInfo":{"os":"Linux","lang":"en"}})");
}

TEST_F(MoreGameManagerTest, ADownloadableAppFetchesItsPackageOnTheFirstClickAndHandsItOverEachTime) {
  CachePicture();
  service->File("game.apk", std::string(256 * 1024, 'k'));
  const fs::path stale = data->path() / "temp_apk" / "123_456";
  fs::create_directories(stale.parent_path());
  // A package left from an earlier run, which the display of a new advert must clear away.
  std::ofstream(stale) << "an old package";
  Json advert = AdvertOf("RewardVideo", "Downloadable_App");
  advert["url"] = service->Media("game.apk");
  // Three different captions, so that each stage of the download can be read off the button.
  advert["material"]["buttonText"] = Json{{"initial", "Get"}, {"downloading", "Loading"}, {"completed", "Install"}};
  StoreBuffer(Json{{"video", advert}});
  MoreGameManager* client = Client();
  std::vector<bool> rewards;
  client->ShowRewardVideo([&](bool r) { rewards.push_back(r); });
  MoreGameViewVideo* view = MoreGameViewVideo::active.get();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(fs::exists(stale)) << "the package folder is emptied on display";
  MoreGameGroup* group = client->group("video");
  // rfind with position 0 matches only at the start, so this is a prefix test: the package path
  // must lie inside the package folder.
  EXPECT_EQ(group->apkDiskPath.rfind((data->path() / "temp_apk").string() + "/", 0), 0u) << group->apkDiskPath;
  MoreGameViewVideoDownloadButton* button = view->downloadButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(MoreGameView::FindAll(MoreGameView::FindAll(view->gameObject(), "EndingPage"), "download"),
            button->gameObject())
      << "the ending page's button is the one a background click acts on";
  auto caption = [](MoreGameViewVideoDownloadButton* b) { return b->mDesc.get()->text(); };
  EXPECT_EQ(caption(button), "Get");
  EXPECT_TRUE(service->Gets().empty()) << "nothing is fetched before a click";

  // The first click starts the download and hands nothing over yet; the handover follows by itself
  // on completion.
  view->OnClickBackground();
  EXPECT_EQ(view->download()->state, MoreGameUrlResObject::State::downloading);
  EXPECT_EQ(caption(button), "Loading");
  EXPECT_FLOAT_EQ(button->mValue.get()->fillAmount(), 0.f);
  EXPECT_TRUE(installs.empty());
  ASSERT_TRUE(PumpUntil([&] { return view->download()->state == MoreGameUrlResObject::State::completed; }, 10.0));
  EXPECT_EQ(installs, std::vector<std::string>{group->apkDiskPath}) << "handed over on completion";
  EXPECT_EQ(caption(button), "Install");
  EXPECT_FLOAT_EQ(button->mValue.get()->fillAmount(), 1.f);
  EXPECT_EQ(fs::file_size(group->apkDiskPath), 256u * 1024u);
  auto* floatButton = MoreGameView::FindAll(MoreGameView::FindAll(view->gameObject(), "FloatFrame"), "download")
                          ->GetComponent<MoreGameViewVideoDownloadButton>();
  ASSERT_NE(floatButton, nullptr);
  // This button was never clicked. It shows the final caption because it follows the same download
  // as the one on the ending page.
  EXPECT_EQ(caption(floatButton), "Install");

  floatButton->OnClick();
  view->OnClickBackground();
  // One handover on completion plus one for each of the two later clicks makes three. The click
  // that started the download adds none of its own, although it is reported like the others.
  EXPECT_EQ(installs.size(), 3u) << "each later click hands it over again";
  ASSERT_TRUE(SettleReports(1, 3));
  // Four steps touched the package, but it was fetched once: later clicks reuse the file on disk.
  EXPECT_EQ(service->Gets().size(), 1u);
  view->OnClickClose();
  view->OnClickClose();
  EXPECT_EQ(rewards, std::vector<bool>{false});
}

TEST_F(MoreGameManagerTest, APackageOverTheCapOrNotOnHttpsIsNeverFetchedInALoop) {
  service->File("game.apk", std::string(64 * 1024, 'k'));
  struct Case {
    const char* name;
    std::string url;
    size_t gets;
  };
  const Case cases[] = {
      {"over the cap", service->Media("game.apk"), 1},
      {"plain http", "http://127.0.0.1:" + std::to_string(service->server.port()) + "/media/game.apk", 0},
      {"file address", "file:///etc/hostname", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngineKeepingService();
    // The engine reset leaves this vector alone, so handovers from the previous round would
    // otherwise be counted.
    installs.clear();
    CachePicture();
    promotest::CapDownloads(4096);
    Json advert = AdvertOf("Interstitial", "Downloadable_App");
    advert["url"] = c.url;
    StoreBuffer(Json{{"video", advert}});
    MoreGameManager* client = Client();
    client->ShowInterstitial(nullptr);
    MoreGameViewVideo* view = MoreGameViewVideo::active.get();
    ASSERT_NE(view, nullptr);
    view->OnClickBackground();
    // A condition that never holds simply lets 40 seconds of frames pass, enough for a repeated
    // download to show itself.
    EXPECT_FALSE(PumpUntil([] { return false; }, 40.0));
    // A second click after the failure must not start the download again, so the count stays at
    // the case's number.
    view->OnClickBackground();
    Step(5);
    EXPECT_EQ(service->Gets().size(), c.gets);
    EXPECT_TRUE(installs.empty());
    EXPECT_NE(view->download()->state, MoreGameUrlResObject::State::completed);
    // Uses the same number as the requests: the failed download is logged once, while a refused
    // address does not produce this line.
    EXPECT_EQ(logs->Count("the package cannot be downloaded"), c.gets);
    EXPECT_TRUE(!fs::exists(data->path() / "temp_apk") || fs::is_empty(data->path() / "temp_apk"));
  }
}

// ---- what the service and the file host may send ------------------------------------

// Runs a launch answer through the client; the frame loop must keep going.
struct LaunchCase {
  const char* name;
  int status;
  std::string body;
  // Whether a second launch request is expected soon after the first answer.
  bool retried;
};

TEST_F(MoreGameManagerTest, BadLaunchAnswersNeverCrashOrHangAndRetryOnlyOnFailures) {
  std::string deep;
  // Two thousand nested arrays, enough to trouble a parser that recurses without a limit.
  for (int i = 0; i < 2000; ++i) deep += "[";
  for (int i = 0; i < 2000; ++i) deep += "]";
  const LaunchCase cases[] = {
      {"500", 500, "oops", true},
      {"404", 404, "", true},
      {"redirect", 302, "", true},
      {"garbage", 200, "\x01\xff not json {", false},
      {"empty", 200, "", false},
      {"deeply nested", 200, deep, false},
      {"code not 0", 200, R"({"code": 3, "msg": "refused"})", false},
      {"data null", 200, R"({"code": 0, "msg": "ok", "data": null})", false},
      {"site not text", 200, R"({"code": 0, "data": [{"site": "a"}, {"site": {"x": 1}}, {"site": "c"}]})", false},
      {"huge", 200, std::string(3u << 20, ' '), true},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngineKeepingService();
    // One mebibyte, so the three mebibytes of the "huge" case break off as a failed transfer. That
    // is why it is retried although its status is 200.
    engine::HttpClient::Instance().defaultOptions().maxBodyBytes = 1 << 20;
    service->Queue("appLaunch", {c.status, c.body});
    MoreGameManager* client = Client();
    // Real time, not game time: a hang inside a single frame would not move the engine's clock.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return service->Count("appLaunch") >= 1 && engine::HttpClient::Instance().inFlight() == 0; }, 10.0));
    Step(1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    // Every case logs one failure, but only a failed transfer or a bad status is tried again. An
    // answer with status 200 and an unusable body ends the launch.
    EXPECT_EQ(logs->Count("failed to get moregame data : "), 1u);
    // Three seconds cover the first retry delay of 2 but not the following one of 4.
    const bool retried = PumpUntil([&] { return service->Count("appLaunch") >= 2; }, 3.0);
    EXPECT_EQ(retried, c.retried);
    if (std::string(c.name) == "site not text") {
      // The list is handled entry by entry: "a" gets its group, the bad entry stops the work, and
      // "c" behind it is not reached.
      ASSERT_EQ(client->groups().size(), 1u) << "sites before the bad one keep their groups";
      EXPECT_EQ(client->groups()[0].first, "a");
    } else {
      EXPECT_TRUE(client->groups().empty());
    }
    ExpectNoKeyInLog();
  }
}

TEST_F(MoreGameManagerTest, ARefusedOrStalledServiceLeavesTheFrameLoopRunning) {
  // A port nobody listens on.
  const int port = service->server.port();
  service->server.Stop();
  setenv(GameIdentity::kPromotionHostEnv, ("https://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  engine::ServiceSettings::Reload();
  MoreGameManager* client = Client();
  // The delay reads 4 after the first failure and 8 after the second, so reaching 8 means at least
  // two failed launches, as the log check expects.
  ASSERT_TRUE(PumpUntil([&] { return client->nextFetchDelay() >= 8; }, 30.0));
  EXPECT_GE(logs->Count("failed to get moregame data : "), 2u);
  ExpectNoKeyInLog();
}

TEST_F(MoreGameManagerTest, AStalledLaunchNeverStopsTheFrames) {
  service->Queue("appLaunch", {200, "{}", true});
  // Makes the transfer give up after about a second without data; otherwise the held reply would
  // keep the launch open.
  engine::HttpClient::Instance().defaultOptions().lowSpeedSeconds = 1;
  MoreGameManager* client = Client();
  ASSERT_TRUE(PumpUntil([&] { return service->Count("appLaunch") == 1; }, 5.0));
  for (int i = 0; i < 20; ++i) {
    // Measured in real time for each single frame, so a frame that blocks on the network is caught
    // even if the others are quick.
    const auto t0 = std::chrono::steady_clock::now();
    Step(1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  }
  // A delay of 4 means exactly one failure so far.
  ASSERT_TRUE(PumpUntil([&] { return client->nextFetchDelay() == 4; }, 10.0)) << "the stall ends as a failure";
  // Lets the held reply go before TearDown stops the server.
  service->server.Release();
}

// Bad media and packages: nothing is written outside the cache and package
// folders, and nothing loops.
TEST_F(MoreGameManagerTest, BadFilesFailOnceOrWaitAndNeverWriteOutsideTheirFolders) {
  promotest::CapDownloads(4096);
  // Twice the cap of 4096 bytes. The next file is below the cap but breaks off early, so the two
  // fail for different reasons: one for good, the other perhaps only for now.
  service->File("big.png", std::string(8192, 'b'));
  service->File("cut.png", std::string(1000, 'c'));
  service->cut.insert("cut.png");
  service->redirectTo = "file:///etc/hostname";
  service->FailMedia("redirected.png", 302, 100);
  // An absolute name points into a folder of this test's own, so that no
  // other run's files can stand in for a write that must not happen.
  testing_support::TempDir outside;

  // The hash becomes the name of the cached file, so these adverts can try to steer where the
  // client writes.
  auto advertWith = [&](const std::string& url, const std::string& hash) {
    Json a = AdvertOf("Native");
    a["material"]["images"] = Json::array({Json{{"url", url}, {"hash", hash}}});
    return a;
  };
  service->QueueLaunch({"big", "cut", "dotdot", "absolute", "file", "redirected", "nested"});
  service->Advert("big", advertWith(service->Media("big.png"), "big"));
  service->Advert("cut", advertWith(service->Media("cut.png"), "cut"));
  service->Advert("dotdot", advertWith(service->Media("pic.png"), "../x"));
  service->Advert("absolute", advertWith(service->Media("pic.png"), (outside.path() / "x").string()));
  service->Advert("file", advertWith("file:///etc/hostname", "local"));
  service->Advert("redirected", advertWith(service->Media("redirected.png"), "redirected"));
  // The outer object is well formed and reports code 0, so the trouble lies only in its nested
  // data.
  std::string deep = "{\"code\":0,\"data\":";
  for (int i = 0; i < 2000; ++i) deep += "[";
  for (int i = 0; i < 2000; ++i) deep += "]";
  deep += "}";
  service->RawAdvert("nested", deep);

  MoreGameManager* client = Client();
  ASSERT_TRUE(PumpUntil([&] { return client->groups().size() == 7; }, 10.0));
  // Long enough for several retries with growing waits, and for a loop without waits to exceed the
  // limits below by far.
  EXPECT_FALSE(PumpUntil([] { return false; }, 40.0));
  for (const auto& [site, g] : client->groups()) {
    SCOPED_TRACE(site);
    EXPECT_NE(g->state(), MoreGameState::Completed);
  }
  const auto gets = service->Gets();
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "big.png"), 1) << "over the cap: once, not in a loop";
  // Only the oversized file is given up for good and logged this way; the other failures are
  // treated as temporary or refused.
  EXPECT_EQ(logs->Count("cannot be cached"), 1u);
  // The lower bound shows that a broken transfer is tried again, the upper one that it is not
  // tried on every frame.
  EXPECT_GE(std::count(gets.begin(), gets.end(), "cut.png"), 2) << "a cut file is fetched again later";
  EXPECT_LE(std::count(gets.begin(), gets.end(), "cut.png"), 6) << "with growing waits";
  EXPECT_LE(std::count(gets.begin(), gets.end(), "redirected.png"), 6);

  // Only the cache folder and the stored settings are in the data folder,
  // and nothing beside it.
  for (const auto& e : fs::recursive_directory_iterator(data->path())) {
    // Made relative to the data folder, so the checks on the name do not depend on where the
    // temporary folder lies.
    const std::string rel = fs::relative(e.path(), data->path()).string();
    const bool allowed = rel.rfind("MoreGame", 0) == 0 || rel.find("prefs") != std::string::npos ||
                         rel.find(".db") != std::string::npos || rel.find("device") != std::string::npos;
    EXPECT_TRUE(allowed) << rel;
  }
  // Neither file may appear under its final name, because a later launch would take it for a
  // finished picture.
  for (const auto& e : fs::directory_iterator(CacheDir()))
    EXPECT_TRUE(e.path().filename() != "cut.png" && e.path().filename() != "big.png") << e.path();
  // The cache folder lies directly in the data folder, so "../x" would come out as x.png here,
  // beside the cache.
  EXPECT_FALSE(fs::exists(data->path() / "x.png")) << "\"../x\" left the cache folder";
  EXPECT_TRUE(fs::is_empty(outside.path())) << "an absolute name was written";
  ExpectNoKeyInLog();
}

}  // namespace
