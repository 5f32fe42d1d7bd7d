// The chest rewards panel: one row per chest of the level, each row's look
// by the chest's state, and the two rewards taken once each.
#include <algorithm>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include "data/GameManager.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/ScrollRectSwapper.h"
#include "home/HomeSceneLevelChestRewardsPanel.h"
#include "home/TokenBox.h"
#include "frame/ParticleSystemTarget.h"
#include "tests/data/HeldAdverts.h"
#include "tests/home/LevelPageFixture.h"

namespace {

using engine::GameObject;
using home_test::LevelPageTest;

// OpenPanel and Rows give the tests a panel and its rows in chest order. Most tests then write the
// level's or chest's state directly and call Refresh on the row, since a plain field write redraws
// nothing by itself.
class ChestPanelTest : public LevelPageTest {
 protected:
  HomeSceneLevelChestRewardsPanel* OpenPanel(Level* level) {
    HomeSceneLevelChestRewardsPanel::Create(level, canvas->transform());
    // Create's result is not used here, so the panel is looked up under the canvas, inactive ones
    // included. The last one found is taken as the newest; null means that no panel was made.
    auto panels = canvas->GetComponentsInChildren<HomeSceneLevelChestRewardsPanel>(true);
    return panels.empty() ? nullptr : panels.back();
  }
  // The live rows by chest, in the list's order.
  static std::vector<HomeSceneLevelChestRewardsItem*> Rows(HomeSceneLevelChestRewardsPanel* panel) {
    std::vector<HomeSceneLevelChestRewardsItem*> rows;
    // The swapper's cell list can hold free cells and cells without an object; neither stands for
    // a chest on show, so both are passed over.
    for (const auto& c : panel->ccview_ScrollRectSwapper()->cells())
      if (!c.free && c.gameObject) rows.push_back(c.gameObject->GetComponent<HomeSceneLevelChestRewardsItem>());
    // Cells need not be stored in display order. Sorting by falling y puts the topmost row first,
    // which makes rows[0] the row of chestRewards[0].
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) {
      return a->transform()->localPosition().y > b->transform()->localPosition().y;
    });
    return rows;
  }
  // Reads the node's own flag, not that of its parents. A null node counts as off.
  static bool On(GameObject* go) { return go && go->activeSelf(); }
  static std::string SpriteOf(engine::Image* i) { return i && i->sprite() ? i->sprite()->name : "<none>"; }
};

