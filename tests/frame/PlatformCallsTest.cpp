/*
 * Tests the line between the game and the native Android layer, using a bridge that records
 * outgoing calls and returns prepared results. Outgoing tests compare method names and arguments
 * with what the Java side is to receive. Incoming tests send native answers by method name and
 * check the events, callbacks and log lines that follow. The fixture clears the calls made at
 * startup, so the indexes into the recorded calls begin at the first call of each test.
 */
#include <filesystem>
#include <fstream>

#include "data/Archive.h"
#include "engine/core/Json.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "promotion/MoreGameManager.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;
using engine::BridgeArgs;
using engine::BridgeValue;

class PlatformCallsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app = MakeAndroidApp();
    bridge->ClearCalls();
  }
  VoskApplicationImp* app = nullptr;
};

TEST_F(PlatformCallsTest, AnalyticsParameterTexts) {
  struct Case {
    const char* name;
    // No map and an empty map are different cases: the first sends a null value to Java, the
    // second an empty text.
    std::optional<AnalyticsParams> params;
    BridgeValue text;
  };
  // Keys and values are all joined by "#%#", in the order given and not sorted. A null value
  // becomes an empty text, so its two separators meet: k, nothing, z, False gives
  // "k#%##%#z#%#False". Booleans are written True and False, and 5000000000 shows that a value too
  // large for 32 bits stays whole.
  const Case cases[] = {
      {"no map", std::nullopt, BridgeValue()},
      {"empty map", AnalyticsParams{}, ""},
      {"one entry", AnalyticsParams{{"level", 3}}, "level#%#3"},
      {"two entries in order", AnalyticsParams{{"b", "x"}, {"a", true}}, "b#%#x#%#a#%#True"},
      {"null value", AnalyticsParams{{"k", nullptr}, {"z", false}}, "k#%##%#z#%#False"},
      {"numbers", AnalyticsParams{{"f", 1.5f}, {"d", 0.25}, {"l", int64_t(5000000000)}, {"n", -2}},
       "f#%#1.5#%#d#%#0.25#%#l#%#5000000000#%#n#%#-2"},
      {"empty key and value", AnalyticsParams{{"", ""}}, "#%#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge->ClearCalls();
    // The missing map goes through the overload without parameters, since that is the one that has
    // to send null.
    if (c.params) app->AnalyticsCustom("zq_event", *c.params);
    else app->AnalyticsCustom("zq_event");
    ASSERT_EQ(bridge->calls().size(), 1u);
    const engine::BridgeCall& call = bridge->calls()[0];
    EXPECT_EQ(call.className, "com.drevka.UBridge");
    EXPECT_EQ(call.method, "AnalyticsCustom");
    EXPECT_EQ(call.args, (BridgeArgs{"zq_event", c.text}));
  }

  bridge->ClearCalls();
  app->AnalyticsCustom("zq_one", "key", 7);
  app->AnalyticsCustomSingleParam("zq_single", true);
  // This one call sends two: the plain event without parameters, then the event with its token.
  // That is why four methods are recorded for three calls.
  app->AnalyticsCustomWithEventToken("zq_token", "tok");
  EXPECT_EQ(bridge->Methods(), (std::vector<std::string>{"AnalyticsCustom", "AnalyticsCustomSingleParam",
                                                         "AnalyticsCustom", "AnalyticsCustomWithEventToken"}));
  EXPECT_EQ(bridge->calls()[0].args, (BridgeArgs{"zq_one", "key#%#7"}));
  EXPECT_EQ(bridge->calls()[1].args, (BridgeArgs{"zq_single", "True"}));
  EXPECT_EQ(bridge->calls()[2].args, (BridgeArgs{"zq_token", BridgeValue()}));
  EXPECT_EQ(bridge->calls()[3].args, (BridgeArgs{"zq_token", "tok"}));
}

TEST_F(PlatformCallsTest, HapticsFollowTheStoredSwitch) {
  app->TapticImpact(VoskApplication::TapticImpactType::Light);
  app->TapticImpact(VoskApplication::TapticImpactType::Medium);
  app->TapticImpact(VoskApplication::TapticImpactType::Heavy);
  // None sends nothing, so four calls leave three methods in the record.
  app->TapticImpact(VoskApplication::TapticImpactType::None);
  EXPECT_EQ(bridge->Methods(),
            (std::vector<std::string>{"TapticImpactLight", "TapticImpactMedium", "TapticImpactHeavy"}));

  app->SetIsTapticImpactOpened(false);
  bridge->ClearCalls();
  app->TapticImpact(VoskApplication::TapticImpactType::Heavy);
  EXPECT_TRUE(bridge->calls().empty());

  // A restart keeps the switch off.
  engine::Prefs::Close();
  engine::Prefs::Open(data->path());
  auto* again = MakeAndroidApp();
  EXPECT_FALSE(again->IsTapticImpactOpened());
}

TEST_F(PlatformCallsTest, CallsWithTheirJavaArguments) {
  bridge->SetResult("GetTag", "kavrok");
  bridge->SetResult("IsLeaderboardSupported", true);
  bridge->SetResult("GetKeyValueFromNativeCode", "v");
  EXPECT_EQ(app->appTag(), "kavrok");
  // Two native calls are made, the request to show and then the question of support. Only the
  // second has a prepared result, so the true comes from there.
  EXPECT_TRUE(app->ShowLeaderboard());
  EXPECT_EQ(app->GetKeyValueFromNativeCode("k"), "v");
  app->ReportScoreToLeaderboard(42, "board");
  // The way of payment goes over as its number, 20001, and the null third argument is not sent.
  app->Withdraw(VoskApplication::WithdrawWay::zhifubao, 100, nullptr);
  app->Share("pic.png");
  app->SendEmail("s", "r", "b");
  app->WriteText2Pasteboard("clip");
  app->QuitApp();
  app->RateInGame();
  EXPECT_FALSE(app->CanRateInGame());
  // The calls must come in this order. The integer types are spelled out because Java's long is 64
  // bits wide and its int 32: the score goes as the first, the withdrawal values as the second.
  // Share with a single argument sends null ahead of the picture. RateInGame and CanRateInGame
  // have no entry, as they make no call here.
  const std::vector<std::pair<std::string, BridgeArgs>> expected = {
      {"GetTag", {}},
      {"ShowLeaderboard", {}},
      {"IsLeaderboardSupported", {}},
      {"GetKeyValueFromNativeCode", {"k"}},
      {"ReportScoreToLeaderboard", {int64_t(42), "board"}},
      {"Withdraw", {int32_t(20001), int32_t(100)}},
      {"Share", {BridgeValue(), "pic.png"}},
      {"SendEmail", {"s", "r", "b"}},
      {"WritePasteboard", {"clip"}},
      {"QuitApp", {}},
  };
  // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
  // number.
  ASSERT_EQ(bridge->calls().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bridge->calls()[i].method, expected[i].first);
    EXPECT_EQ(bridge->calls()[i].args, expected[i].second) << expected[i].first;
    EXPECT_TRUE(bridge->calls()[i].isStatic());
  }
  EXPECT_FALSE(engine->quitRequested()) << "quitting is the native layer's";
}

