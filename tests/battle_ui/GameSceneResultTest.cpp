/*
 * Checks what the two end-of-run panels show, pay and report, and that they lead to the home
 * scene. Play starts a run, adds coins and kills and moves the clock on; a test then creates a
 * panel on the layer, presses its buttons and compares the wallet, the recorded platform events
 * and LoadingScene. Rewarded adverts and interstitials can be held back, so a test decides when
 * the answer comes and what is pressed before it. The run's figures and LoadingScene's statics
 * outlive a panel, so tests and TearDown clear them.
 */
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "battle_ui/GameSceneResult.h"
#include "data/LevelData.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "dialogs/PopupPanel.h"
#include "dialogs/SmallPanels.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/LoadingScene.h"
#include "frame/VoskUtils.h"
#include "frame/CustomExtension.h"
#include "tests/data/HeldAdverts.h"
#include "tests/battle_ui/BattlePanelsFixture.h"
#include "tests/frame/PressButton.h"
#include "tests/support/Screenshot.h"

namespace {

// Time is cut to whole seconds, a negative time counts as zero, and minutes run on past 59 instead
// of turning into hours: 3725 s is 62 * 60 + 5, shown as 62:05.
TEST(GameSceneResultFigures, TimesAndKillCoins) {
  const struct {
    float seconds;
    const char* shown;
  } times[] = {{0.f, "00:00"}, {59.9f, "00:59"}, {3725.f, "62:05"}, {7500.f, "125:00"}, {-3.f, "00:00"}};
  for (const auto& t : times) EXPECT_EQ(GameSceneResult::FormatTime(t.seconds), t.shown) << t.seconds;
  // 0.5 * 7 is 3.5, and the fraction is dropped.
  EXPECT_EQ(GameSceneResult::KillCoins(0.5f, 7), 3);
  EXPECT_EQ(GameSceneResult::KillCoins(0.f, 100), 0);
  EXPECT_EQ(GameSceneResult::KillCoins(0.3f, 0), 0);
  // The product is far beyond int, where a plain cast would be undefined, so the result stops at
  // the largest 32-bit value.
  EXPECT_EQ(GameSceneResult::KillCoins(1e30f, 10), 2147483647);
}

// Adverts that wait for the test, and the remote reward multiple it sets.
class ResultPlatform : public HeldAdverts<RecordingPlatform> {
 public:
  std::optional<int> multiple;
  int GetRemoteInt(const std::string& key, int def) override {
    // The optional is tested for presence, not for its value, so a remote 0 or -2 is handed out as
    // set. With nothing set, or for another key, the caller's default comes back.
    return key == "gameResultRewardMultiple" && multiple ? *multiple : def;
  }
};

// Each test starts with level 2 as the furthest level, so index 0 gives a replay of a passed level
// and index 1 a possible first clear.
class GameSceneResultTest : public BattlePanelsTest<ResultPlatform> {
 protected:
  void BeforeInit() override {
    Archive::SetInt("max_level_index", 1);  // levels 1 and 2 open, level 1 passed
  }
  void TearDown() override {
    // This flag is static and a finished result leaves it true, so it is lowered here before the
    // next test starts.
    LoadingScene::Loading = false;
    BattlePanelsTest::TearDown();
  }
  // Plays a run on level `index` (0-based) with these figures.
  LevelData& Play(int index, int coins, int kills, int seconds) {
    // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(levels().Select(index));
    LevelData& run = *levels().selected()->levelData;
    run.Start();
    run.StartRecord();
    run.AddCoin(coins);
    run.AddKillNumber(kills);
    // One frame of a full second for each second asked for, so a run of 3 reads 00:03 on the
    // panel.
    Step(seconds, 1.f);
    return run;
  }
  // A missing label gives a text that matches no expected value, so the test fails with a readable
  // message instead of reading through null.
  static std::string Label(const char* name) {
    auto* t = VoskUtils::FindComponent<engine::Text>(Top(), name);
    return t ? t->text() : "<none>";
  }
  // Looks at the node's own flag, not at its parents'. A node that does not exist counts as
  // hidden.
  static bool Shown(const char* name) {
    engine::GameObject* go = VoskUtils::FindGameObjectByNameInAllChildren(Top(), name);
    return go && go->activeSelf();
  }
  static void Press(const char* name) { frame_test::Press(Top(), name); }
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    // Each payment becomes one string such as "game_failed 41", so a single comparison covers the
    // number of payments, their order, their kind and their amount.
    for (const auto* s : platform->Named("zq_get_coins")) out.push_back(s->Param("method") + " " + s->Param("coin_num"));
    return out;
  }
  // Rating prompts open on the screen (the prompt stays out of the popup stack).
  size_t RatePrompts() const { return canvas->GetComponentsInChildren<RatePanel>(true).size(); }
  // The texts of the reward rows, with " new" for a marked row.
  static std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    engine::GameObject* grid = VoskUtils::FindGameObjectByNameInAllChildren(Top(), "rewardgrid");
    // No panel or no grid gives an empty list, which differs from any expected rows.
    if (!grid) return rows;
    for (int i = 0; i < grid->transform()->childCount(); ++i) {
      engine::GameObject* row = grid->transform()->GetChild(i)->gameObject();
      auto* text = VoskUtils::FindComponent<engine::Text>(row, "text");
      engine::GameObject* tag = VoskUtils::FindGameObjectByNameInAllChildren(row, "tag");
      rows.push_back((text ? text->text() : "?") + (tag && tag->activeSelf() ? " new" : ""));
    }
    return rows;
  }
  // Leaves the panels and the scene change behind for the next case.
  void Reset() {
    while (Top()) engine::DestroyImmediate(Top());
    // Rating prompts are outside the popup stack, so the loop above misses them and the layer is
    // emptied as well. It counts down because DestroyImmediate removes the child at once, which
    // would shift the later ones.
    for (int i = layer->childCount() - 1; i >= 0; --i) engine::DestroyImmediate(layer->GetChild(i)->gameObject());
    LoadingScene::Loading = false;
    LoadingScene::NextScene.clear();
    // Events are counted per case, so those of the last case must not remain.
    platform->sent.clear();
  }
};