TEST_F(ChestPanelTest, RowsShowEachChestClosedOrOpenWithItsRewards) {
  Level* level = L(0);
  ASSERT_EQ(level->chestRewards.size(), 2u);
  HomeSceneLevelChestRewardsPanel* panel = OpenPanel(level);
  ASSERT_NE(panel, nullptr);
  auto rows = Rows(panel);
  ASSERT_EQ(rows.size(), 2u);
  HomeSceneLevelChestRewardsItem* survive = rows[0];
  HomeSceneLevelChestRewardsItem* clear = rows[1];
  // The tests below address rows by index, so the match between row and chest is settled before
  // anything else is compared.
  ASSERT_EQ(survive->chest(), level->chestRewards[0].get());
  ASSERT_EQ(survive->chest()->template_->condition, levelCondition::gameTimes);
  const int s = survive->chest()->template_->gameTimes;
  // The title takes whole minutes and the seconds left over: 150 seconds would give 2 and 30.
  EXPECT_EQ(survive->cctitle_Text()->text(), GameManager::GetText("@2073", {s / 60, s % 60}));
  EXPECT_EQ(clear->cctitle_Text()->text(), GameManager::GetText("@2074"));

  for (auto* row : rows) {  // nothing opened yet
    EXPECT_FALSE(On(row->ccnormalNode()));
    EXPECT_FALSE(On(row->ccgetfreeNode()));
    // While closed, the two sides wear different lock boards; once the chest opens, both change to
    // the same open board.
    EXPECT_EQ(SpriteOf(row->ccnormalBg_Image()), "chest_free_boardlock");
    EXPECT_EQ(SpriteOf(row->ccgetfreeBg_Image()), "chest_rare_boardlock");
    EXPECT_EQ(row->cctitleBox_Image()->color(), engine::Color(0.f, 0.f, 0.f, 1.f));
  }

  // Surviving exactly the chest's time is not enough; a little more is.
  level->maxGameTime = static_cast<float>(s);
  // The comparison is strict. With a chest time of 60, a best time of 60 keeps it closed and 60.5
  // opens it.
  survive->Refresh();
  EXPECT_FALSE(On(survive->ccnormalNode()));
  level->maxGameTime = static_cast<float>(s) + 0.5f;
  survive->Refresh();
  EXPECT_TRUE(On(survive->ccnormalNode()));
  EXPECT_TRUE(On(survive->ccgetfreeNode()));
  EXPECT_EQ(SpriteOf(survive->ccnormalBg_Image()), "chest_free_board");
  EXPECT_EQ(SpriteOf(survive->ccgetfreeBg_Image()), "chest_free_board");
  EXPECT_EQ(survive->cctitleBox_Image()->color(), engine::Color(1.f, 1.f, 1.f, 1.f));
  EXPECT_EQ(SpriteOf(survive->ccgetfreeRewardIcon_Image()), survive->chest()->template_->rewardsIcon);
  EXPECT_EQ(survive->ccnormalCoinRewards_Text()->text(), std::to_string(survive->chest()->template_->coinRewards));
  // The advert side describes the chest's first attribute unit, so an opened chest needs at least
  // one; front() on an empty list is undefined.
  EXPECT_EQ(survive->ccgetfreeRewardDesc_Text()->text(), survive->chest()->attributeUnits.front()->incrementDescription());
  EXPECT_FALSE(survive->ccgetfreeRewardDesc_Text()->text().empty());
  EXPECT_TRUE(On(survive->ccget()));
  EXPECT_FALSE(On(survive->ccnormalRewardGetted()));
  EXPECT_TRUE(On(survive->ccgetfree()));
  EXPECT_FALSE(On(survive->ccgetfreeRewardGetted()));
  // The button carries its own advert tag, which keeps this placement apart from the other
  // rewarded ones.
  EXPECT_EQ(survive->ccgetfree_CustomButton()->adTrack, GameManager::eAdsTag::reward_home_level_chest_getfree);

  // The clear chest opens once a later level is unlocked.
  levels->Select(0);
  levels->Complete();
  clear->Refresh();
  EXPECT_TRUE(On(clear->ccnormalNode()));

  panel->ccclose_CustomButton()->onClick();
  // A frame runs before the search, so the panel may take until the end of the frame to go.
  Step();
  EXPECT_EQ(canvas->GetComponentInChildren<HomeSceneLevelChestRewardsPanel>(true), nullptr);
}

TEST_F(ChestPanelTest, EachRewardIsTakenOnceAndTheLevelPageNoticesAtTheNextFrame) {
  Level* level = L(0);
  // Set before the page opens, so that its first draw already finds a reward waiting and shows the
  // red dot.
  level->maxGameTime = 1000.f;
  Open();
  // The coin counter is read further down through TokenBox::instance(), which needs a box to
  // exist.
  ASSERT_NE(TokenBox::Create(canvas->transform()), nullptr);
  ASSERT_TRUE(Shown(page->ccchestreddot()));
  HomeSceneLevelChestRewardsPanel* panel = OpenPanel(level);
  ASSERT_NE(panel, nullptr);
  HomeSceneLevelChestRewardsItem* row = Rows(panel).at(0);
  LevelChestRewards* chest = row->chest();
  const int coins = GameManager::coin();

  row->ccget_CustomButton()->onClick();
  EXPECT_EQ(GameManager::coin(), coins + chest->template_->coinRewards);
  EXPECT_TRUE(chest->hasNormalRewardsGetted);
  EXPECT_FALSE(On(row->ccget()));
  EXPECT_TRUE(On(row->ccnormalRewardGetted()));
  // The label's node is named after its text key, so the same string serves for the lookup and for
  // the expected text.
  auto* claimed = VoskUtils::FindComponent<engine::Text>(row->ccnormalRewardGetted(), "@6430");
  ASSERT_NE(claimed, nullptr);
  EXPECT_EQ(claimed->text(), GameManager::GetText("@6430"));
  // No Step lies between the tap and this check: the counter has to follow the coins at once.
  EXPECT_EQ(TokenBox::instance()->cccoinCount_Text()->text(), CustomExtension::KM(GameManager::coin()));
  // The handler is called directly because the button is hidden by now. The chest's own flag has
  // to stop the second payment, not the button's visibility.
  row->OnClickGet();  // a stray second tap pays nothing
  EXPECT_EQ(GameManager::coin(), coins + chest->template_->coinRewards);
  // Taking a reward marks the page's chest box as dirty; the frame that follows works out the red
  // dot again.
  EXPECT_TRUE(page->chestBoxDirty());
  Step();
  EXPECT_TRUE(Shown(page->ccchestreddot()));  // the advert reward is still there

  const int afterNormal = GameManager::coin();
  row->ccgetfree_CustomButton()->onClick();  // the test advert always pays
  EXPECT_EQ(GameManager::coin(), afterNormal + chest->template_->getfreeCoinRewards);
  EXPECT_TRUE(chest->hasGetfreeRewardsGetted);
  EXPECT_FALSE(On(row->ccgetfree()));
  EXPECT_TRUE(On(row->ccgetfreeRewardGetted()));
  // A repeated positive answer finds the reward already taken, so neither the coins nor the flag
  // may change.
  row->OnGetfreeRewarded(true);
  EXPECT_EQ(GameManager::coin(), afterNormal + chest->template_->getfreeCoinRewards);
  Step();
  EXPECT_FALSE(Shown(page->ccchestreddot()));  // the clear chest is still closed
}