TEST_F(PlatformCallsTest, OnlyTheNativeAnswersAreCallableByName) {
  // The names native code may call. Each must be found by CallMethod and accept a text argument; a
  // renamed method would leave its native answer without a receiver.
  const char* answers[] = {"callback_loginSucceed", "callback_loginFailed", "callback_bannerWasShowed",
                           "callback_bannerWasClicked", "callback_didShowAdWithTag", "callback_didHideAdWithTag",
                           "callback_didClickAdWithTag", "callback_didCompleteAdWithTag",
                           "callback_didFailToCompleteAdWithTag", "callback_completeTransaction",
                           "callback_failedTransaction", "callback_restoreTransaction", "callback_restoreFinished",
                           "callback_restoreFailed", "callback_updateProductIdentifiers", "callback_request_att",
                           "callback_withdrawSucceed", "callback_withdrawFailed"};
  for (const char* a : answers) EXPECT_TRUE(app->CallMethod(a, std::string("{}"))) << a;
  // Each answer but the tracking one writes its log line.
  EXPECT_EQ(logs->Count("NAV-"), std::size(answers) - 1);

  const char* others[] = {"RequestRemoteParams", "onShowIncentivizedAdCompleted", "OnTick", "TrackOnlineTime",
                          "Login", "QuitApp", "DisableAds", "IapBuy", "IapRestore", "ShowBanner",
                          "ShowIncentivizedAd", "InstallApk", "Awake", "Start", "OnApplicationFocus",
                          "OnApplicationQuit", "Setup", "ShowSplash", "SyncNetIapProducts", "CallAndroid"};
  // Asks every component on the app's object, not just the app, because a method callable by name
  // on a neighbour would be just as reachable.
  for (const char* m : others)
    for (const auto& c : app->gameObject()->components()) EXPECT_FALSE(c->CallMethod(m)) << c->TypeName() << "." << m;
}