// Level 2 is still unpassed here, and its stored best time of 10 s is longer than the 3 s played,
// so the two time labels must differ.
TEST_F(GameSceneResultTest, DefeatShowsTheRunPaysOnceAndGoesHome) {
  Level& second = *levels().levels[1];
  second.maxGameTime = 10.f;  // a longer run before
  Play(1, 40, 7, 3);  // level 2: 0.25 coins a kill
  // Read before the panel exists, so coins paid on creation as well as on the press would show in
  // the difference.
  const int before = GameManager::coin();
  GameSceneResultFailed::Create(layer);
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Label("level"), GameManager::GetText("@2027", {2}));
  EXPECT_EQ(Label("gametime"), "00:03");
  EXPECT_EQ(Label("maxGameTime"), "00:10") << "a shorter run leaves the best time";
  EXPECT_EQ(Label("killcount"), "7");
  EXPECT_TRUE(Shown("notpass")) << "level 2 is the furthest";
  EXPECT_FALSE(Shown("pass"));
  EXPECT_EQ(Label("coinReward"), "+41");  // 40 + (int)(0.25 * 7)

  Press("get");
  // The second press finds the reward already taken: the wallet grows by 41 once, with one coin
  // event and one end event.
  Press("get");
  EXPECT_EQ(GameManager::coin(), before + 41);
  EXPECT_EQ(Methods(), std::vector<std::string>{"game_failed 41"});
  auto ends = platform->Named("zq_end_play");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]->Param("result"), "fail");
  EXPECT_EQ(ends[0]->Param("rewards_coin"), "41");
  EXPECT_TRUE(LoadingScene::Loading);
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  levels().selected()->levelData->Clear();
}

// The 12 s run beats the stored best time, so the best is raised before the labels are filled and
// both show 00:12. A run without coins still shows its reward as +0.
TEST_F(GameSceneResultTest, DefeatOnAPassedLevelWithALongerRunShowsItTwice) {
  Play(0, 0, 0, 12);
  GameSceneResultFailed::Create(layer);
  EXPECT_TRUE(Shown("pass"));
  EXPECT_FALSE(Shown("notpass"));
  EXPECT_EQ(Label("gametime"), "00:12");
  EXPECT_EQ(Label("maxGameTime"), "00:12");
  EXPECT_EQ(Label("coinReward"), "+0");
  levels().selected()->levelData->Clear();
}

