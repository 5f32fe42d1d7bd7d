/*
 * Drives the phone's application object with scripted native answers and checks when advert
 * callbacks run, with which result, and which native calls are made. A rewarded request is settled
 * by its close answer, either at once or after a wait for a late reward; an interstitial completes
 * at its close, or inside the call if none is available. Answers are scripted before the request
 * that sets them off, and frames must then be stepped for them to arrive. The last test covers the
 * two switches that withhold adverts.
 */
#include "data/Archive.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;
using engine::ScriptedAnswer;

class AdvertBridgeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app = MakeAndroidApp();
  }
  VoskApplicationImp* app = nullptr;
};

constexpr const char* kShow = "callback_didShowAdWithTag";
constexpr const char* kHide = "callback_didHideAdWithTag";
constexpr const char* kReward = "callback_didCompleteAdWithTag";
constexpr const char* kFail = "callback_didFailToCompleteAdWithTag";

// The answer orders a rewarded advert can see, each with when its callback
// must run (unscaled seconds after the request) and with what.
TEST_F(AdvertBridgeTest, RewardedAdvertAnswerSequences) {
  struct Case {
    const char* name;
    std::vector<ScriptedAnswer> answers;  // delays from the request
    float wait;                           // the reward wait; < 0 for the default
    float timeScale;
    bool earlierReward;  // the advert before this one was rewarded
    float doneAt;
    bool rewarded;
  };
  // The default reward wait is 2 s from the close, so a close at 0.5 s without a reward completes
  // at 2.5 s. A reward at 1.5 s ends the wait early; one at 3.5 s is too late to count. When the
  // reward or a failure came first, the close itself completes the advert, at 0.6 s or 0.5 s.
  const Case cases[] = {
      {"reward then close", {{kShow, {}, 0.1f}, {kReward, {}, 0.5f}, {kHide, {}, 0.6f}}, -1, 1, false, 0.6f, true},
      {"close then reward 1 s later", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}, {kReward, {}, 1.5f}}, -1, 1, false, 1.5f,
       true},
      {"close then reward 3 s later", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}, {kReward, {}, 3.5f}}, -1, 1, false, 2.5f,
       false},
      {"close only", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}}, -1, 1, false, 2.5f, false},
      {"failure then close", {{kShow, {}, 0.1f}, {kFail, {}, 0.4f}, {kHide, {}, 0.5f}}, -1, 1, false, 0.5f, false},
      {"close only while the game clock stands still", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}}, -1, 0, false, 2.5f,
       false},
      {"reward while the game clock stands still", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}, {kReward, {}, 1.f}}, -1, 0,
       false, 1.f, true},
      {"close without a show answer after a rewarded advert", {{kHide, {}, 0.5f}}, -1, 1, true, 2.5f, false},
      {"no wait: close completes at once", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}, {kReward, {}, 0.8f}}, 0, 1, false,
       0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Time::SetTimeScale(c.timeScale);
    // Plants the flag an earlier advert leaves behind; the new request must not take it for its
    // own reward, even when no show answer comes.
    app->SetHasGettedADRewards(c.earlierReward);
    bridge->AnswerOn("ShowIncentivizedAdForTag", c.answers);
    const double start = engine::Time::unscaledTimeAsDouble();
    std::vector<std::pair<double, bool>> results;
    auto done = [&](bool rewarded) { results.emplace_back(engine::Time::unscaledTimeAsDouble() - start, rewarded); };
    if (c.wait < 0) app->ShowIncentivizedAd(done);
    else app->ShowIncentivizedAd(done, c.wait);
    // 4.5 s in all, past the latest answer at 3.5 s, so a second completion would show in the
    // count below.
    Step(90, 0.05f);
    ASSERT_EQ(engine::NativeAnswers::pending(), 0u);
    ASSERT_EQ(results.size(), 1u);
    // Answers and the wait take effect on frame steps, so the tolerance spans two frames of 0.05
    // s.
    EXPECT_NEAR(results[0].first, c.doneAt, 0.11);
    EXPECT_EQ(results[0].second, c.rewarded);
    EXPECT_FALSE(app->isWaitingForReward());
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.f);
  }
  EXPECT_EQ(bridge->CountCalls("ShowIncentivizedAdForTag"), std::size(cases));
  EXPECT_EQ(bridge->CallsTo("ShowIncentivizedAdForTag")[0].args, engine::BridgeArgs{"Incentivized"});
  EXPECT_EQ(bridge->CountCalls("IsIncentivizedAdAvailableForTag"), 0u) << "the show makes no availability test";
}

