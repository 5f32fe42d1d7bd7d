/*
 * Drives the level page through its handlers, its buttons and injected touches, then reads back
 * the content position, the displayed level, the visible nodes and the recorded events. Level i
 * rests at content x = -C * i, with C the cell width, so moving on to later levels makes x more
 * negative. Time passes through Step at 60 frames a second, and slides, the display and the timers
 * need those frames to move on. Progress that the page should open with is set before Open.
 */
#include <filesystem>
// The level page: the carousel's geometry, dragging with its rubber band,
// the snap and the throw on release, the arrows, the shown level's look,
// the stamina area, the play button and the chest button.
#include <cmath>
#include <string>
#include <vector>

#include <filesystem>

#include "data/GameManager.h"
#include "dialogs/OfferBoxes.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/Input.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Selectable.h"
#include "promotion/MoreGameBuffer.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameView.h"
#include "tests/support/Screenshot.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/ScrollRectSwapper.h"
#include "frame/UGUIEvent.h"
#include "frame/VoskUtils.h"
#include "home/HomeSceneLevelChestRewardsPanel.h"
#include "tests/home/LevelPageFixture.h"

namespace {

using engine::GameObject;
using home_test::LevelPageTest;

std::string TextOf(engine::Text* t) { return t ? t->text() : "<none>"; }

TEST_F(LevelPageTest, TheCarouselIsLaidOutOnTheSelectedLevel) {
  Open();
  const float W = page->scrollViewWidth();
  EXPECT_NEAR(W, 720.f, 1e-3f);
  // At W = 720 a cell is 610 wide and the margin H is 55. Then H + C / 2 = 360 is half the view,
  // so level 0 is centred at x = 0. W - 2H equals C, which makes the left limit -(n - 1) * C, the
  // rest position of the last level.
  const float C = (W + 500.f) / 2.f, H = (W - 500.f) / 4.f;
  EXPECT_NEAR(page->cellWidth(), C, 1e-4f);
  ScrollRectSwapper* list = page->ccmapList_ScrollRectSwapper();
  ASSERT_NE(list, nullptr);
  EXPECT_NEAR(list->CellWidth, C, 1e-4f);
  EXPECT_NEAR(list->HeadExpand, H, 1e-4f);
  EXPECT_NEAR(list->TailExpand, H, 1e-4f);
  const size_t n = levels->levels.size();
  EXPECT_EQ(list->datas().size(), n);
  EXPECT_NEAR(page->scrollContent()->rect().width, 2.f * H + static_cast<float>(n) * C, 1e-3f);
  // The last level's rest position is the content's left limit.
  EXPECT_NEAR(page->LevelIndex2PosX(static_cast<int>(n) - 1), W - page->scrollContent()->rect().width, 1e-3f);

  EXPECT_EQ(page->currentDisplayLevelIndex(), 0);
  EXPECT_NEAR(X(), 0.f, 1e-4f);
  EXPECT_EQ(TextOf(page->ccname_Text()), L(0)->title);
  EXPECT_FALSE(Shown(page->ccleft()));
  EXPECT_TRUE(Shown(page->ccright()));
  EXPECT_TRUE(Shown(page->ccnewTips()));  // never played
  EXPECT_EQ(TextOf(page->ccnewText_Text()), GameManager::GetText("@2055"));
  EXPECT_EQ(TextOf(page->cclastPlayText_Text()), GameManager::GetText("@2054"));
  EXPECT_FALSE(Shown(page->cclastPlayTips()));
  EXPECT_TRUE(Shown(page->ccplayNode()));
  EXPECT_FALSE(Shown(page->cclockedNode()));
  EXPECT_EQ(TextOf(page->ccmaxgametime_Text()), "");
  EXPECT_EQ(TextOf(page->ccstaminaCostValue_Text()),
            "-" + std::to_string(GameManager::config()->constant->levelStaminaCost));
  EXPECT_FALSE(Shown(page->ccMoreGameNativeTemplate()));
  // The badge fits its label.
  EXPECT_NEAR(page->ccnewTips()->rectTransform()->sizeDelta().x, page->ccnewText_Text()->preferredWidth() + 32.f, 1e-3f);

  // Cells only for what can come into view: the first two levels here.
  int bound = 0;
  // At x = 0 the view covers 0 to 720. Cell 0 spans 55 to 665 and cell 1 spans 665 to 1275, while
  // cell 2 starts at 1275, out of view.
  for (const auto& cell : list->cells()) bound += cell.free ? 0 : 1;
  EXPECT_EQ(bound, 2);
  EXPECT_LT(list->cells().size(), n);
}

TEST_F(LevelPageTest, PositionsAndIndicesConvertBothWays) {
  Open();
  const float C = page->cellWidth();
  const int n = static_cast<int>(levels->levels.size());
  struct Case {
    float cells;  // content x in cells (x = -C * cells)
    int index;
  };
  // The nearest level wins, and an exact half goes to the even one: 0.5 gives 0, while 1.5 and 2.5
  // both give 2. Results outside the list are clamped, so -3 gives 0 and 99 gives n - 1.
  const std::vector<Case> cases = {
      {0.f, 0},   {0.49f, 0}, {0.5f, 0}, {0.51f, 1}, {1.5f, 2},  {2.5f, 2},
      {-3.f, 0},  {3.49f, 3}, {99.f, n - 1}, {static_cast<float>(n) - 1.4f, n - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(page->PosX2LevelIndex(-C * c.cells), c.index) << "at " << c.cells << " cells";
  // NaN and infinity have no nearest level, and converting them to int is undefined, so the page
  // must answer with a valid index instead.
  EXPECT_EQ(page->PosX2LevelIndex(std::nanf("")), 0);
  EXPECT_EQ(page->PosX2LevelIndex(INFINITY), 0);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(page->LevelIndex2PosX(i), -C * static_cast<float>(i), 1e-3f);
    EXPECT_EQ(page->PosX2LevelIndex(page->LevelIndex2PosX(i)), i);
  }
}

TEST_F(LevelPageTest, DraggingPastEitherEndIsDampedAndTheReleaseSnapsBack) {
  Open();
  const int n = static_cast<int>(levels->levels.size());
  Press();
  // The damping divides a movement by 1 + 0.05 * overshoot, with the overshoot taken before the
  // movement. This first drag starts at 0 overshoot and counts in full; the next starts at 100 and
  // is divided by 6, adding about 16.7.
  Drag(100.f);
  EXPECT_NEAR(X(), 100.f, 1e-3f);  // inside the range one to one
  Drag(100.f);
  EXPECT_NEAR(X(), 100.f + 100.f / 6.f, 1e-3f);  // damped by the overshoot reached
  Step();
  EXPECT_EQ(page->currentDisplayLevelIndex(), 0);
  // The content is about 117 to the right of the first level, which would make the factor
  // negative; it is held at 0, so the first cell keeps its full size during the overshoot.
  EXPECT_NEAR(HomeSceneLevelPageItem::levelIndexFactor, 0.f, 1e-6f);
  Release(0.f);
  Step(12);  // 0.2 s of the minimum 0.3 s
  EXPECT_GT(X(), 0.5f);
  // Together with the 12 frames before, this makes 20 frames or 0.33 s, just past the minimum
  // duration.
  Step(8);
  EXPECT_NEAR(X(), 0.f, 1e-3f);

  const float limit = page->LevelIndex2PosX(n - 1);
  SetX(limit);
  Step();
  Drag(-60.f);
  Drag(-60.f);
  // The same rule holds at the far end: the first 60 counts in full, the second is divided by 1 +
  // 0.05 * 60 = 4 and adds 15.
  EXPECT_NEAR(X(), limit - 60.f - 60.f / (1.f + 0.05f * 60.f), 1e-3f);
  Release(0.f);
  Step(20);
  EXPECT_NEAR(X(), limit, 1e-3f);
  EXPECT_EQ(page->currentDisplayLevelIndex(), n - 1);
  EXPECT_FALSE(Shown(page->ccright()));
  EXPECT_TRUE(Shown(page->ccleft()));
}

TEST_F(LevelPageTest, TheReleaseThrowsTheCarouselOnByItsLastMovement) {
  Open();
  const float C = page->cellWidth();
  const int n = static_cast<int>(levels->levels.size());
  struct Case {
    float from;
    float d;  // last movement, canvas units
    int to;
  };
  // The release adds sixteen times the last movement and then picks the nearest level. With C =
  // 610, C / 32 is about 19.06. One unit less throws 289, under the half cell of 305, and stays on
  // level 1; one unit more throws 321 and reaches the next level. Three times that plus one throws
  // 931, to about 2.53 cells, hence level 3. The huge movements are clamped to the first and last
  // level.
  const std::vector<Case> cases = {
      {1, C / 32.f - 1.f, 1},  {1, -(C / 32.f + 1.f), 2}, {1, -(3.f * C / 32.f + 1.f), 3},
      {1, C / 32.f + 1.f, 0},  {1, 0.f, 1},             {1, 1e6f, 0},
      {1, -1e6f, n - 1},
  };
  for (const Case& c : cases) {
    SetX(-C * c.from);
    Step();
    Press();
    Release(c.d);
    Step(61);  // a snap lasts 1 s at most
    EXPECT_NEAR(X(), -C * static_cast<float>(c.to), 1e-3f) << "from " << c.from << " by " << c.d;
    EXPECT_EQ(page->currentDisplayLevelIndex(), c.to);
  }
  // The duration grows with the distance, up to 1 s.
  SetX(0.f);
  Step();
  Release(-1e6f);
  // 57 frames are 0.95 s, so a slide over the whole list must still be short of its end; five more
  // frames take it past 1 s.
  Step(57);
  EXPECT_GT(X(), page->LevelIndex2PosX(n - 1) + 0.5f);
  Step(5);
  EXPECT_NEAR(X(), page->LevelIndex2PosX(n - 1), 1e-3f);
}

// A flick of exactly a 32nd of a cell, thrown sixteenfold, ends half way
// between two levels: the flick wins and moves one level, from every level.
TEST_F(LevelPageTest, AFlickOfExactlyAThirtySecondOfACellMovesOneLevelFromEveryLevel) {
  Open();
  const float C = page->cellWidth();
  const float scale = page->canvasScaleFactor();
  const int n = static_cast<int>(levels->levels.size());
  // The loop starts from levels 0 to 3 and a flick from 3 goes to 4, so five levels are needed.
  ASSERT_GE(n, 5);
  for (int from = 0; from < 4; ++from) {
    // Starting from both even and odd levels matters because of the rounding to even. From level 2
    // a throw to 2.5 cells would round back to 2, and one to 1.5 would too, so plain rounding
    // would not move at all. From level 1 the same rounding happens to give the right neighbour.
    for (const int dir : {-1, 1}) {  // -1: the content goes left, to the next level
      SetX(-C * static_cast<float>(from));
      Step();
      Press();
      // C / 32 is a canvas distance; the scale factor turns it into the pointer movement that the
      // handler receives.
      Release(static_cast<float>(dir) * C / 32.f * scale);
      Step(61);
      // A positive dir moves the content right, to the level before, hence the minus. From level 0
      // that would give -1, so the expected level is clamped like the page's own.
      const int to = std::clamp(from - dir, 0, n - 1);
      EXPECT_NEAR(X(), -C * static_cast<float>(to), 1e-3f) << "from " << from << " toward " << -dir;
      EXPECT_EQ(page->currentDisplayLevelIndex(), to) << "from " << from << " toward " << -dir;
    }
  }
  // Resting exactly half way and released without a flick: to the even level.
  SetX(-C * 1.5f);
  Step();
  Release(0.f);
  Step(61);
  EXPECT_EQ(page->currentDisplayLevelIndex(), 2);
}

TEST_F(LevelPageTest, TheDisplayFollowsTheContentHalfWayThroughADrag) {
  Open();
  const float C = page->cellWidth();
  // No release follows here: the drag and one frame are enough to change the displayed level. 0.49
  // cells still round to 0, and the further 0.02 makes 0.51, which rounds to 1.
  Drag(-C * 0.49f);
  Step();
  EXPECT_EQ(page->currentDisplayLevelIndex(), 0);
  EXPECT_NEAR(HomeSceneLevelPageItem::levelIndexFactor, 0.49f, 1e-4f);
  Drag(-C * 0.02f);
  Step();
  EXPECT_EQ(page->currentDisplayLevelIndex(), 1);
  EXPECT_EQ(page->currentLevel(), L(1));
  EXPECT_EQ(TextOf(page->ccname_Text()), L(1)->title);
  EXPECT_TRUE(Shown(page->ccleft()));
}

TEST_F(LevelPageTest, TheArrowsSlideOneLevelAndAPressHaltsTheSlide) {
  Open();
  const float C = page->cellWidth();
  page->OnClickLeft();  // no level before the first
  Step(20);
  EXPECT_NEAR(X(), 0.f, 1e-3f);
  page->ccright_CustomButton()->onClick();
  Step(20);
  EXPECT_NEAR(X(), -C, 1e-3f);
  EXPECT_EQ(page->currentDisplayLevelIndex(), 1);
  page->OnClickRight();
  // Six frames are 0.1 s, less than the minimum slide of 0.3 s, so the press catches the content
  // between levels 1 and 2.
  Step(6);
  Press();
  const float halted = X();
  EXPECT_LT(halted, -C);
  EXPECT_GT(halted, -2.f * C);
  // Half a second would have finished the slide had the press not stopped it.
  Step(30);
  EXPECT_NEAR(X(), halted, 1e-4f);
}

TEST_F(LevelPageTest, ALockedLevelShowsWhichLevelToClearAndNoPlayOrChest) {
  Open();
  ASSERT_TRUE(L(1)->isLocked());
  SetX(-page->cellWidth());
  Step(2);
  EXPECT_EQ(page->currentLevel(), L(1));
  EXPECT_FALSE(Shown(page->ccplayNode()));
  EXPECT_TRUE(Shown(page->cclockedNode()));
  // The text takes the number of the level to clear, counted from one: level index 1 asks for the
  // first level.
  EXPECT_EQ(TextOf(page->cclockInfo_Text()), GameManager::GetText("@2029", {1}));
  EXPECT_EQ(TextOf(page->cclevelDescription_Text()), L(1)->template_->description->text);
  EXPECT_FALSE(Shown(page->ccchest()));
  // Being locked hides the badges, although this level has not been played either.
  EXPECT_FALSE(Shown(page->ccnewTips()));
  EXPECT_FALSE(Shown(page->cclastPlayTips()));
  EXPECT_EQ(TextOf(page->ccmaxgametime_Text()), "");
}

TEST_F(LevelPageTest, BadgesAndBestTimesByPlayAndProgress) {
  levels->Select(0);
  // Completing passes the selected level and moves the selection on, so the second call passes
  // level 1 and leaves level 2 selected.
  levels->Complete();
  levels->Complete();  // levels 0 and 1 passed, level 2 the furthest
  ASSERT_EQ(levels->max(), L(2));
  Open();
  struct Case {
    size_t level;
    int playTimes;
    float best;
    size_t selected;
    bool newBadge, lastBadge;
    std::string time;
  };
  const std::string cleared = GameManager::GetText("@2057");
  // The new badge needs zero plays; the last-played badge needs the selected level with at least
  // one play. A passed level shows the cleared text whatever its best time is. Otherwise the time
  // is cut to whole seconds: 95.7 becomes 01:35, not 01:36, and 725 becomes 12:05. With no best
  // time the text stays empty.
  const std::vector<Case> cases = {
      {0, 3, 200.f, 1, false, false, cleared},
      {1, 2, 0.f, 1, false, true, cleared},
      {2, 0, 0.f, 1, true, false, ""},
      {2, 0, 0.f, 2, true, false, ""},  // never played wins over last played
      {2, 1, 95.7f, 1, false, false, GameManager::GetText("@2056", {"01:35"})},
      {2, 4, 725.f, 2, false, true, GameManager::GetText("@2056", {"12:05"})},
  };
  for (const Case& c : cases) {
    L(c.level)->playTimes = c.playTimes;
    L(c.level)->maxGameTime = c.best;
    ASSERT_TRUE(levels->Select(static_cast<int>(c.selected)));
    // Calling the handler directly shows a level without scrolling to it, so the selected level
    // and the shown one can differ.
    page->OnNotifyLevelDisplayChanged(static_cast<int>(c.level));
    SCOPED_TRACE("level " + std::to_string(c.level) + " played " + std::to_string(c.playTimes));
    EXPECT_EQ(Shown(page->ccnewTips()), c.newBadge);
    EXPECT_EQ(Shown(page->cclastPlayTips()), c.lastBadge);
    EXPECT_EQ(TextOf(page->ccmaxgametime_Text()), c.time);
    EXPECT_TRUE(Shown(page->ccplayNode()));
    // A display change marks the chest button for redrawing; the redraw itself waits for a later
    // frame.
    EXPECT_TRUE(page->chestBoxDirty());
  }
}

TEST_F(LevelPageTest, TheStaminaAreaShowsTheSelectedHeroAndTicksEverySecond) {
  Open();
  PlayerData* hero = players->selected();
  ASSERT_NE(hero, nullptr);
  const int max = hero->maxStamina();
  const int cost = GameManager::config()->constant->levelStaminaCost;
  // These lambdas read the page afresh at each call, so the same checks can be repeated after
  // every change of stamina.
  auto value = [&] { return TextOf(page->ccstaminaValue_Text()); };
  auto countdown = [&] { return TextOf(page->ccstaminaCountdown_Text()); };
  auto fill = [&] { return page->ccstaminaProgress_Image()->fillAmount(); };
  EXPECT_EQ(value(), std::to_string(max) + "/" + std::to_string(max));
  EXPECT_EQ(countdown(), "");
  EXPECT_NEAR(fill(), 1.f, 1e-6f);
  EXPECT_EQ(page->ccstaminaPlayerIcon_Image()->sprite()->name, hero->template_->icon);

  ASSERT_TRUE(hero->CostStamina(cost, "test"));
  Step(61);  // the 1 s timer redraws
  EXPECT_EQ(value(), std::to_string(max - cost) + "/" + std::to_string(max));
  EXPECT_NEAR(fill(), static_cast<float>(max - cost) / static_cast<float>(max), 1e-5f);
  // The remaining time is read after the redraw and formatted as minutes and seconds, so that 125
  // would give 02:05.
  const int left = hero->staminaRecoverCountdown();
  ASSERT_GT(left, 0);
  char expect[16];
  std::snprintf(expect, sizeof expect, "%02d:%02d", left / 60, left % 60);
  EXPECT_EQ(countdown(), expect);
  EXPECT_EQ(page->ccstaminaCostValue_Text()->color(), engine::Color(1.f, 1.f, 1.f, 1.f));

  hero->RecoverStamina(cost + 10, "test");  // above the maximum after an advert
  page->OnTickBySeconds();
  // The label shows the real amount above the maximum, while the bar is capped at full and the
  // countdown is gone, as nothing is left to recover.
  EXPECT_EQ(value(), std::to_string(max + 10) + "/" + std::to_string(max));
  EXPECT_NEAR(fill(), 1.f, 1e-6f);
  EXPECT_EQ(countdown(), "");

  // The hero holds max + 10, so this leaves cost - 1, one short of a run, and the cost turns red.
  ASSERT_TRUE(hero->CostStamina(max + 10 - (cost - 1), "test"));
  page->OnTickBySeconds();
  EXPECT_EQ(page->ccstaminaCostValue_Text()->color(), engine::Color(1.f, 0.f, 0.f, 1.f));
}

TEST_F(LevelPageTest, PlayWithEnoughStaminaSpendsItAndStartsTheDisplayedLevel) {
  levels->Select(0);
  levels->Complete();
  levels->Complete();
  Open();
  EXPECT_EQ(page->currentDisplayLevelIndex(), 2);  // the selected level
  PlayerData* hero = players->selected();
  const int before = hero->stamina();
  const int cost = GameManager::config()->constant->levelStaminaCost;
  // The arrow changes the displayed level and leaves the selected one at index 2, so the checks
  // below can tell which of the two the button starts.
  page->OnClickLeft();
  Step(20);
  ASSERT_EQ(page->currentDisplayLevelIndex(), 1);
  // Both lists are cleared together because playLevels[i] holds the level reported with events[i].
  services->events.clear();
  services->playLevels.clear();
  page->ccplay_CustomButton()->onClick();
  EXPECT_EQ(hero->stamina(), before - cost);
  EXPECT_EQ(levels->selected(), L(1));
  EXPECT_EQ(TextOf(page->ccstaminaValue_Text()),
            std::to_string(before - cost) + "/" + std::to_string(hero->maxStamina()));
  // Stamina first, while the level selected before (the third) is still
  // the one played; then the button, with the displayed level selected.
  ASSERT_EQ(services->events.size(), 2u);
  // rfind with position 0 matches only at the start, so this tests the event's name whatever
  // parameters follow it.
  EXPECT_EQ(services->events[0].rfind("zq_cost_health", 0), 0u) << services->events[0];
  EXPECT_EQ(services->playLevels[0], "3");
  EXPECT_EQ(services->events[1], "zq_button_click type=home_play_enough");
  EXPECT_EQ(services->playLevels[1], "2");
  EXPECT_TRUE(LoadingScene::Loading);
  EXPECT_EQ(LoadingScene::NextScene, "GameScene");
  EXPECT_TRUE(PopupPanel::popups().empty());
}

TEST_F(LevelPageTest, ARefusedSceneChangePaysNoStamina) {
  Open();
  // A resources root with the interface but without the game scene.
  testing_support::TempDir root;
  // The page was opened from the full assets; from here on the scene change finds its loading
  // scene but not its target.
  std::filesystem::copy(testing_support::AssetsDir() / "UI", root.path() / "UI", std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(root.path() / "Scenes");
  std::filesystem::copy(testing_support::AssetsDir() / "Scenes" / "LoadingScene.scene.json", root.path() / "Scenes");
  UseResourcesRoot(root.path());
  PlayerData* hero = players->selected();
  const int before = hero->stamina();
  services->events.clear();
  // The stamina may be taken only once the scene change is accepted. Otherwise the player would
  // pay for a run that does not start, and the events would report it.
  page->OnClickPlay();
  EXPECT_EQ(logs->Count("no scene named 'GameScene'"), 1u);
  EXPECT_EQ(hero->stamina(), before);
  EXPECT_EQ(services->Count("zq_cost_health"), 0u);
  EXPECT_EQ(services->Count("zq_button_click type=home_play_enough"), 0u);
  EXPECT_FALSE(LoadingScene::Loading);
  // With the scene back the same tap pays once and goes.
  UseResourcesRoot(testing_support::AssetsDir());
  page->OnClickPlay();
  EXPECT_TRUE(LoadingScene::Loading);
  EXPECT_EQ(hero->stamina(), before - GameManager::config()->constant->levelStaminaCost);
  page->OnClickPlay();  // a second tap while it loads
  EXPECT_EQ(hero->stamina(), before - GameManager::config()->constant->levelStaminaCost);
}

TEST_F(LevelPageTest, ASecondTapWhileTheRunLoadsPaysNothing) {
  Open();
  PlayerData* hero = players->selected();
  const int before = hero->stamina();
  // Setting the flag by hand stands for a running change, so the tap must stop before it touches
  // the stamina.
  LoadingScene::Loading = true;  // a change already under way
  page->OnClickPlay();
  EXPECT_EQ(hero->stamina(), before);
  LoadingScene::Loading = false;
}

TEST_F(LevelPageTest, ShortStaminaOpensTheOfferAndAChangedHeroOpensTheHeroTab) {
  Open();
  PlayerData* hero = players->selected();
  const int cost = GameManager::config()->constant->levelStaminaCost;
  // Leaves cost - 1, the largest amount that still cannot pay for a run.
  ASSERT_TRUE(hero->CostStamina(hero->stamina() - (cost - 1), "test"));
  const int before = hero->stamina();
  services->events.clear();
  page->OnClickPlay();
  EXPECT_EQ(hero->stamina(), before);
  EXPECT_EQ(levels->selected(), L(0));
  EXPECT_EQ(services->Count("zq_button_click type=home_play_noenough"), 1u);
  // This has to stop the test on an empty list, since back() on an empty container is undefined.
  ASSERT_FALSE(PopupPanel::popups().empty());
  auto* box = dynamic_cast<StaminaMessageBox*>(PopupPanel::popups().back());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->target(), page->ccstaminaIconTransform());
  ASSERT_TRUE(box->onChangePlayer);

  // A hero not owned is only shown on the hero page; an owned one also plays.
  ASSERT_GE(players->players.size(), 2u);
  PlayerData* other = players->players[1].get();
  ASSERT_FALSE(other->getted);
  // Choosing a hero that is not owned changes the checked hero and the tab, but the selected hero,
  // whose stamina pays for runs, stays the same.
  box->onChangePlayer(other);
  EXPECT_EQ(players->selected(), hero);
  EXPECT_EQ(players->checkedPlayer(), other);
  ASSERT_NE(bar->selectedItem(), nullptr);
  EXPECT_EQ(bar->selectedItem()->capacity(), HomeCapacity::hero);
  // Once owned, the same choice selects the hero as well; a null choice after it must leave that
  // selection alone.
  other->Get("coin");
  page->OnStaminaPlayerChanged(other);
  EXPECT_EQ(players->selected(), other);
  page->OnStaminaPlayerChanged(nullptr);
  EXPECT_EQ(players->selected(), other);
}

TEST_F(LevelPageTest, ComingBackToTheTabJumpsToTheSelectedLevelAtOnce) {
  levels->Select(0);
  levels->Complete();
  levels->Complete();
  Open();
  const float C = page->cellWidth();
  EXPECT_NEAR(X(), -2.f * C, 1e-3f);
  EXPECT_NEAR(HomeSceneLevelPageItem::levelIndexFactor, 2.f, 1e-5f);
  page->OnClickLeft();
  // Three frames are 0.05 s, so the tab changes while the content is still moving away from level
  // 2.
  Step(3);
  bar->SelectItem(HomeCapacity::talent, 0.f);  // leaves the page mid-slide
  EXPECT_FALSE(page->gameObject()->activeSelf());
  const float left = X();
  Step(30);
  EXPECT_NEAR(X(), left, 1e-4f);  // the slide was stopped
  bar->SelectItem(HomeCapacity::battle, 0.f);
  EXPECT_TRUE(page->gameObject()->activeSelf());
  // There is no Step after the tab returns, so the jump, the index and the title must all be done
  // within SelectItem. The arrow had not changed the selected level, so the page goes back to
  // index 2.
  EXPECT_NEAR(X(), -2.f * C, 1e-3f);
  EXPECT_EQ(page->currentDisplayLevelIndex(), 2);
  EXPECT_EQ(TextOf(page->ccname_Text()), L(2)->title);
}

TEST_F(LevelPageTest, TheChestButtonFollowsTheChestsOfTheShownLevel) {
  Level* level = L(0);
  ASSERT_GE(level->chestRewards.size(), 1u);
  // Set before Open, so the first drawing of the chest button already counts these chests as open.
  level->maxGameTime = 10000.f;  // every survival chest open
  Open();
  auto sprite = [&] { return page->ccchestIcon_Image()->sprite()->name; };
  EXPECT_TRUE(Shown(page->ccchest()));
  EXPECT_TRUE(Shown(page->ccchestreddot()));
  EXPECT_EQ(sprite(), "chest_rare_close");
  EXPECT_FALSE(page->chestBoxDirty());

  // Each open chest holds two rewards, the normal one and the one for an advert. The red dot stays
  // as long as either of them can be taken, so taking the normal one alone does not clear it.
  for (const auto& chest : level->chestRewards)
    if (chest->hasOpened()) {
      chest->GetNormalRewards();
      EXPECT_TRUE(page->chestBoxDirty());
      Step();
      EXPECT_TRUE(Shown(page->ccchestreddot()));  // the advert reward is left
      chest->GetGetfreeRewards();
    }
  Step();
  EXPECT_FALSE(Shown(page->ccchestreddot()));  // the clear chest is still closed
  // The icon opens only when every chest has been emptied; the clear chest still holds its
  // rewards, so it stays closed although the dot is gone.
  EXPECT_EQ(sprite(), "chest_rare_close");
  for (const auto& chest : level->chestRewards) {
    chest->hasNormalRewardsGetted = true;
    chest->hasGetfreeRewardsGetted = true;
  }
  // Writing the flags directly tells nobody, so the callback is raised by hand to have the page
  // redraw its button.
  LevelChestRewards::onGetted();
  Step();
  EXPECT_EQ(sprite(), "chest_rare_open");

  services->events.clear();
  page->ccchest_CustomButton()->onClick();
  EXPECT_EQ(services->Count("zq_button_click type=home_box_1"), 1u);
  auto* panel = bar->ccpopup()->GetComponentInChildren<HomeSceneLevelChestRewardsPanel>(true);
  EXPECT_NE(panel, nullptr);
}

TEST_F(LevelPageTest, TheShippedPageCarriesEveryNodeItUses) {
  Open();
  // The nodes are looked up by name, so renaming one in the shipped layout breaks the page; the
  // message names the node that is gone.
  for (const char* name : {"bg", "mapList", "left", "right", "name", "newTips", "newText", "lastPlayTips",
                           "lastPlayText", "maxgametime", "playNode", "play", "staminaCostValue", "lockedNode",
                           "lockInfo", "levelDescription", "staminaPlayerIcon", "staminaValue", "staminaProgress",
                           "staminaCountdown", "staminaIcon", "chest", "chestIcon", "chestreddot",
                           "MoreGameNativeTemplate"})
    EXPECT_NE(VoskUtils::FindGameObjectByNameInAllChildren(page->gameObject(), name), nullptr) << name;
  EXPECT_NE(page->ccbg()->GetComponent<UGUIEvent>(), nullptr);
  EXPECT_EQ(logs->Count(engine::LogLevel::Error), 0u);
}

}  // namespace

namespace {

// A finger on the shipped scene: the carousel's touch area takes the drag
// (cells and list take no touches) and the release snaps to a level.
TEST_F(LevelPageTest, AFingerOnTheShippedSceneDragsTheCarousel) {
  // Destroying the old canvas and letting a frame pass keeps the search by the name "Canvas" below
  // from finding it instead of the scene's own.
  engine::Destroy(canvas);  // the scene brings its own
  Step();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  bar = GameObject::Find("Canvas")->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  page = dynamic_cast<HomeSceneLevelPage*>(bar->GetPage(HomeCapacity::battle));
  ASSERT_NE(page, nullptr);
  engine::Vector3 c[4];
  page->ccmapList()->rectTransform()->GetWorldCorners(c);
  // Corners 0 and 2 are opposite ones, so their mean is the centre of the list.
  engine::Vector2 p{(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
  engine::Input::InjectPointerDown(p);
  Step();
  // Twelve moves of 30 make 360 pixels, more than half of a 610 wide cell and less than one and a
  // half, so level 1 is the nearest. A frame after each move delivers it as a drag of its own.
  for (int i = 0; i < 12; ++i) {  // past half a cell
    p.x -= 30.f;
    engine::Input::InjectPointerMove(p);
    Step();
  }
  EXPECT_LT(X(), -100.f);
  engine::Input::InjectPointerUp(p);
  // 70 frames outlast the longest snap of 1 s.
  Step(70);
  // The finger stopped before it lifted: no throw, the nearest level.
  EXPECT_EQ(page->currentDisplayLevelIndex(), 1);
  EXPECT_NEAR(X(), page->LevelIndex2PosX(1), 1e-3f);
}

}  // namespace

namespace {

using engine::Json;

// A native promotion stored ready by an earlier launch, its picture cached.
void StoreReadyNative(const std::filesystem::path& dataFolder) {
  engine::PixelBuffer px;
  px.Resize(160, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x) {
      uint8_t* p = px.At(x, y);
      // The edge of the hill waves by up to ten rows around row 60. Hill and sky share the same
      // green value and differ in red and blue, which is what the pixel check relies on.
      const bool hill = y > 60 + static_cast<int>(10 * std::sin(x / 20.0));
      p[0] = hill ? 60 : 110, p[1] = hill ? 170 : 170, p[2] = hill ? 70 : 240, p[3] = 255;
    }
  std::filesystem::create_directories(dataFolder / "MoreGame");
  // The file carries the hash given in the advert below, which ties the cached picture to its
  // entry.
  ASSERT_TRUE(engine::ImageCodec::WritePng(px, dataFolder / "MoreGame" / "poster.png"));
  const Json advert = Json::parse(R"({
    "siteId": 31, "adFormat": "Native", "targetType": "Url", "url": "https://game.example.net/skyforge",
    "material": {"adId": 5, "title": "Sky Forge", "description": "Build a city in the clouds",
                 "images": [{"url": "https://cdn.example.net/poster.png", "hash": "poster"}]}
  })");
  // The advert is stored under "level", the slot that the level page shows.
  engine::Prefs::SetString(MoreGameBuffer::Key(), Json{{"level", advert}}.dump());
  engine::Prefs::Save();
}

TEST_F(LevelPageTest, AReadyNativePromotionShowsInItsNodeAndOpensItsPage) {
  // The stored entry and its picture have to exist before Setup, which makes the promotion ready
  // from them; the page then finds it ready when it opens.
  StoreReadyNative(data->path());
  MoreGameManager::Instance()->Setup("abcdefghij0123456789ABCDEFGHIJ0123456789", "{}", nullptr, {}, {}, {});
  ASSERT_TRUE(MoreGameManager::Instance()->IsNativeReady());
  Open();
  GameObject* node = page->ccMoreGameNativeTemplate();
  ASSERT_TRUE(Shown(node));
  auto* view = node->GetComponent<MoreGameViewNative>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(MoreGameView::FindComponent<engine::Text>(node, "Title")->text(), "Sky Forge");
  EXPECT_EQ(MoreGameView::FindComponent<engine::Text>(node, "Description")->text(), "Build a city in the clouds");
  // The poster is decoded off the frame and shows a few frames later.
  auto* frame = MoreGameView::FindComponent<engine::RawImage>(node, "VideoPlayer");
  ASSERT_NE(frame, nullptr);
  // Decoding runs beside the frames, so the test waits for the texture rather than for a fixed
  // number of steps.
  EXPECT_TRUE(PumpUntil([&] { return frame->texture() != nullptr; }, 0.f));

  // The pixel check needs real drawing, so an offscreen backend of the screen's size is installed,
  // and a few frames are drawn before the picture is taken.
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  Step(3);
  const engine::PixelBuffer px = testing_support::SaveScreenshot("LevelPageNativePromotion");
  // The poster's green hill inside the node.
  engine::Vector3 c[4];
  static_cast<engine::RectTransform*>(node->transform())->GetWorldCorners(c);  // screen pixels, origin bottom-left
  // World corners count y from the bottom and the pixel buffer from the top, so the top edge
  // becomes 1280 - c[2].y. The hill's red 60 and blue 70 pass the test, while the sky's 110 and
  // 240 do not.
  EXPECT_GT(testing_support::CountPixels(px, int(c[0].x), int(1280 - c[2].y), int(c[2].x), int(1280 - c[0].y),
                                         [](const uint8_t* p) { return p[1] > 150 && p[0] < 90 && p[2] < 100; }),
            200);

  node->GetComponent<engine::Button>()->onClick.Raise();
  EXPECT_EQ(openedUrls, std::vector<std::string>{"https://game.example.net/skyforge"});
  // Leaving and coming back does not ask again.
  MoreGameManager::Instance()->HideNative();
  EXPECT_FALSE(Shown(node));
  // Finding the node by its id shows that hiding has only switched it off and not destroyed it.
  EXPECT_NE(engine::Object::Find(node->id()), nullptr);
}

}  // namespace