// Clearing the furthest level opens the next one, so the grid lists coins, then the new level,
// then the heroes that level unlocks.
TEST_F(GameSceneResultTest, AFirstClearListsTheNextLevelAndItsHeroesAndCompletesAfterTheReward) {
  Play(1, 40, 31, 5);  // level 2: 250 coins, 0.25 a kill
  GameSceneResultSucceed::Create(layer);
  ASSERT_NE(Top(), nullptr);
  // The kill share is 0.25 * 31 = 7.75, cut to 7, which makes 297 coins in all; the advert offer
  // is then 891.
  const int base = 40 + 250 + 7;
  EXPECT_EQ(Label("killCount"), "31");
  EXPECT_EQ(Label("getfreeMultiple"), "x3");
  EXPECT_EQ(Label("getfreeCoinCount"), std::to_string(base * 3));

  engine::GameObject* grid = VoskUtils::FindGameObjectByNameInAllChildren(Top(), "rewardgrid");
  ASSERT_NE(grid, nullptr);
  std::vector<std::string> rows;
  for (int i = 0; i < grid->transform()->childCount(); ++i) {
    engine::GameObject* row = grid->transform()->GetChild(i)->gameObject();
    auto* text = VoskUtils::FindComponent<engine::Text>(row, "text");
    engine::GameObject* tag = VoskUtils::FindGameObjectByNameInAllChildren(row, "tag");
    rows.push_back((text ? text->text() : "?") + (tag && tag->activeSelf() ? " new" : ""));
  }
  // levels is indexed from 0 while unlockLevel counts from 1, so levels[2] and unlockLevel 3 both
  // mean level 3.
  std::vector<std::string> expected = {"+" + std::to_string(base), levels().levels[2]->template_->name->text + " new"};
  for (const auto& hero : heroes().players)
    if (hero->template_->unlockLevel == 3) {
      expected.push_back(hero->template_->name->text + " new");
      // The hero is already marked as new while the panel is open, before any reward is taken.
      EXPECT_TRUE(hero->isNew);
    }
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(RatePrompts(), 1u) << "a first clear offers the rating";

  const int before = GameManager::coin();
  Press("get");
  // The first "get" settles the reward, so neither the advert button nor another "get" may add to
  // it.
  Press("getfree");
  Press("get");
  EXPECT_EQ(GameManager::coin(), before + base);
  EXPECT_EQ(Methods(), std::vector<std::string>{"game_succeed_x_1 " + std::to_string(base)});
  EXPECT_EQ(levels().selected()->index, 2) << "the next level is selected";
  EXPECT_EQ(levels().max()->index, 2);
  EXPECT_EQ(platform->Named("zq_end_play").size(), 1u);
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  // Completing the level moved the selection to index 2, so the run that was played is cleared by
  // its own index, not through selected().
  levels().levels[1]->levelData->Clear();
}

// Level 1 is already passed, so the grid has a single row and the selection stays where it is.
TEST_F(GameSceneResultTest, AWinOnAPassedLevelShowsOnlyCoinsAndTheAdvertPaysTheMultiple) {
  GameManager::SetAdRemoved(true);  // rewarded offers are granted at once
  Play(0, 10, 0, 5);
  GameSceneResultSucceed::Create(layer);
  engine::GameObject* grid = VoskUtils::FindGameObjectByNameInAllChildren(Top(), "rewardgrid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->transform()->childCount(), 1);
  EXPECT_EQ(PopupPanel::popupCount(), 1);
  EXPECT_EQ(RatePrompts(), 0u) << "no rating prompt";
  const int base = 10 + 150;
  const int before = GameManager::coin();
  // The offer is granted within this press and pays 160 * 3 = 480, so the "get" after it finds
  // nothing left to pay.
  Press("getfree");
  Press("get");
  EXPECT_EQ(GameManager::coin(), before + base * 3);
  EXPECT_EQ(Methods(), std::vector<std::string>{"game_succeed_x_3 " + std::to_string(base * 3)});
  EXPECT_EQ(levels().selected()->index, 0) << "a passed level completes nothing";
  levels().levels[0]->levelData->Clear();
}

TEST_F(GameSceneResultTest, TheResultPanelsDraw) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  // Without a renderer that draws pixels the counts below would mean nothing, so the test stops
  // here.
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  Play(1, 40, 31, 95);
  GameManager::SetHasRateLike(true);  // no rating prompt: the rows stay in view
  for (const char* name : {"GameSceneResultSucceed", "GameSceneResultFailed"}) {
    if (std::string(name) == "GameSceneResultSucceed") GameSceneResultSucceed::Create(layer);
    else GameSceneResultFailed::Create(layer);
    Step(40, 0.05f);  // past the pop-ins
    const engine::PixelBuffer px = testing_support::SaveScreenshot(name);
    ASSERT_EQ(px.width, 720);
    // Counts pixels whose blue is above 120 and more than 30 over red. The area is 600 by 500, so
    // the 20000 asked for is about 7 percent of it.
    const int blue = testing_support::CountPixels(
        px, 60, 400, 660, 900, [](const uint8_t* p) { return p[2] > 120 && p[2] > p[0] + 30; });
    EXPECT_GT(blue, 20000) << name << ": the frame";
    while (Top()) engine::DestroyImmediate(Top());
    for (int i = layer->childCount() - 1; i >= 0; --i) engine::DestroyImmediate(layer->GetChild(i)->gameObject());
    Step();
  }
  levels().selected()->levelData->Clear();
}

