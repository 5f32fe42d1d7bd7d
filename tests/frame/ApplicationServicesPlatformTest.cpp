// The game services on the real application object: the phone's
// implementation over the scripted native layer, and the game's own
// application object as a build makes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/ApplicationServicesPlatform.h"
#include "data/Archive.h"
#include "data/GameManager.h"
#include "engine/prefs/Prefs.h"
#include "frame/GameApplication.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;
using engine::BridgeArgs;
using Tag = GameManager::eAdsTag;

constexpr const char* kShow = "callback_didShowAdWithTag";
constexpr const char* kHide = "callback_didHideAdWithTag";
constexpr const char* kReward = "callback_didCompleteAdWithTag";
constexpr const char* kClick = "callback_didClickAdWithTag";

// Runs the game services over the phone's implementation. GameManager calls pass through
// ApplicationServicesPlatform to the application object and on to the scripted bridge, where the
// tests read them back as recorded calls; native answers travel the other way and end in a
// callback or an analytics event.
class PhoneServicesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app = MakeAndroidApp();
    // Set before Init, because Init already sends zq_init_info, whose common parameters include
    // the tag.
    bridge->SetResult("GetTag", "Default");
    GameManager::Init(std::make_shared<ApplicationServicesPlatform>(app));
  }
  // The events sent to the native layer: name and parameter text.
  std::vector<BridgeArgs> Events() const { return ArgsOf("AnalyticsCustom"); }
  std::vector<BridgeArgs> ArgsOf(const char* method) const {
    std::vector<BridgeArgs> out;
    for (const auto& call : bridge->CallsTo(method)) out.push_back(call.args);
    return out;
  }
  // The parameters that follow an event's own, names and values in turn with #%# between them. The
  // test value is read at each call, but both levels are fixed at 1, so a test that advances the
  // player needs another text.
  std::string Common() const { return "ABT#%#" + ABTestManager::abtValue() + "#%#AppTag#%#Default#%#play_lev#%#1#%#play_max_lev#%#1"; }

  VoskApplicationImp* app = nullptr;
};

TEST_F(PhoneServicesTest, EventsReachTheNativeLayerWithTheirOwnParametersThenTheCommonOnes) {
  ASSERT_EQ(GameManager::difference()->key, "default");
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0], (BridgeArgs{"zq_init_info", Common()}));

  // Drops the event sent by Init, so the indexes below start at the first tracked one.
  bridge->ClearCalls();
  GameManager::TrackGetChapterChestBox("chest_1", true);
  GameManager::TrackGetChapterChestBox("chest_2", false);
  // The balance was 200 before this, so the event reports coin_left as 250, the amount after the
  // grant.
  GameManager::AddCoin(50, "coin_getfree");
  const auto events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (BridgeArgs{"zq_get_chapterbox", "id#%#chest_1#%#ad#%#True#%#" + Common()}));
  EXPECT_EQ(events[1], (BridgeArgs{"zq_get_chapterbox", "id#%#chest_2#%#ad#%#False#%#" + Common()}));
  EXPECT_EQ(events[2], (BridgeArgs{"zq_get_coins",
                                   "coin_type#%#coin#%#method#%#coin_getfree#%#coin_num#%#50#%#coin_left#%#250#%#" +
                                       Common()}));
}

