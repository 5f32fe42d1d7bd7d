/*
 * Exercises a panel that offers coins alone ("get") or the coins with a card ("getall"). Open
 * builds the panel and records the callbacks in calls, so a test can press buttons, step frames
 * and compare the panel, amount and flag that were reported. The panel holds game time at 0 while
 * it stands and gives it back on closing, yet its closing animation still advances with the steps,
 * each a sixtieth of a second. Advert answers come from the ad-removed switch or from the
 * fixture's adverts object, which can hold one back until released.
 */
#include <algorithm>
#include <tuple>

#include "battle_ui/GameScene31PanelCardItem.h"
#include "battle_ui/GameSceneTreasurePanel.h"
#include "data/GameManager.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "tests/battle_ui/CardPanelsFixture.h"

namespace {

class TreasurePanelTest : public CardPanelsTest {
 protected:
  // Finds the new panel as the topmost one, so a panel from an earlier call must be gone first. A
  // failed lookup records a failure but does not stop the test, and null is returned.
  GameSceneTreasurePanel* Open(int coins) {
    GameSceneTreasurePanel::Create(layer, coins, [this](GameSceneTreasurePanel* p, int32_t n, bool all) {
      calls.emplace_back(p, n, all);
      // Sampled inside the callback, because the panel changes the time scale again when it
      // closes.
      timeScaleAtCallback = engine::Time::timeScale();
    });
    auto* panel = Top() ? Top()->GetComponent<GameSceneTreasurePanel>() : nullptr;
    EXPECT_NE(panel, nullptr);
    return panel;
  }
  std::vector<std::tuple<GameSceneTreasurePanel*, int32_t, bool>> calls;
  // Starts at -1, a value no test sets, so a callback that never ran cannot pass for one made at
  // time scale 0.
  float timeScaleAtCallback = -1.f;
};

TEST_F(TreasurePanelTest, ShowsTheCoinsInShortForm) {
  const struct {
    int coins;
    const char* shown;
  } cases[] = {{999, "999"}, {1500, "1.5K"}, {2000000, "2M"}, {0, "0"}};
  for (const auto& c : cases) {
    GameSceneTreasurePanel* panel = Open(c.coins);
    EXPECT_EQ(Label(panel->gameObject(), "coinNumber"), c.shown);
    EXPECT_EQ(panel->mCoinNumber, c.coins);
    // Destroyed at once, so that Top() finds the next case's panel and not this one.
    engine::DestroyImmediate(panel->gameObject());
  }
}

TEST_F(TreasurePanelTest, TakingTheCoinsCallsBackAtOnceGrantsNoCardAndCloses) {
  ReachLevel(3);
  GameSceneTreasurePanel* panel = Open(1500);
  engine::GameObject* root = panel->gameObject();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  ASSERT_NE(panel->mCardItem, nullptr);
  EXPECT_FALSE(panel->mCardItem->gameObject()->GetComponent<CustomButton>()->enabled()) << "the card takes no taps";
  // The card is one of the pool's highest-star cards.
  int top = 0;
  // The highest star is worked out from the pool itself, so the check holds whichever of the
  // equally high cards was picked.
  for (const CardTemplate* c : run->cardPool) top = std::max(top, c->star);
  ASSERT_NE(panel->mCardItem->template_(), nullptr);
  EXPECT_EQ(panel->mCardItem->template_()->star, top);

  // With adverts removed "getall" would pay out at once, so the later press on it can only fail
  // because a choice was already made.
  GameManager::SetAdRemoved(true);
  Press(root, "get");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(panel, 1500, false));
  Press(root, "getall");  // the first choice disabled both
  Press(root, "get");
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(run->allCards.empty());
  // 15 steps are 0.25 s, short of the 0.3 s closing time; the 5 after them make 0.33 s, just past
  // it.
  Step(15);  // 0.25 s
  ASSERT_NE(Top(), nullptr);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  Step(5);
  EXPECT_EQ(Top(), nullptr) << "gone 0.3 s later";
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(TreasurePanelTest, TakingEverythingAfterTheAdvertGrantsTheCardAndHoldsBeforeClosing) {
  ReachLevel(3);
  GameSceneTreasurePanel* panel = Open(80);
  engine::GameObject* root = panel->gameObject();
  const CardTemplate* card = panel->mCardItem->template_();
  ASSERT_NE(card, nullptr);

  // No advert is on offer and adverts are not removed, so the request fails and both choices must
  // stay open.
  Press(root, "getall");  // refused: the panel stays as it is
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(run->allCards.empty());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  EXPECT_TRUE(Find<CustomButton>(root, "get")->enabled());

  GameManager::SetAdRemoved(true);
  Press(root, "getall");
  EXPECT_EQ(run->allCards, std::vector<const CardTemplate*>{card});
  EXPECT_EQ(CardEvents(), std::vector<std::string>{card->key + " openbox 0"});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(panel, 80, true));
  // The callback runs while the game is still stopped, before the hold and the shrinking.
  EXPECT_FLOAT_EQ(timeScaleAtCallback, 0.f);
  Step(20);  // 0.33 s: still holding
  EXPECT_FLOAT_EQ(root->transform()->localScale().x, 1.f);
  // 24 steps in all, or 0.4 s: the hold is over and the scale has begun to change.
  Step(4);
  EXPECT_NE(root->transform()->localScale().x, 1.f) << "shrinking";
  Step(20);
  EXPECT_EQ(Top(), nullptr);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(TreasurePanelTest, AnEmptyPoolOffersTheCoinsAlone) {
  // Emptied before the panel opens, because the panel picks its card from the pool as it is built.
  run->cardPool.clear();
  GameSceneTreasurePanel* panel = Open(50);
  engine::GameObject* root = panel->gameObject();
  EXPECT_FALSE(Shown(root, "getall"));
  EXPECT_FALSE(panel->mCardItem->gameObject()->activeSelf());
  GameManager::SetAdRemoved(true);
  panel->OnClickGetAll();  // even if reached: no card is granted
  EXPECT_TRUE(run->allCards.empty());
  ASSERT_EQ(calls.size(), 1u);
  // The direct call above already used up the one choice, so this press must not report a second.
  Press(root, "get");
  EXPECT_EQ(calls.size(), 1u);
  Step(60);
  EXPECT_EQ(Top(), nullptr);
}

TEST_F(TreasurePanelTest, WithoutItsTemplateTheCoinsAloneComeBackAndTheRunGoesOn) {
  // Only the panel's own template fails to load; other paths go to the real loader.
  VoskUtils::OverrideResourcesLoad([](const std::string& path) -> std::shared_ptr<const engine::Template> {
    return path == GameSceneTreasurePanel::kTemplatePath ? nullptr : engine::Resources::LoadTemplate(path);
  });
  GameSceneTreasurePanel::Create(layer, 70, [this](GameSceneTreasurePanel* p, int32_t n, bool all) { calls.emplace_back(p, n, all); });
  // Put back before the assertions, since a failing ASSERT leaves the test early and would keep
  // the override in place.
  VoskUtils::OverrideResourcesLoad(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(nullptr, 70, false));
  EXPECT_EQ(Top(), nullptr);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
  EXPECT_TRUE(run->allCards.empty());
}

TEST_F(TreasurePanelTest, ThePanelDraws) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  ReachLevel(3);
  Open(1500);
  Step(40);
  engine::PixelBuffer px = Screenshot("GameSceneTreasurePanel");
  // The region is 200 by 280 pixels, 56000 in all, so a little over a quarter must be lit.
  EXPECT_GT(Lit(px, 260, 480, 460, 760), 15000) << "the card";
}