// The remote multiple is used as it comes unless it is below 1, which would
// pay nothing or take coins for a watched advert: then the default 3.
TEST_F(GameSceneResultTest, TheAdvertMultipleFallsBackToTheDefaultBelowOne) {
  // An unset value reaches the panel as its own default. The 1 marks the lowest remote value that
  // is kept, and 0 the highest that is replaced.
  const struct {
    std::optional<int> remote;
    int used;
  } cases[] = {{std::nullopt, 3}, {-2, 3}, {0, 3}, {1, 1}, {5, 5}};
  adverts->offerRewarded = true;
  Play(0, 10, 0, 5);  // a passed level: 10 + 150
  const int base = 160;
  for (const auto& c : cases) {
    // -99 is a label in the trace for "no remote value"; it is not handed to the panel.
    SCOPED_TRACE(c.remote.value_or(-99));
    adverts->multiple = c.remote;
    GameSceneResultSucceed::Create(layer);
    EXPECT_EQ(Label("getfreeMultiple"), "x" + std::to_string(c.used));
    EXPECT_EQ(Label("getfreeCoinCount"), std::to_string(base * c.used));
    const int before = GameManager::coin();
    Press("getfree");
    // The held advert is answered as watched, and the coins must be in the wallet as soon as this
    // returns.
    adverts->ReleaseRewarded(true);
    EXPECT_EQ(GameManager::coin(), before + base * c.used);
    EXPECT_EQ(Methods(), std::vector<std::string>{"game_succeed_x_" + std::to_string(c.used) + " " +
                                                  std::to_string(base * c.used)});
    // The run itself is not cleared between cases, so each new panel works from the same figures
    // and the base stays 160.
    Reset();
  }
  levels().selected()->levelData->Clear();
}

// With a multiple of 1 the advert pays the same 1234717 coins as "get" and reports the same method
// name. The button shortens the amount to 1.23M, while the row, the wallet and the event carry it
// in full.
TEST_F(GameSceneResultTest, AMultipleOfOneAndARewardOfMillionsShowAndPayInFull) {
  adverts->offerRewarded = true;
  adverts->multiple = 1;
  Play(0, 1234567, 0, 5);
  const int base = 1234567 + 150;
  GameSceneResultSucceed::Create(layer);
  EXPECT_EQ(Label("getfreeMultiple"), "x1");
  EXPECT_EQ(Label("getfreeCoinCount"), "1.23M");
  EXPECT_EQ(Rows(), std::vector<std::string>{"+1234717"});
  const int before = GameManager::coin();
  Press("getfree");
  adverts->ReleaseRewarded(true);
  EXPECT_EQ(GameManager::coin(), before + base);
  EXPECT_EQ(Methods(), std::vector<std::string>{"game_succeed_x_1 1234717"});
  levels().selected()->levelData->Clear();
}