TEST_F(ChestPanelTest, AFailedAdvertGrantsNothingAndAClosedChestPaysNothing) {
  Level* level = L(0);
  HomeSceneLevelChestRewardsPanel* panel = OpenPanel(level);
  ASSERT_NE(panel, nullptr);
  HomeSceneLevelChestRewardsItem* row = Rows(panel).at(0);
  const int coins = GameManager::coin();
  row->OnClickGet();  // closed: the buttons are hidden, and a stray call pays nothing
  row->OnClickGetfree();
  EXPECT_EQ(GameManager::coin(), coins);
  EXPECT_FALSE(row->chest()->hasNormalRewardsGetted);
  EXPECT_FALSE(row->chest()->hasGetfreeRewardsGetted);
  // From here the chest is open, so the refusal below can come from the failed advert and not from
  // the lock.
  level->maxGameTime = 1000.f;
  row->Refresh();
  row->OnGetfreeRewarded(false);
  EXPECT_EQ(GameManager::coin(), coins);
  // After a failure the button stays, so the player can ask for the advert again.
  EXPECT_TRUE(On(row->ccgetfree()));
}

TEST_F(ChestPanelTest, CoinAmountsUseTheShortForm) {
  for (Level* level : {L(3), L(4)}) {
    level->maxGameTime = 10000.f;
    HomeSceneLevelChestRewardsPanel* panel = OpenPanel(level);
    ASSERT_NE(panel, nullptr);
    for (auto* row : Rows(panel)) {
      const auto* t = row->chest()->template_;
      // A closed row is skipped: its amounts are not part of this check.
      if (!row->chest()->hasOpened()) continue;
      EXPECT_EQ(row->ccnormalCoinRewards_Text()->text(), CustomExtension::KM(t->coinRewards));
      EXPECT_EQ(row->ccgetfreeCoinRewards_Text()->text(), CustomExtension::KM(t->getfreeCoinRewards));
      // These two literal checks run where the level data holds such an amount. They pin the
      // format itself, 1200 as 1.2K and 700 unchanged, while the comparisons above hold only row
      // and formatter together.
      if (t->getfreeCoinRewards == 1200) {
        EXPECT_EQ(row->ccgetfreeCoinRewards_Text()->text(), "1.2K");
      }
      if (t->coinRewards == 700) {
        EXPECT_EQ(row->ccnormalCoinRewards_Text()->text(), "700");
      }
    }
    panel->OnClickClose();
    Step();
  }
}