// The advert answers late: the first choice is the one taken, once.
TEST_F(TreasurePanelTest, ALateAdvertAndTheCoinsGiveOneChoice) {
  const struct {
    const char* name;
    bool coinsFirst;  // "get" tapped while the advert is under way
    bool watched;
    bool all;         // what the callback reports
  } cases[] = {
      {"coins taken, then the advert pays", true, true, false},
      {"coins taken, then the advert fails", true, false, false},
      {"the advert pays, then coins tapped", false, true, true},
  };
  ReachLevel(3);
  adverts->offerRewarded = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // Cards won in earlier cases stay in the run, so each case compares with the count it started
    // from.
    const size_t held = run->allCards.size();
    GameSceneTreasurePanel* panel = Open(300);
    engine::GameObject* root = panel->gameObject();
    const CardTemplate* card = panel->mCardItem->template_();
    ASSERT_NE(card, nullptr);
    Press(root, "getall");
    // The request must be pending here, or the release below would have nothing to answer.
    ASSERT_EQ(adverts->heldRewarded(), 1u);
    if (c.coinsFirst) Press(root, "get");
    adverts->ReleaseRewarded(c.watched);
    Press(root, "get");
    // Answers the same request a second time, which must neither call back nor grant again.
    adverts->RepeatRewarded(c.watched);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_tuple(panel, 300, c.all));
    EXPECT_EQ(run->allCards.size(), held + (c.all ? 1 : 0));
    Step(60);
    EXPECT_EQ(Top(), nullptr);
    adverts->RepeatRewarded(c.watched);  // after the panel is gone
    EXPECT_EQ(run->allCards.size(), held + (c.all ? 1 : 0));
  }
}

}  // namespace