TEST_F(AdvertBridgeTest, SecondRewardedRequestReplacesTheFirst) {
  std::vector<std::string> ran;
  app->ShowIncentivizedAdForTag("first", [&](bool r) { ran.push_back(r ? "first true" : "first false"); });
  // No answers are scripted yet, so the first request is still open when the second arrives.
  Step(3);
  bridge->AnswerOn("ShowIncentivizedAdForTag", {{kShow, {}, 0.1f}, {kReward, {}, 0.2f}, {kHide, {}, 0.3f}});
  app->ShowIncentivizedAdForTag("second", [&](bool r) { ran.push_back(r ? "second true" : "second false"); });
  Step(100, 0.05f);
  // The replaced callback is dropped altogether: it is not even told false.
  EXPECT_EQ(ran, std::vector<std::string>{"second true"});
  // Answers with no advert under way change the flag only.
  bridge->Answer({kFail});
  Step(2);
  EXPECT_EQ(ran.size(), 1u);
  EXPECT_FALSE(app->HasGettedADRewards());
}

TEST_F(AdvertBridgeTest, InterstitialCompletesOnceAtOnceOrAfterItsClose) {
  int completed = 0;
  // Not available: the callback runs inside the call and nothing is shown.
  app->ShowInterstitialAd([&] { ++completed; });
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(bridge->CountCalls("ShowInterstitialAdForTag"), 0u);

  bridge->SetResult("IsInterstitialAdAvailableForTag", true);
  bridge->AnswerOn("ShowInterstitialAdForTag", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}});
  // Starts at -1, so the 0 expected later proves that the handler ran and that the sound was
  // already muted by then.
  float volumeDuringShow = -1;
  app->onDidShowAd.Add([&] { volumeDuringShow = engine::AudioListener::volume(); });
  app->ShowInterstitialAdForTag("end", [&] { ++completed; });
  Step(5, 0.05f);
  // At 0.25 s the show answer has come but the close at 0.5 s has not, so the count is still that
  // of the first call.
  EXPECT_EQ(completed, 1);
  Step(20, 0.05f);
  EXPECT_EQ(completed, 2);
  EXPECT_FLOAT_EQ(volumeDuringShow, 0.f);
  EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.f);
  EXPECT_EQ(bridge->CallsTo("ShowInterstitialAdForTag")[0].args, engine::BridgeArgs{"end"});
  // A later close runs nothing again.
  bridge->Answer({kHide});
  Step(2);
  EXPECT_EQ(completed, 2);
}

TEST_F(AdvertBridgeTest, GatesOfTheRemoteSwitchAndTheStoredSwitch) {
  // The native layer says yes to all three, so a false below is the application's own decision.
  for (const char* m : {"IsInterstitialAdAvailableForTag", "IsIncentivizedAdAvailableForTag", "IsNativeAdReady"})
    bridge->SetResult(m, true);

  app->ShowBanner(true);
  ASSERT_EQ(bridge->CallsTo("ShowBanner").size(), 1u);
  EXPECT_EQ(bridge->CallsTo("ShowBanner")[0].args, (engine::BridgeArgs{true, "Banner"}));

  // Stored switch: banners, interstitials and native adverts go; rewarded stays with the native layer.
  app->DisableAds();
  EXPECT_TRUE(app->AdsDisable());
  // Disabling hides the banner already requested; the ShowBanner after it stops short of the
  // bridge, so that count stays at 1.
  EXPECT_EQ(bridge->CountCalls("HideBanner"), 1u);
  app->ShowBanner(false);
  EXPECT_EQ(bridge->CountCalls("ShowBanner"), 1u);
  EXPECT_FALSE(app->IsInterstitialAdAvailable());
  EXPECT_FALSE(app->IsNativeAdReady());
  EXPECT_TRUE(app->IsIncentivizedAdAvailable());
  EXPECT_EQ(bridge->CountCalls("IsIncentivizedAdAvailableForTag"), 1u);
  // The default of -1 tells a stored 1 from a missing entry.
  EXPECT_EQ(Archive::GetInt("AdsDisable", -1), 1);

  // Remote switch off: every availability test is false without asking.
  Archive::SetBool("AdsDisable", false);
  app->SetCanAdsByRemote(false);
  // Cleared so that the empty call list below shows the remote switch deciding without the bridge.
  bridge->ClearCalls();
  EXPECT_FALSE(app->IsIncentivizedAdAvailable());
  EXPECT_FALSE(app->IsInterstitialAdAvailable());
  EXPECT_FALSE(app->IsNativeAdReady());
  app->ShowBanner(false);
  EXPECT_TRUE(bridge->calls().empty());
  // Never refused.
  app->ShowNativeAd();
  app->HideNativeAd();
  app->SetBannerVisible(false);
  EXPECT_EQ(bridge->Methods(), (std::vector<std::string>{"ShowNativeAd", "HideNativeAd", "SetBannerVisible"}));
  EXPECT_EQ(bridge->CallsTo("ShowNativeAd")[0].args, (engine::BridgeArgs{"NativeAd", int32_t(0)}));
}

}  // namespace
