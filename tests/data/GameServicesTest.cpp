/*
 * Drives the static GameManager through its start-up, day clock, coin wallet, advert control and
 * analytics, with a scripted application object standing in for the device. A test sets remote
 * values, level progress and the clock, makes a call, then reads what the platform received and
 * what was stored. Adverts do not close by themselves: their callbacks are kept, and the test runs
 * them to end an advert at a chosen moment. GameManager, AttributeNotifier and ABTestManager hold
 * global state, so the fixture resets them before and after each test. Remote values set after
 * Init reach advert control when the remote handlers run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Archive.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "engine/time/Time.h"
#include "base/ABTestManager.h"
#include "tests/data/ServicesPlatformStub.h"
#include "tests/support/EngineTest.h"

namespace {

using Tag = GameManager::eAdsTag;

// The application object as the game services see it, scripted by the test.
class FakePlatform : public ServicesPlatformStub {
 public:
  // Both kinds of advert start out available, so a refusal in a test comes from the rules of
  // GameManager unless the test clears a flag itself.
  FakePlatform() {
    rewardedAvailable = true;
    interstitialAvailable = true;
  }
  // One analytics call as received. An event sent with a token has empty params, and one sent with
  // parameters has an empty token.
  struct Sent {
    std::string name;
    TrackParams params;
    std::string token;
  };

  // Close callbacks in the order the adverts were shown, so rewardedShown[1] ends the second one.
  // They stay in the list after being run, which lets a test answer the same advert twice or
  // answer an old one late.
  std::vector<std::function<void(bool)>> rewardedShown;
  std::vector<std::function<void()>> interstitialShown;
  std::vector<Sent> sent;
  std::vector<std::function<void()>> remoteHandlers, clickHandlers;
  // Not owned. A test points it at a local vector that must outlive the calls made while it is
  // set.
  std::vector<std::string>* journal = nullptr;  // shared order of calls, when set

  void ShowIncentivizedAd(std::function<void(bool)> completed) override { rewardedShown.push_back(std::move(completed)); }
  void ShowInterstitialAd(std::function<void()> completed) override { interstitialShown.push_back(std::move(completed)); }
  void AnalyticsCustom(const std::string& name, const TrackParams& params) override {
    sent.push_back({name, params, ""});
    if (journal) journal->push_back("event " + name);
  }
  void AnalyticsCustomWithEventToken(const std::string& name, const std::string& token) override {
    sent.push_back({name, {}, token});
  }
  void SubscribeRemoteParamsCompleted(std::function<void()> h) override { remoteHandlers.push_back(std::move(h)); }
  void SubscribeAdWasClicked(std::function<void()> h) override { clickHandlers.push_back(std::move(h)); }

  // Runs the subscribed handlers as a finished fetch would. Set remoteInts and remoteBools first,
  // because advert control takes its values from them during this call.
  void RemoteArrives() {
    for (auto& h : remoteHandlers) h();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.name);
    return out;
  }
  // "key=value" of every parameter, in order.
  static std::vector<std::string> Flat(const TrackParams& p) {
    std::vector<std::string> out;
    for (const auto& [k, v] : p) out.push_back(k + "=" + v.ToString());
    return out;
  }
};

// Fixture that gives each test a fresh platform and an empty toast list on top of the engine
// set-up. Init is left to the test, so that a test can script the platform first or call
// GameManager::Init itself.
class GameServicesTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Clears what an earlier test may have left in the statics. Without it GameManager::Init would
    // find itself already initialised and change nothing.
    Forget();
    platform = std::make_shared<FakePlatform>();
    tips = std::make_shared<std::vector<std::string>>();
  }
  void TearDown() override {
    // The statics are dropped before the engine base is torn down, in the reverse order of SetUp.
    Forget();
    EngineTest::TearDown();
  }
  static void Forget() {
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    ABTestManager::ResetForTests();
  }

  // Starts the services on the fake platform and records toasts in tips. Each toast is also
  // checked for the height and duration expected here, so a test that triggers one verifies these
  // as well.
  void Init() {
    GameManager::Init(platform);
    // The hook is stored in a static and captures its own shared pointer rather than the fixture,
    // so the list stays alive as long as the hook does.
    auto t = tips;
    GameManager::showTips = [t](const std::string& text, float height, float seconds) {
      EXPECT_EQ(height, 500.f);
      EXPECT_EQ(seconds, 2.f);
      t->push_back(text);
    };
    // Drops the zq_init_info event that start-up sends, so tests can count and index events from
    // zero.
    platform->sent.clear();
  }
  // Seconds of unscaled time, as engine frames.
  void Wait(int seconds) { Step(seconds, 1.f); }
  // Builds the remote key of one advert setting from the drawn group, the tag name and a suffix
  // such as "_maxTimes". The group is part of the key, so build it after Init and not across a
  // reset.
  std::string Key(Tag tag, const std::string& suffix) {
    return ABTestManager::abtValue() + "_" + std::string(EnumName(tag)) + suffix;
  }
  static std::string Text(const std::string& key) { return StringTemplate::Tem(key)->text; }

  std::shared_ptr<FakePlatform> platform;
  std::shared_ptr<std::vector<std::string>> tips;
};

// --- start-up ---------------------------------------------------------------------

TEST_F(GameServicesTest, InitPicksTheChannelRowByLowerCaseTagElseTheFirstRow) {
  struct Case {
    std::string tag, row;
  };
  // "KAVROK" finds the row "kavrok", which shows the lower-casing. An unknown tag and an empty one
  // both fall back to the row "default".
  for (const Case& c : std::vector<Case>{{"Default", "default"}, {"KAVROK", "kavrok"}, {"nosuch", "default"},
                                         {"", "default"}}) {
    // A second Init is ignored, so each case has to reset the statics before it can choose a row
    // again.
    Forget();
    platform = std::make_shared<FakePlatform>();
    platform->tag = c.tag;
    GameManager::Init(platform);
    ASSERT_NE(GameManager::difference(), nullptr) << c.tag;
    EXPECT_EQ(GameManager::difference()->key, c.row) << c.tag;
    EXPECT_EQ(GameManager::config(), GameManager::difference()->main);
    EXPECT_EQ(GameManager::config()->key, "main_default");
  }
}

// Checks the result of a single start-up step by step, calling GameManager::Init directly because
// the fixture's Init would clear the event that is checked here.
TEST_F(GameServicesTest, InitBuildsTheGameSetAndAdvertControlThenSendsInitInfoLast) {
  GameManager::Init(platform);
  AttributeSet* game = GameManager::attributeSet();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->name(), "game");
  // At this point the game set is the only one registered with the notifier.
  EXPECT_EQ(AttributeNotifier::attributeSets(), std::vector<AttributeSet*>{game});
  for (AttributeType t : {AttributeType::reborn_times, AttributeType::factor_get_coin, AttributeType::factor_get_exp,
                          AttributeType::factor_get_hp}) {
    ASSERT_NE((*game)[t], nullptr) << EnumName(t);
    EXPECT_FLOAT_EQ((*game)[t]->value(), 1.f);
  }
  // A group of the five is drawn and stored before anything reads it.
  EXPECT_GE(ABTestManager::Get(), 0);
  // Groups run from 0 to 4.
  EXPECT_LT(ABTestManager::Get(), 5);
  EXPECT_EQ(GameManager::AdsCIs.size(), 17u);
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_talent_reset].name, ABTestManager::abtValue() + "_reward_talent_reset");
  EXPECT_EQ(platform->remoteHandlers.size(), 1u);
  EXPECT_EQ(platform->clickHandlers.size(), 1u);

  // Exactly one event has been sent, and its play_lev and play_max_lev are 1 because no progress
  // source is set yet.
  ASSERT_EQ(platform->sent.size(), 1u);
  EXPECT_EQ(platform->sent[0].name, "zq_init_info");
  EXPECT_EQ(FakePlatform::Flat(platform->sent[0].params),
            (std::vector<std::string>{"ABT=" + ABTestManager::abtValue(), "AppTag=Default", "play_lev=1",
                                      "play_max_lev=1"}));

  // A global modifier reaches the game set; a second Init changes nothing.
  auto revive = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_reborn_plus"), 1.f);
  // The unit adds 1 to the starting value 1 of reborn_times, hence the 2 expected next.
  AttributeNotifier::AddAttributeUnit(revive);
  EXPECT_EQ((*game)[AttributeType::reborn_times]->valueInt(), 2);
  // The new platform is ignored: the set keeps its address and the first platform receives no
  // second init event.
  GameManager::Init(std::make_shared<FakePlatform>());
  EXPECT_EQ(GameManager::attributeSet(), game);
  EXPECT_EQ(platform->sent.size(), 1u);
  AttributeNotifier::RemoveAttributeUnit(revive);
}

TEST_F(GameServicesTest, EveryArrivalOfTheRemoteConfigurationRebuildsAdvertControl) {
  Init();
  // Used for the defaults only. After the rebuild the entries are looked up again instead of
  // relying on this reference.
  const auto& info = GameManager::AdsCIs[Tag::reward_31_random];
  EXPECT_TRUE(info.open);
  EXPECT_EQ(info.maxTimes, 99999);
  EXPECT_EQ(info.cdSeconds, 30);
  EXPECT_EQ(info.openLevel, 1);
  EXPECT_EQ(info.dayRemainTimes(), 99999);

  // Three different settings on three different tags. They have no effect until RemoteArrives
  // rebuilds the entries.
  platform->remoteInts[Key(Tag::reward_31_random, "_maxTimes")] = 2;
  platform->remoteInts[Key(Tag::inter_end_success, "_cdSeconds")] = 5;
  platform->remoteBools[Key(Tag::banner_game, "_open")] = false;
  platform->RemoteArrives();
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_31_random].maxTimes, 2);
  // The remaining count follows the new maximum: it read 99999 before and reads 2 after the
  // rebuild.
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_31_random].dayRemainTimes(), 2);
  EXPECT_EQ(GameManager::AdsCIs[Tag::inter_end_success].cdSeconds, 5);
  EXPECT_FALSE(GameManager::AdsCIs[Tag::banner_game].open);
  // A tag without a remote value keeps its default through the rebuild.
  EXPECT_TRUE(GameManager::AdsCIs[Tag::reward_31_getall].open);
}

// --- day clock ----------------------------------------------------------------------

TEST_F(GameServicesTest, DayClockCountsLocalDaysAndSecondsFromYearOne) {
  // The first day of year one is day 0, not day 1.
  clock->Set({1, 1, 1, 0, 0, 0, 0, 1});
  EXPECT_EQ(GameManager::nowDays(), 0);
  EXPECT_EQ(GameManager::nowSeconds(), 0);
  clock->Set({2000, 1, 1, 0, 0, 0, 0, 6});
  // 1999 full years give 1999 × 365 = 729635 days, plus 484 leap days (499 − 19 + 4), which makes
  // 730119.
  EXPECT_EQ(GameManager::nowDays(), 730119);
  // The cast comes before the multiplication because the product, about 63 billion, does not fit
  // in 32 bits.
  EXPECT_EQ(GameManager::nowSeconds(), int64_t(730119) * 86400);
  EXPECT_EQ(GameManager::nextDay00Seconds(), int64_t(730120) * 86400);

  // One second before midnight at a month's end, with 999 ms on the clock. The milliseconds must
  // not count, or the one-second step below would not raise nowSeconds by exactly 1.
  clock->Set({2026, 3, 31, 23, 59, 59, 999, 2});
  const int day = GameManager::nowDays();
  const int64_t before = GameManager::nowSeconds();
  clock->AdvanceSeconds(1);
  EXPECT_EQ(GameManager::nowDays(), day + 1);
  EXPECT_EQ(GameManager::nowSeconds(), before + 1);
  // A remainder of 0 means local midnight has just been reached.
  EXPECT_EQ(GameManager::nowSeconds() % 86400, 0);
  // Day-bound keys follow the local clock.
  GameManager::SetRateInGameTimesToday(2);
  // The key carries the day number reached after midnight, day + 1, not the one read before the
  // clock moved.
  EXPECT_EQ(Archive::GetInt("RateInGameTimesToday_" + std::to_string(day + 1)), 2);
  clock->AdvanceSeconds(86400);
  // Another day later the key has a new number and nothing stored under it, so the count reads 0
  // without any explicit reset.
  EXPECT_EQ(GameManager::rateInGameTimesToday(), 0);
}

// --- coin wallet -----------------------------------------------------------------------

TEST_F(GameServicesTest, AddCoinStoresRaisesThenReportsWithTheCommonParametersLast) {
  platform->tag = "Default";
  Init();
  // Supplies the levels 2 and 5 that appear as play_lev and play_max_lev in the event below.
  GameManager::SetProgressSource([] {
    GameManager::GameProgress p;
    p.selectedLevelNumber = 2;
    p.maxLevelNumber = 5;
    return p;
  });
  std::vector<std::string> journal;
  // The balance listener and the platform write to the same list, so their relative order can be
  // compared.
  platform->journal = &journal;
  GameManager::onCoinChanged.Add([&](int balance) { journal.push_back("coins " + std::to_string(balance)); });

  EXPECT_EQ(GameManager::coin(), 200);  // the initial coins, nothing stored
  GameManager::AddCoin(50, "coin_getfree");
  // The default of -1 could not be mistaken for a stored balance here. The read goes past
  // GameManager to prove the value was written.
  EXPECT_EQ(Archive::GetInt("coin", -1), 250);
  // Listeners hear the new balance before the event goes out.
  EXPECT_EQ(journal, (std::vector<std::string>{"coins 250", "event zq_get_coins"}));
  ASSERT_EQ(platform->sent.size(), 1u);
  EXPECT_EQ(FakePlatform::Flat(platform->sent[0].params),
            (std::vector<std::string>{"coin_type=coin", "method=coin_getfree", "coin_num=50", "coin_left=250",
                                      "ABT=" + ABTestManager::abtValue(), "AppTag=Default", "play_lev=2",
                                      "play_max_lev=5"}));

  // A cost above the balance is refused: nothing stored, raised or sent.
  journal.clear();
  // 300 is more than the 250 held, so the whole cost is refused rather than taking the balance to
  // zero.
  EXPECT_FALSE(GameManager::ReduceCoin(300, "hero_upgrade"));
  EXPECT_EQ(GameManager::coin(), 250);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(logs->Count("coins: a cost of 300"), 1u);
  // A cost equal to the balance is allowed and leaves exactly 0.
  EXPECT_TRUE(GameManager::ReduceCoin(250, "hero_upgrade"));
  EXPECT_EQ(GameManager::coin(), 0);
  EXPECT_EQ(platform->sent.back().name, "zq_cost_coins");
  EXPECT_EQ(platform->sent.back().params.Find("coin_left")->ToString(), "0");
}

// Each case sets a balance, applies one call and checks the result, the return value of a cost and
// whether an event was sent.
TEST_F(GameServicesTest, CoinArithmeticSaturatesAtTheIntRange) {
  Init();
  struct Case {
    int start;
    bool add;
    int count;
    int expected;
    bool sent = true;  // false: a refused cost sends nothing
  };
  // Sums are clamped: INT_MAX − 10 plus 100 stays at INT_MAX, and −10 plus INT_MIN stays at
  // INT_MIN. AddCoin takes negative counts, so 100 plus −30 gives 70. ReduceCoin refuses negative
  // costs, so taking −30 from 100 leaves 100 instead of raising it to 130. From INT_MIN + 5 a cost
  // of 100 exceeds the balance and is refused before any subtraction.
  const std::vector<Case> cases = {
      {INT_MAX - 10, true, 100, INT_MAX},   {INT_MAX, true, INT_MAX, INT_MAX},
      {INT_MIN + 5, false, 100, INT_MIN + 5, false},   {0, false, INT_MIN, 0, false},
      {-10, true, INT_MIN, INT_MIN},        {100, true, -30, 70},
      {INT_MAX, false, INT_MAX, 0},         {100, false, -30, 100, false},
  };
  for (const Case& c : cases) {
    GameManager::SetCoin(c.start);
    // Cleared after SetCoin, so the count below covers just the call under test.
    platform->sent.clear();
    if (c.add) GameManager::AddCoin(c.count, "cheating");
    else EXPECT_EQ(GameManager::ReduceCoin(c.count, "hero_upgrade"), c.sent);
    EXPECT_EQ(GameManager::coin(), c.expected) << c.start << (c.add ? " + " : " - ") << c.count;
    ASSERT_EQ(platform->sent.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(platform->sent.back().params.Find("coin_left")->ToString(), std::to_string(c.expected));
    }
  }
}

TEST_F(GameServicesTest, CoinGetfreeMultipliesAsThirtyTwoBitFloats) {
  Init();
  // The expected numbers below are multiples of this configured base, so stop here if it is not
  // 100.
  ASSERT_EQ(GameManager::config()->constant->coinGetfree, 100);
  EXPECT_EQ(GameManager::coinGetfree(), 100);  // first level, factor 1
  LevelTemplate level;
  // The source hands out a pointer to the local level, so changing the factor in the loop takes
  // effect on the next call without setting the source again.
  GameManager::SetProgressSource([&level] {
    GameManager::GameProgress p;
    p.maxLevel = &level;
    return p;
  });
  // 100 × 1.55f is 154.9999952 exactly, which rounds to 155 as a float (a
  // double product would truncate to 154).
  for (auto [factor, expected] : std::vector<std::pair<float, int>>{{1.55f, 155}, {0.999f, 99}, {3.f, 300}}) {
    // 0.999f gives about 99.9 and expects 99, so the product is truncated and not rounded to the
    // nearest integer.
    level.coinGetfreeFactor = factor;
    EXPECT_EQ(GameManager::coinGetfree(), expected) << factor;
  }
  // 100 × 1e30 is far beyond int. Converting such a float directly is undefined in C++, so the
  // result has to be clamped to INT_MAX first.
  level.coinGetfreeFactor = 1e30f;
  EXPECT_EQ(GameManager::coinGetfree(), INT_MAX);
}

TEST_F(GameServicesTest, StoredFlagsAndCountersReadTheirDefaultsAndWriteThrough) {
  Init();
  EXPECT_FALSE(GameManager::adRemoved());
  EXPECT_TRUE(GameManager::guideCollect());
  EXPECT_EQ(GameManager::magnetTimes(), 0);
  EXPECT_EQ(GameManager::guideChargeSkillTimes(), 0);
  EXPECT_EQ(GameManager::remainingRandomTimes(), 0);
  EXPECT_EQ(GameManager::rateInGameTimes(), 0);
  EXPECT_FALSE(GameManager::hasRateLike());
  EXPECT_EQ(GameManager::gameResultRewardMultiple(), 3);
  // Takes effect without RemoteArrives: this value is read from the platform when asked for,
  // unlike the advert settings.
  platform->remoteInts["gameResultRewardMultiple"] = 5;
  EXPECT_EQ(GameManager::gameResultRewardMultiple(), 5);

  GameManager::SetGuideCollect(false);
  GameManager::SetMagnetTimes(2);
  GameManager::SetGuideChargeSkillTimes(3);
  GameManager::SetRemainingRandomTimes(4);
  GameManager::SetRateInGameTimes(5);
  GameManager::SetHasRateLike(true);
  for (HomeCapacity tab : {HomeCapacity::battle, HomeCapacity::hero, HomeCapacity::talent})
    EXPECT_TRUE(GameManager::GetHomeCapacityNeedShowTips(tab));
  // Clears the hint for the talent tab alone; the hero tab still needs its own.
  GameManager::SetHomeCapacityNoNeedShowTips(HomeCapacity::talent);
  EXPECT_FALSE(GameManager::GetHomeCapacityNeedShowTips(HomeCapacity::talent));
  EXPECT_TRUE(GameManager::GetHomeCapacityNeedShowTips(HomeCapacity::hero));

  // Every value is on disk already: a reopened store reads them back.
  engine::Prefs::Close();
  engine::Prefs::Open(data->path());
  // The default of -1 separates a stored false, which is 0, from a key that was never written. The
  // flag for the talent tab below is read the same way.
  EXPECT_EQ(Archive::GetInt("guideCollect", -1), 0);
  EXPECT_EQ(Archive::GetInt("magnetTimes"), 2);
  EXPECT_EQ(Archive::GetInt("guideChargeSkillTimes"), 3);
  EXPECT_EQ(Archive::GetInt("remainingRandomTimes"), 4);
  EXPECT_EQ(Archive::GetInt("RateInGameTimes"), 5);
  EXPECT_EQ(Archive::GetInt("HasRateLike"), 1);
  EXPECT_EQ(Archive::GetInt("HomeCapacity_NeedShowTips_talent", -1), 0);
}

// --- advert control ---------------------------------------------------------------------

TEST_F(GameServicesTest, InterstitialCoolDownRefusesAtTwentySecondsAndShowsAtThirtyOne) {
  // Time starts at 0 here, and the cool-down of 30 s counts from 0 although no advert has been
  // shown yet.
  Init();
  int went = 0;
  auto go = [&went] { ++went; };

  Wait(20);
  GameManager::PlayInterstitialAd(Tag::inter_end_success, go);
  // A refused interstitial still runs the continuation, otherwise the game would never move on.
  EXPECT_EQ(went, 1);  // at once
  EXPECT_TRUE(platform->interstitialShown.empty());
  // A refusal sends an end event with result failed and no zq_ad_show before it.
  EXPECT_EQ(platform->names(), std::vector<std::string>{"zq_ad_show_end"});
  EXPECT_EQ(platform->sent[0].params.Find("result")->ToString(), "failed");

  // 20 + 11 = 31 s, just past the 30 s limit.
  Wait(11);
  platform->sent.clear();
  GameManager::PlayInterstitialAd(Tag::inter_end_success, go);
  ASSERT_EQ(platform->interstitialShown.size(), 1u);
  EXPECT_EQ(went, 1);  // only once the advert has closed
  EXPECT_EQ(GameManager::sLastPlayAdsTag, Tag::inter_end_success);
  // The daily count drops from 99999 when the advert is shown, before it has closed.
  EXPECT_EQ(GameManager::AdsCIs[Tag::inter_end_success].dayRemainTimes(), 99998);
  Wait(2);
  // The test closes the advert at 31 + 2 = 33 s, and it is this moment, not the time of showing,
  // that is stored as the last advert time.
  platform->interstitialShown[0]();
  EXPECT_EQ(went, 2);
  EXPECT_EQ(platform->names(), (std::vector<std::string>{"zq_ad_show", "zq_ad_show_end"}));
  EXPECT_EQ(platform->sent[1].params.Find("result")->ToString(), "success");
  EXPECT_FLOAT_EQ(GameManager::sLastInterstitialAdTime, 33.f);

  // The cool-down runs again from the close: 30 s later exactly is still too soon.
  Wait(30);
  // At 63 s exactly 30 s have passed since the close at 33 s, and the comparison is strict. The
  // tag differs from the first one, so the cool-down is shared between placements.
  GameManager::PlayInterstitialAd(Tag::inter_end_failed, go);
  EXPECT_EQ(platform->interstitialShown.size(), 1u);
  Wait(1);
  GameManager::PlayInterstitialAd(Tag::inter_end_failed, go);
  EXPECT_EQ(platform->interstitialShown.size(), 2u);
}

TEST_F(GameServicesTest, InterstitialWaitsForItsOpeningLevel) {
  Init();
  platform->remoteInts[Key(Tag::inter_end_success, "_openLevel")] = 3;
  platform->RemoteArrives();
  int maxLevel = 2;
  GameManager::SetProgressSource([&maxLevel] {
    GameManager::GameProgress p;
    p.maxLevelNumber = maxLevel;
    return p;
  });
  // Gets the cool-down out of the way, so the opening level is the one condition left to refuse
  // the advert.
  Wait(31);
  // An empty continuation is accepted, even on a refusal, where a given one would be run at once.
  GameManager::PlayInterstitialAd(Tag::inter_end_success, nullptr);
  EXPECT_TRUE(platform->interstitialShown.empty());
  // The source reads this variable by reference, and the level is checked again at each request.
  // The limit is inclusive: level 3 meets an opening level of 3.
  maxLevel = 3;
  GameManager::PlayInterstitialAd(Tag::inter_end_success, nullptr);
  EXPECT_EQ(platform->interstitialShown.size(), 1u);
}

TEST_F(GameServicesTest, RewardIsGrantedOnlyInTheSuccessCallback) {
  Init();
  std::vector<bool> results;
  auto reward = [&results](bool r) { results.push_back(r); };

  GameManager::PlayRewardsVideoAds(Tag::reward_coin_msgbox_getfree, reward);
  // Showing the advert must not pay anything; the reward waits for the close answer.
  EXPECT_TRUE(results.empty());
  ASSERT_EQ(platform->rewardedShown.size(), 1u);
  EXPECT_TRUE(GameManager::rewardedAdUnderWay());
  Wait(40);
  platform->rewardedShown[0](true);
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_FALSE(GameManager::rewardedAdUnderWay());
  EXPECT_EQ(platform->names(), (std::vector<std::string>{"zq_ad_button_click", "zq_ad_show", "zq_ad_show_end"}));
  EXPECT_EQ(platform->sent[2].params.Find("result")->ToString(), "success");
  EXPECT_EQ(platform->sent[2].params.Find("ad_position")->ToString(), "reward_coin_msgbox_getfree");
  EXPECT_TRUE(tips->empty());
  // A success restarts the interstitial cool-down.
  EXPECT_FLOAT_EQ(GameManager::sLastInterstitialAdTime, 40.f);
  // 60 s in total, but only 20 s since the rewarded advert ended at 40 s, so the interstitial is
  // refused.
  Wait(20);
  GameManager::PlayInterstitialAd(Tag::inter_end_success, nullptr);
  EXPECT_TRUE(platform->interstitialShown.empty());

  // Left early: toast "@1005", callback(false), the count stays reduced.
  platform->sent.clear();
  GameManager::PlayRewardsVideoAds(Tag::reward_coin_msgbox_getfree, reward);
  // The answer false means the advert was left early, which is reported as interrupt rather than
  // failed.
  platform->rewardedShown[1](false);
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
  EXPECT_EQ(*tips, std::vector<std::string>{Text("@1005")});
  EXPECT_EQ(platform->sent.back().params.Find("result")->ToString(), "interrupt");
  // Two shows were counted, 99999 − 2, whatever their outcome.
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_coin_msgbox_getfree].dayRemainTimes(), 99997);

  // Clicks are reported for the last placement shown.
  platform->clickHandlers[0]();
  EXPECT_EQ(platform->sent.back().name, "zq_ad_click");
  EXPECT_EQ(FakePlatform::Flat(platform->sent.back().params)[0], "ad_position=reward_coin_msgbox_getfree");
}

TEST_F(GameServicesTest, RefusedRewardedAdvertReportsClickThenFailedAndShowsTheToast) {
  Init();
  platform->rewardedAvailable = false;
  std::vector<std::string> order;
  // Replaces the fixture's hook, so toasts and the reward callback land in one list and their
  // order shows.
  GameManager::showTips = [&order](const std::string& text, float, float) { order.push_back("tips " + text); };
  GameManager::PlayRewardsVideoAds(Tag::reward_ingame_magnet, [&order](bool r) {
    order.push_back(r ? "granted" : "refused");
  });
  // The caller hears the refusal first and the toast follows.
  EXPECT_EQ(order, (std::vector<std::string>{"refused", "tips " + Text("@1004")}));
  EXPECT_EQ(platform->names(), (std::vector<std::string>{"zq_ad_button_click", "zq_ad_show_end"}));
  EXPECT_EQ(platform->sent[1].params.Find("result")->ToString(), "failed");
  // A refused request uses up none of the day's count.
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_ingame_magnet].dayRemainTimes(), 99999);
}

// On the phone a rewarded advert whose close answer never comes never ends.
// The next request is shown all the same and is the one that can pay; the
// lost one pays nothing, whenever its answer turns up.
TEST_F(GameServicesTest, ARewardedAdvertThatNeverEndsDoesNotBlockTheNextOne) {
  Init();
  std::vector<std::string> results;
  // Makes a callback that signs its result with a name, so the list shows which request was paid.
  // The inner lambda copies the pointer, which is fine for string literals.
  auto reward = [&results](const char* who) { return [&results, who](bool r) { results.push_back(std::string(who) + (r ? " paid" : " not paid")); }; };

  GameManager::PlayRewardsVideoAds(Tag::reward_coin_msgbox_getfree, reward("first"));
  ASSERT_EQ(platform->rewardedShown.size(), 1u);
  // From here the events belong to the second request. None of them reports an end for the first
  // advert.
  platform->sent.clear();
  GameManager::PlayRewardsVideoAds(Tag::reward_31_random, reward("second"));
  ASSERT_EQ(platform->rewardedShown.size(), 2u) << "the second advert is shown";
  EXPECT_TRUE(tips->empty());
  EXPECT_EQ(platform->names(), (std::vector<std::string>{"zq_ad_button_click", "zq_ad_show"}));
  EXPECT_EQ(GameManager::sLastPlayAdsTag, Tag::reward_31_random);

  platform->rewardedShown[1](true);
  // A repeated answer is ignored: the advert ended with the first one.
  platform->rewardedShown[1](true);
  EXPECT_EQ(results, std::vector<std::string>{"second paid"});
  EXPECT_FALSE(GameManager::rewardedAdUnderWay());
  // The first answers at last: too late to pay or to toast.
  platform->rewardedShown[0](true);
  // Neither answer counts for a replaced advert. A late false would otherwise show the toast
  // "@1005".
  platform->rewardedShown[0](false);
  EXPECT_EQ(results, std::vector<std::string>{"second paid"});
  EXPECT_TRUE(tips->empty());

  // Refusals after a lost answer still tell the player and report.
  GameManager::PlayRewardsVideoAds(Tag::reward_talent_reset, reward("third"));
  ASSERT_EQ(platform->rewardedShown.size(), 3u);
  platform->rewardedAvailable = false;
  platform->sent.clear();
  // Refused because no advert is available, while the third is still waiting for its answer.
  GameManager::PlayRewardsVideoAds(Tag::reward_end_continue, reward("fourth"));
  EXPECT_EQ(results, (std::vector<std::string>{"second paid", "fourth not paid"}));
  EXPECT_EQ(*tips, std::vector<std::string>{Text("@1004")});
  EXPECT_EQ(platform->names(), (std::vector<std::string>{"zq_ad_button_click", "zq_ad_show_end"}));
  EXPECT_EQ(platform->sent[1].params.Find("result")->ToString(), "failed");
  // The third is still the newest shown, so its answer is the one that ends.
  platform->rewardedShown[2](true);
  // A refused request does not take the place of the advert being shown, so the third one can
  // still pay.
  EXPECT_EQ(results.back(), "third paid");
}

TEST_F(GameServicesTest, DailyCountRefusesPastTheMaximumUntilARebuildOrANewDay) {
  Init();
  platform->remoteInts[Key(Tag::reward_31_random, "_maxTimes")] = 2;
  platform->RemoteArrives();
  std::vector<bool> results;
  // Requests an advert and, if one was shown, closes it with success at once. A refused request
  // has already called back with false and leaves nothing to close; running the last callback then
  // would answer an old advert again.
  auto play = [&] {
    GameManager::PlayRewardsVideoAds(Tag::reward_31_random, [&results](bool r) { results.push_back(r); });
    if (GameManager::rewardedAdUnderWay()) platform->rewardedShown.back()(true);
  };
  play();
  play();
  play();
  // With a maximum of 2 the first two requests pay and the third is refused.
  EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(*tips, std::vector<std::string>{Text("@1004")});
  const auto& info = GameManager::AdsCIs[Tag::reward_31_random];
  // The count is stored under the entry's name followed by the day number. The default of -1 shows
  // that the 0 is really stored.
  EXPECT_EQ(Archive::GetInt(info.name + std::to_string(GameManager::nowDays()), -1), 0);

  // The local date changes: the new day's key is absent and reads as the maximum.
  clock->AdvanceSeconds(86400);
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_31_random].dayRemainTimes(), 2);
  // The new day allows two again: this one and the next are paid and the one after is refused.
  play();
  EXPECT_EQ(results.back(), true);
  play();
  play();
  EXPECT_EQ(results.back(), false);

  // The remote configuration arriving again sets today's count back.
  platform->RemoteArrives();
  play();
  EXPECT_EQ(results.back(), true);
}

TEST_F(GameServicesTest, SecondRewardedRequestReplacesTheFirstAndEachShowCounts) {
  Init();
  int granted = 0, refused = 0;
  auto reward = [&](bool r) { r ? ++granted : ++refused; };
  GameManager::PlayRewardsVideoAds(Tag::reward_ingame_treasure, reward);
  GameManager::PlayRewardsVideoAds(Tag::reward_ingame_treasure, reward);
  // The replaced request is dropped silently and its callback is not told false.
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(platform->rewardedShown.size(), 2u);
  // Both shows are deducted although at most one of them can pay.
  EXPECT_EQ(GameManager::AdsCIs[Tag::reward_ingame_treasure].dayRemainTimes(), 99997);
  platform->rewardedShown[0](true);  // the replaced one
  EXPECT_EQ(granted, 0);
  // Answering the replaced advert does not end the current one.
  EXPECT_TRUE(GameManager::rewardedAdUnderWay());
  platform->rewardedShown[1](true);
  platform->rewardedShown[1](true);  // a second end of the same advert
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(refused, 0);
}

TEST_F(GameServicesTest, AdRemovedGrantsAtOnceShowsNothingAndReportsNothing) {
  Init();
  // Start from an empty list, so the later check covers just the ShowBanner call below.
  platform->banners.clear();
  GameManager::SetAdRemoved(true);
  EXPECT_EQ(platform->bannerHides, 1);  // a banner on screen goes at once
  EXPECT_TRUE(GameManager::adRemoved());
  bool granted = false, went = false;
  GameManager::PlayRewardsVideoAds(Tag::reward_end_continue, [&](bool r) { granted = r; });
  GameManager::PlayInterstitialAd(Tag::inter_end_failed, [&] { went = true; });
  GameManager::ShowBanner();
  // With adverts removed the reward is paid during the call itself and the continuation runs too.
  // Not even the button click is reported.
  EXPECT_TRUE(granted);
  EXPECT_TRUE(went);
  EXPECT_TRUE(platform->rewardedShown.empty());
  EXPECT_TRUE(platform->interstitialShown.empty());
  EXPECT_TRUE(platform->banners.empty());
  EXPECT_TRUE(platform->sent.empty());
  EXPECT_TRUE(tips->empty());

  GameManager::SetAdRemoved(false);
  // Switching the flag back neither hides nor shows a banner.
  EXPECT_EQ(platform->bannerHides, 1);
  EXPECT_TRUE(platform->banners.empty());  // no banner until the next battle asks
}

TEST_F(GameServicesTest, BannerCountsOneShowPerRequestWhileOpen) {
  Init();
  // With a maximum of 1 the first request uses up the day's count and the second shows nothing.
  platform->remoteInts[Key(Tag::banner_game, "_maxTimes")] = 1;
  platform->RemoteArrives();
  GameManager::ShowBanner();
  GameManager::ShowBanner();
  EXPECT_EQ(platform->banners, std::vector<bool>{false});  // at the bottom, once
  GameManager::HideBanner();
  EXPECT_EQ(platform->bannerHides, 1);
  // Banners send no analytics event, neither when shown nor when hidden.
  EXPECT_TRUE(platform->sent.empty());
}

// --- analytics ------------------------------------------------------------------------------

TEST_F(GameServicesTest, TypedEventsCarryTheirParametersInOrderThenTheCommonOnes) {
  Init();
  // Each field has a different value, so a parameter filled from the wrong field shows up in the
  // comparison.
  GameManager::SetProgressSource([] {
    GameManager::GameProgress p;
    p.selectedLevelNumber = 3;
    p.maxLevelNumber = 4;
    p.selectedHeroKey = "ranger";
    p.selectedHeroLevel = 6;
    p.gameTime = 59.5f;
    p.killNumber = 120;
    p.coinCount = 33;
    p.rebornTimes = 1;
    p.getallCardTimes = 2;
    p.randomCardTimes = 5;
    p.failTimes = 7;
    return p;
  });
  const std::string abt = "ABT=" + ABTestManager::abtValue();
  struct Case {
    std::function<void()> send;
    std::string name;
    std::vector<std::string> own;
  };
  // Each case lists the event's own parameters in sending order. Booleans are written "True" and
  // "False", the play time of 59.5 s becomes 60, and an incomplete run reports 0 reward coins.
  const std::vector<Case> cases = {
      {[] { GameManager::TrackGetChapterChestBox("chest_1", true); }, "zq_get_chapterbox", {"id=chest_1", "ad=True"}},
      {[] { GameManager::TrackGetChapterChestBox("chest_2", false); }, "zq_get_chapterbox", {"id=chest_2", "ad=False"}},
      {[] { GameManager::TrackEndPlay_Success(450); }, "zq_end_play",
       {"result=success", "duration=60", "kill_num=120", "collect_coin=33", "rewards_coin=450", "failTimes=7",
        "rebornTimes=1"}},
      {[] { GameManager::TrackEndPlay_Incomplete(); }, "zq_end_play",
       {"result=incomplete", "duration=60", "kill_num=120", "collect_coin=33", "rewards_coin=0", "failTimes=7",
        "rebornTimes=1"}},
      {[] { GameManager::TrackGetCard("c7", "1in3"); }, "zq_get_card",
       {"id=c7", "method=1in3", "card_getall_times=2", "card_random_times=5"}},
      {[] { GameManager::TrackStartPlay(); }, "zq_start_play", {"hero_lv=6", "hero_id=ranger"}},
      {[] { GameManager::TrackCostStamina("ranger", "startlevel", 5, 25); }, "zq_cost_health",
       {"hero_id=ranger", "method=startlevel", "health_num=5", "health_left=25"}},
      {[] { GameManager::TrackGetStamina("ranger", "ad", 15, 40); }, "zq_get_health",
       {"hero_id=ranger", "method=ad", "health_num=15", "health_left=40"}},
      {[] { GameManager::TrackGetHero("mystic", "ad"); }, "zq_get_hero", {"id=mystic", "method=ad"}},
      {[] { GameManager::TrackUpgradeTalent("might", 3); }, "zq_upgrade_talent", {"talent_id=might", "talent_lev=3"}},
      {[] { GameManager::TrackUpgradePlayercard("ranger", "armor_1", 2); }, "zq_upgrade_playercard",
       {"hero_id=ranger", "playercard_key=armor_1", "playercard_lev=2"}},
      {[] { GameManager::TrackClickButton("home_box_2"); }, "zq_button_click", {"type=home_box_2"}},
      {[] { GameManager::TrackEnterStage("gameScene"); }, "zq_stage_enter", {"type=gameScene"}},
      {[] { GameManager::Track("zq_like_game", "result", "like"); }, "zq_like_game", {"result=like"}},
      {[] { GameManager::TrackAd(GameManager::eTrackAdBehavior::zq_ad_button_show, Tag::reward_31_getall, ""); },
       "zq_ad_button_show", {"ad_position=reward_31_getall"}},
  };
  for (const Case& c : cases) {
    platform->sent.clear();
    c.send();
    ASSERT_EQ(platform->sent.size(), 1u) << c.name;
    EXPECT_EQ(platform->sent[0].name, c.name);
    // The common parameters are appended once here, in their fixed order, rather than repeated in
    // each case.
    std::vector<std::string> want = c.own;
    for (const std::string& common : {abt, std::string("AppTag=Default"), std::string("play_lev=3"),
                                      std::string("play_max_lev=4")})
      want.push_back(common);
    EXPECT_EQ(FakePlatform::Flat(platform->sent[0].params), want) << c.name;
  }
}

TEST_F(GameServicesTest, EndPlayDurationRoundsHalfUp) {
  Init();
  float gameTime = 0.f;
  // Captures gameTime by reference, so each pass of the loop changes what the next event reports.
  GameManager::SetProgressSource([&gameTime] {
    GameManager::GameProgress p;
    p.gameTime = gameTime;
    return p;
  });
  // 59.5 goes up to 60, while 59.4 and 0.49 go down. 3e10 seconds exceeds the int range and is
  // clamped to INT_MAX.
  for (auto [seconds, expected] : std::vector<std::pair<float, std::string>>{
           {59.5f, "60"}, {59.4f, "59"}, {0.f, "0"}, {0.49f, "0"}, {3e10f, std::to_string(INT_MAX)}}) {
    gameTime = seconds;
    GameManager::TrackEndPlay_Fail(10);
    EXPECT_EQ(platform->sent.back().params.Find("duration")->ToString(), expected) << seconds;
    EXPECT_EQ(platform->sent.back().params.Find("result")->ToString(), "fail");
  }
}

TEST_F(GameServicesTest, EventWithATokenSendsOnlyTheToken) {
  Init();
  GameManager::Track("zq_special", TrackParams{{"a", 1}}, "tok123");
  ASSERT_EQ(platform->sent.size(), 1u);
  // With a token the event goes through the other platform call, and the parameter "a" is dropped
  // along with the common ones.
  EXPECT_EQ(platform->sent[0].token, "tok123");
  EXPECT_TRUE(platform->sent[0].params.empty());
  // The common parameters overwrite one of the same name in place.
  GameManager::Track("zq_x", TrackParams{{"play_lev", "mine"}, {"k", true}});
  // The caller's play_lev keeps its first position but takes the common value 1 instead of "mine",
  // so callers cannot override a common parameter.
  EXPECT_EQ(FakePlatform::Flat(platform->sent.back().params)[0], "play_lev=1");
  EXPECT_EQ(FakePlatform::Flat(platform->sent.back().params)[1], "k=True");
}

TEST_F(GameServicesTest, ServicesWithoutAnApplicationObjectStillStart) {
  GameManager::Init(nullptr);
  ASSERT_NE(GameManager::difference(), nullptr);
  EXPECT_EQ(GameManager::difference()->key, "default");
  // Starts as true, so the false below proves the callback was actually run.
  bool granted = true;
  // Without a platform there is nothing to show the advert, so the request is refused straight
  // away and none is left under way.
  GameManager::PlayRewardsVideoAds(Tag::reward_talent_reset, [&granted](bool r) { granted = r; });
  EXPECT_FALSE(granted);
  EXPECT_FALSE(GameManager::rewardedAdUnderWay());
}

}  // namespace