TEST_F(PhoneServicesTest, RewardedAdvertGrantsOnceAfterTheNativeAnswers) {
  bridge->SetResult("IsIncentivizedAdAvailableForTag", true);
  bridge->ClearCalls();
  std::vector<std::string> results;
  // The native layer never answers the first advert (no close answer).
  GameManager::PlayRewardsVideoAds(Tag::reward_home_player_getfree,
                                   [&](bool r) { results.push_back(r ? "first paid" : "first not paid"); });
  // In these 5 s no close comes, so the wait for a late reward never begins and the callback stays
  // silent instead of reporting failure.
  Step(10, 0.5f);
  EXPECT_TRUE(results.empty());
  // The next request is shown and answered; it alone pays, once.
  bridge->AnswerOn("ShowIncentivizedAdForTag", {{kShow, {}, 0.1f}, {kReward, {}, 0.5f}, {kHide, {}, 0.6f}});
  GameManager::PlayRewardsVideoAds(Tag::reward_home_player_recover_stamina,
                                   [&](bool r) { results.push_back(r ? "second paid" : "second not paid"); });
  EXPECT_EQ(bridge->CountCalls("ShowIncentivizedAdForTag"), 2u);
  // 1.5 s takes in the close at 0.6 s, which follows the reward and completes the advert.
  Step(30, 0.05f);
  EXPECT_EQ(results, std::vector<std::string>{"second paid"});
  // Answers with no advert under way reach no callback.
  bridge->Answer({kReward, "Incentivized"});
  bridge->Answer({kHide, "Incentivized"});
  // 3 s gives a delayed second payment time to appear.
  Step(60, 0.05f);
  EXPECT_EQ(results, std::vector<std::string>{"second paid"});
  const auto events = Events();
  // Both requests log a button click and a show; only the answered one adds an end event with its
  // result.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0][0], "zq_ad_button_click");
  EXPECT_EQ(events[1][0], "zq_ad_show");
  EXPECT_EQ(events[2][0], "zq_ad_button_click");
  EXPECT_EQ(events[3][0], "zq_ad_show");
  EXPECT_EQ(events[4], (BridgeArgs{"zq_ad_show_end", "ad_position#%#reward_home_player_recover_stamina#%#result#%#"
                                                     "success#%#" + Common()}));

  // The native layer's click report names the last placement shown.
  bridge->ClearCalls();
  // The answer names only the kind of advert, so the placement in the event has to be remembered
  // from the last request.
  bridge->Answer({kClick, "Incentivized"});
  Step(2);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0], (BridgeArgs{"zq_ad_click", "ad_position#%#reward_home_player_recover_stamina#%#" + Common()}));
}

TEST_F(PhoneServicesTest, InterstitialAndBannerGoThroughTheBridge) {
  bridge->SetResult("IsInterstitialAdAvailableForTag", true);
  bridge->AnswerOn("ShowInterstitialAdForTag", {{kShow, {}, 0.1f}, {kHide, {}, 0.5f}});
  Step(31, 1.f);
  int went = 0;
  GameManager::PlayInterstitialAd(Tag::inter_end_failed, [&] { ++went; });
  // An advert is available, so the callback waits for the close at 0.5 s instead of running inside
  // the call.
  EXPECT_EQ(went, 0);
  Step(20, 0.05f);
  EXPECT_EQ(went, 1);
  // The bridge receives the general tag, not the placement inter_end_failed.
  EXPECT_EQ(ArgsOf("ShowInterstitialAdForTag"), std::vector<BridgeArgs>{BridgeArgs{"Interstitial"}});

  GameManager::ShowBanner();
  EXPECT_EQ(ArgsOf("ShowBanner"), std::vector<BridgeArgs>{(BridgeArgs{false, "Banner"})});
  GameManager::SetAdRemoved(true);
  EXPECT_EQ(bridge->CountCalls("HideBanner"), 1u);
}

TEST_F(PhoneServicesTest, ArrivalOfTheRemoteConfigurationRebuildsAdvertControl) {
  const auto& info = GameManager::AdsCIs[Tag::reward_31_getall];
  // 4 is a marker that differs from the 99999 expected after the rebuild. The entry is then looked
  // up again by its tag, so the check does not rely on info still referring to the current one.
  info.SetDayRemainTimes(4);
  app->onGetRemoteParamsCompleted.Raise();
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_31_getall].dayRemainTimes(), 99999);
}

// The game's application object starts the game services in its start-up.
class StartUpServicesTest : public AppTest {};

TEST_F(StartUpServicesTest, ApplicationStartUpStartsTheGameServices) {
  // Stored before the first Instance(), which starts the services and picks the configuration by
  // this tag in lower case: Kavrok gives the key kavrok.
  engine::Prefs::SetString("app_tag", "Kavrok");
  GameApplication* app = GameApplication::Instance();
  ASSERT_TRUE(GameManager::initialized());
  ASSERT_NE(GameManager::difference(), nullptr);
  EXPECT_EQ(GameManager::difference()->key, "kavrok");
  EXPECT_EQ(GameManager::config(), GameManager::difference()->main);
  ASSERT_NE(GameManager::attributeSet(), nullptr);
  // The list holds the game's own attribute set and nothing else, so a second registration during
  // start-up would fail here.
  EXPECT_EQ(AttributeNotifier::attributeSets(), std::vector<AttributeSet*>{GameManager::attributeSet()});
  EXPECT_EQ(GameManager::AdsCIs.size(), 17u);
  GameManager::AdsCIs[Tag::banner_game].SetDayRemainTimes(1);
  // Start-up must also have connected this event to the rebuild, which turns the marker 1 into
  // 99999.
  app->onGetRemoteParamsCompleted.Raise();
  EXPECT_EQ(GameManager::AdsCIs[Tag::banner_game].dayRemainTimes(), 99999);
}

}  // namespace