TEST_F(ChestPanelTest, APanelWithoutALevelIsRefused) {
  HomeSceneLevelChestRewardsPanel::Create(nullptr, canvas->transform());
  EXPECT_EQ(canvas->GetComponentInChildren<HomeSceneLevelChestRewardsPanel>(true), nullptr);
  // The refusal is logged exactly once and leaves no half-built panel under the canvas.
  EXPECT_EQ(logs->Count("chest panel: no level"), 1u);
}

}  // namespace

namespace {

// Adverts that answer when the test says so.
class LateAdverts : public frame_test::ServicesFake {
 public:
  // Keeps the callback without calling it. There is one slot, so a second request would replace
  // the first one's callback.
  void ShowIncentivizedAd(std::function<void(bool)> done) override { pending = std::move(done); }
  std::function<void(bool)> pending;
};

// Swaps the adverts after the base fixture has built its canvas. The old services are stopped
// before GameManager starts on the new ones, and the manager pointers are read again because the
// base's date from before that Init.
class ChestPanelLateAdvertTest : public ChestPanelTest {
 protected:
  void SetUp() override {
    ChestPanelTest::SetUp();
    frame_test::ServicesFake::Stop();
    late = std::make_shared<LateAdverts>();
    GameManager::Init(late);
    levels = LevelManager::instance();
    players = PlayerManager::instance();
  }
  std::shared_ptr<LateAdverts> late;
};

// Adverts held until the test answers them.
class ChestPanelHeldAdvertTest : public ChestPanelTest {
 protected:
  // Same order as in the fixture above: base set-up, stop, Init, fresh manager pointers. The token
  // box is made last, under the new services.
  void SetUp() override {
    ChestPanelTest::SetUp();
    frame_test::ServicesFake::Stop();
    held = std::make_shared<HeldAdverts<frame_test::ServicesFake>>();
    GameManager::Init(held);
    levels = LevelManager::instance();
    players = PlayerManager::instance();
    ASSERT_NE(TokenBox::Create(canvas->transform()), nullptr);
  }
  // Coin flights under way.
  size_t Flights() const { return canvas->GetComponentsInChildren<ParticleSystemTarget>(true).size(); }
  std::shared_ptr<HeldAdverts<frame_test::ServicesFake>> held;
};

TEST_F(ChestPanelHeldAdvertTest, EachRewardPaysOnceAndFliesOnceWhateverTheAdvertDoesLate) {
  const struct {
    const char* name;
    bool takeCoinsMeanwhile;  // the row's coin reward tapped while the advert is under way
    bool watched;
  } cases[] = {
      {"coins taken meanwhile, the advert pays", true, true},
      {"coins taken meanwhile, the advert fails", true, false},
      {"the advert pays", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Level* level = L(0);
    level->maxGameTime = 1000.f;
    LevelChestRewards* chest = level->chestRewards[0].get();
    // All cases share one chest object, so what the previous case took has to be given back before
    // the panel is drawn.
    chest->hasNormalRewardsGetted = chest->hasGetfreeRewardsGetted = false;
    HomeSceneLevelChestRewardsPanel* panel = OpenPanel(level);
    ASSERT_NE(panel, nullptr);
    HomeSceneLevelChestRewardsItem* row = Rows(panel).at(0);
    ASSERT_EQ(row->chest(), chest);
    // Coin flights of an earlier case may still be in the air, so new ones are counted from this
    // number.
    const size_t flights = Flights();
    const int coins = GameManager::coin();
    row->ccgetfree_CustomButton()->onClick();
    // The request is out but unanswered; the coins must not move until the answer comes.
    ASSERT_EQ(held->heldRewarded(), 1u);
    EXPECT_EQ(GameManager::coin(), coins);
    if (c.takeCoinsMeanwhile) row->ccget_CustomButton()->onClick();
    // One request is answered three times: the real answer, the same callback again, and a direct
    // call on the row. Only the first may count.
    held->ReleaseRewarded(c.watched);
    held->RepeatRewarded(c.watched);
    row->OnGetfreeRewarded(c.watched);  // a late answer of an earlier request
    // With rewards of 100 for the coins and 200 for the advert, the three cases would pay 300, 100
    // and 200.
    const int expected = (c.takeCoinsMeanwhile ? chest->template_->coinRewards : 0) +
                         (c.watched ? chest->template_->getfreeCoinRewards : 0);
    EXPECT_EQ(GameManager::coin(), coins + expected);
    EXPECT_EQ(chest->hasGetfreeRewardsGetted, c.watched);
    // The first case adds two flights and the other two add one each; a repeated answer must not
    // launch another.
    EXPECT_EQ(Flights(), flights + (c.takeCoinsMeanwhile ? 1 : 0) + (c.watched ? 1 : 0)) << "coins fly per grant";
    EXPECT_EQ(On(row->ccgetfree()), !c.watched);
    panel->OnClickClose();
    Step(2);
  }
}

// The advert's answer can come after the panel is closed: the player
// watched it, so the chest that asked still pays, once.
TEST_F(ChestPanelLateAdvertTest, AnAdvertThatEndsAfterTheCloseStillPaysItsChest) {
  Level* level = L(0);
  level->maxGameTime = 1000.f;
  HomeSceneLevelChestRewardsPanel* panel = OpenPanel(level);
  ASSERT_NE(panel, nullptr);
  HomeSceneLevelChestRewardsItem* row = Rows(panel).at(0);
  // The chest belongs to the level and outlives the panel. The row does not, so nothing below the
  // close may go through row.
  LevelChestRewards* chest = row->chest();
  const int coins = GameManager::coin();
  row->ccgetfree_CustomButton()->onClick();
  // A stored callback proves that the advert was requested; calling an empty std::function would
  // throw.
  ASSERT_TRUE(late->pending);
  EXPECT_EQ(GameManager::coin(), coins);
  panel->OnClickClose();
  Step(2);
  // The answer arrives with the panel and its rows gone, so the callback must reach the chest
  // without them.
  late->pending(true);
  EXPECT_TRUE(chest->hasGetfreeRewardsGetted);
  EXPECT_EQ(GameManager::coin(), coins + chest->template_->getfreeCoinRewards);
}

}  // namespace

namespace {

// The panel as drawn over the shipped home scene, offscreen.
TEST_F(ChestPanelTest, ThePanelIsDrawnOverTheHomeScene) {
  // The fixture's own canvas is removed first, so the lookup and the picture below deal with the
  // scene's canvas.
  engine::Destroy(canvas);
  Step();
  L(0)->maxGameTime = 1000.f;
  // The chest states are written before the scene loads, so the panel draws them from its first
  // frame.
  L(0)->chestRewards[0]->GetNormalRewards();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  auto* bar = GameObject::Find("Canvas")->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  // GetPage hands back the general page type; the cast yields null if another kind of page sits in
  // the battle slot.
  auto* page = dynamic_cast<HomeSceneLevelPage*>(bar->GetPage(HomeCapacity::battle));
  ASSERT_NE(page, nullptr);
  page->OnClickChest();
  Step(5);
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  // A renderer that draws no pixels would make the picture checks meaningless, so the test stops
  // here instead.
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  Step();
  const engine::PixelBuffer px = testing_support::SaveScreenshot("chest_panel");
  ASSERT_EQ(px.width, 720);
  ASSERT_EQ(px.height, 1280);
  // The panel's parts at their places: the first chest (survived, its coins
  // taken, its advert reward waiting) and the second one still locked, over
  // the dimmed page.
  const ScreenPart parts[] = {
      {"the title banner", 170, 150, 550, 205, Orange, 8000},
      {"the close button", 625, 155, 695, 222, Red, 1400},
      {"the first chest's title bar", 85, 268, 635, 312, Blue, 11000},
      {"the first chest's advert button", 400, 430, 600, 485, Green, 5000},
      {"the locked chest's title bar", 85, 528, 635, 572, Black, 11000},
      {"the lock on the locked chest's coin side", 180, 620, 260, 710, Gold, 1200},
      {"the lock on the locked chest's advert side", 470, 650, 530, 715, Gold, 500},
      {"the dimmed tab bar", 165, 1150, 405, 1270, Orange, 0, 100},
  };
  ExpectParts(px, parts);
  // The lookups and the drawing must also have passed without a logged complaint from the chest
  // panel or the level page.
  EXPECT_EQ(logs->Count("chest"), 0u);
  EXPECT_EQ(logs->Count("level page"), 0u);
}

}  // namespace