TEST_F(PlatformCallsTest, NativeAnswersRaiseTheirEvents) {
  std::vector<std::string> seen;
  // Two of the events pass on the text of the answer and two carry none, so the handlers differ in
  // their parameters.
  app->onLoginSucceed.Add([&](const std::string& m) { seen.push_back("login " + m); });
  app->onADWasClicked.Add([&] { seen.push_back("click"); });
  app->onWithdrawFailed.Add([&](const std::string& m) { seen.push_back("withdraw " + m); });
  app->onRequestAppTrackingTransparencyAuthorization.Add([&] { seen.push_back("att"); });
  bridge->Answer({"callback_loginSucceed", std::string("hi")});
  bridge->Answer({"callback_didClickAdWithTag"});
  bridge->Answer({"callback_withdrawFailed", std::string("no")});
  bridge->Answer({"callback_request_att"});
  EXPECT_TRUE(seen.empty()) << "answers arrive on a later frame";
  // The queued answers are delivered while the engine steps, and in the order in which they were
  // given.
  Step(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"login hi", "click", "withdraw no", "att"}));
}

TEST_F(PlatformCallsTest, LoginSetsUpCrossPromotionOnce) {
  bridge->SetResult("GetDeviceInformation", R"({"model": "first"})");
  std::vector<std::string> results;
  app->Login([&](bool ok, const std::string& m) { results.push_back((ok ? "ok " : "failed ") + m); });
  // Changed between the two logins so that the stored device info tells which login set up the
  // promotion. Finding "first" shows that the second login did not set it up again.
  bridge->SetResult("GetDeviceInformation", R"({"model": "second"})");
  // Passes no callback, and the one from the first login still gets the result below.
  app->Login();
  EXPECT_EQ(bridge->CountCalls("Login"), 2u);
  MoreGameManager* promotion = MoreGameManager::Instance();
  EXPECT_EQ(promotion->gameObject(), app->gameObject());
  EXPECT_TRUE(promotion->isSetup());
  EXPECT_EQ(promotion->deviceInfo()["model"], "first");

  bridge->Answer({"callback_loginFailed", std::string("nope")});
  // Comes after the failure has used up the callback, so it adds no second result.
  bridge->Answer({"callback_loginSucceed", std::string("late")});
  Step(2);
  EXPECT_EQ(results, std::vector<std::string>{"failed nope"}) << "one result, then the callback is cleared";
}

TEST_F(PlatformCallsTest, AppIconIsAskedForAndLoadedOnce) {
  const auto file = engine::Platform::PersistentDataPath() / "appicon.png";
  // With no file yet, the getter returns null and asks the native side to write the icon to this
  // path. A later call picks the file up.
  EXPECT_EQ(app->appIcon(), nullptr);
  ASSERT_EQ(bridge->CallsTo("SaveAppIcon2Png").size(), 1u);
  EXPECT_EQ(bridge->CallsTo("SaveAppIcon2Png")[0].args, BridgeArgs{file.string()});

  // The temporary stream closes at the end of this statement, so all 10 bytes, 0x89 and the nine
  // characters after it, are on disk before the next read.
  std::ofstream(file, std::ios::binary) << "\x89PNG-bytes";
  auto icon = app->appIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->png.size(), 10u);
  // With the file gone, getting the same icon again proves that it is kept in memory and that
  // native code is not asked twice.
  std::filesystem::remove(file);
  EXPECT_EQ(app->appIcon(), icon);
  EXPECT_EQ(bridge->CountCalls("SaveAppIcon2Png"), 1u);
}

}  // namespace