// The advert answers late: the first of "get" and a watched advert pays, once.
TEST_F(GameSceneResultTest, VictoryPaysOnceWhateverTheAdvertDoesLate) {
  // The last field is the multiple that ends up in the wallet: once "get" comes first, 160 is paid
  // and a watched advert adds nothing; if the advert answers first, 480 is paid.
  const struct {
    const char* name;
    bool getFirst;  // "get" tapped while the advert is under way
    bool watched;
    int multiple;   // what is paid
  } cases[] = {
      {"get, then the advert pays", true, true, 1},
      {"get, then the advert fails", true, false, 1},
      {"the advert pays, then get", false, true, 3},
  };
  adverts->offerRewarded = true;
  Play(0, 10, 0, 5);
  const int base = 160;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameSceneResultSucceed::Create(layer);
    const int before = GameManager::coin();
    Press("getfree");
    // Confirms that the advert is really under way, as otherwise the order of taps and answers
    // below would test nothing.
    ASSERT_EQ(adverts->heldRewarded(), 1u);
    if (c.getFirst) Press("get");
    adverts->ReleaseRewarded(c.watched);
    // After the payment both buttons and a repeated answer from the platform are tried, and the
    // counts below must all stay at one.
    Press("get");
    Press("getfree");
    adverts->RepeatRewarded(c.watched);
    EXPECT_EQ(GameManager::coin(), before + base * c.multiple);
    EXPECT_EQ(platform->Named("zq_get_coins").size(), 1u);
    EXPECT_EQ(platform->Named("zq_end_play").size(), 1u);
    EXPECT_EQ(adverts->heldRewarded(), 0u) << "no second advert once paid";
    Reset();
  }
  levels().selected()->levelData->Clear();
}

// There is no next level to open, so a win pays its coins and leaves the selection, the furthest
// level and the archive as they were.
TEST_F(GameSceneResultTest, WinningTheLastLevelWhileItIsTheFurthestCompletesNothing) {
  const int last = static_cast<int>(levels().levels.size()) - 1;
  Archive::SetInt("max_level_index", last);
  // The furthest level is written first, so that the restarted game loads it. The canvas and layer
  // are then built anew for the panels to stand on.
  Restart();
  canvas = engine::GameObject::Create("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  layer = engine::GameObject::Create("popupLayer", canvas->transform(), true)->transform();
  ASSERT_EQ(levels().max()->index, last);
  ASSERT_EQ(levels().max()->next, nullptr);
  Play(last, 5, 0, 5);
  GameSceneResultSucceed::Create(layer);
  // No kills in this run, so the base is the 5 coins collected plus the level's own reward.
  const int base = 5 + levels().levels[static_cast<size_t>(last)]->template_->coinRewardCount;
  EXPECT_EQ(Rows(), std::vector<std::string>{"+" + std::to_string(base)}) << "only the coins";
  // The rating prompt is open too, but the front of the popup stack is still the result panel.
  EXPECT_EQ(PopupPanel::popups().front()->gameObject(), Top());
  EXPECT_EQ(RatePrompts(), 1u) << "the furthest level offers the rating even without a next level";
  Press("get");
  EXPECT_EQ(levels().selected()->index, last);
  EXPECT_EQ(levels().max()->index, last);
  EXPECT_EQ(Archive::GetInt("max_level_index", -1), last);
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  levels().selected()->levelData->Clear();
}

// The interstitial after "get" answers late: the coins are in the wallet at
// once, the run's end is reported once when it closes.
TEST_F(GameSceneResultTest, DefeatPaysBeforeALateInterstitialAndReportsOnce) {
  adverts->offerInterstitial = true;
  Play(1, 40, 7, 35);  // past the interstitial's cool-down of a fresh launch
  const int before = GameManager::coin();
  GameSceneResultFailed::Create(layer);
  Press("get");
  Press("get");
  // Two presses ask for one interstitial, and the 41 coins (40 + 0.25 * 7, cut) are paid without
  // waiting for it.
  ASSERT_EQ(adverts->heldInterstitials(), 1u);
  EXPECT_EQ(GameManager::coin(), before + 41);
  // The end event and the scene change do wait: both come when the interstitial is released.
  EXPECT_TRUE(platform->Named("zq_end_play").empty());
  EXPECT_FALSE(LoadingScene::Loading);
  adverts->ReleaseInterstitial();
  EXPECT_EQ(platform->Named("zq_end_play").size(), 1u);
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  // A press after everything is settled neither pays again nor asks for another interstitial.
  Press("get");
  EXPECT_EQ(GameManager::coin(), before + 41);
  EXPECT_EQ(adverts->heldInterstitials(), 0u);
  levels().selected()->levelData->Clear();
}

}  // namespace
