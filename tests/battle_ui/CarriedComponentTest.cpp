// A template that already carries the panel's own component: making the
// panel uses that one and adds no second (which would run it twice).
#include "battle_ui/GameScene31PanelCardItem.h"
#include "battle_ui/GameSceneResult.h"
#include "battle_ui/GuideTips.h"
#include "battle_ui/PausePanel.h"
#include "battle_ui/RunWidgets.h"
#include "engine/res/Template.h"
#include "tests/battle_ui/CardPanelsFixture.h"
#include "tests/frame/CarryingTemplate.h"

// Runs one shared check over six battle panels and items. The macros register each component under
// the same name that its row in the table repeats. A row holds the template path, that name, a
// call that makes the panel and a call that collects its live components under the canvas. The
// number collected is what tells a reused component from a second one.
SK_REGISTER_COMPONENT(GameScene31PanelCardItem, (void)0);
SK_REGISTER_COMPONENT(GameSceneResultRewardItem, (void)0);
SK_REGISTER_COMPONENT(GuideTips, (void)0);
SK_REGISTER_COMPONENT(PausePanelCardItem, (void)0);
SK_REGISTER_COMPONENT(PausePanel, (void)0);
SK_REGISTER_COMPONENT(GameSceneExpBar, (void)0);

namespace {

using CarriedComponentTest = CardPanelsTest;

TEST_F(CarriedComponentTest, EachPanelUsesTheComponentItsTemplateCarries) {
  // GuideTips::Show takes no parent, yet its banner must end up under this canvas too, because the
  // search for live components starts here.
  engine::GameObject* root = canvas;
  engine::Transform* at = canvas->transform();
  frame_test::ExpectEachUsesTheCarriedComponent({
      {GameScene31PanelCardItem::kTemplatePath, "GameScene31PanelCardItem",
       [at] { GameScene31PanelCardItem::Create(at); },
       [root] { return frame_test::LiveUnder<GameScene31PanelCardItem>(root); }},
      {GameSceneResultRewardItem::kTemplatePath, "GameSceneResultRewardItem",
       [at] { GameSceneResultRewardItem::Create(at, "coin", "100", false); },
       [root] { return frame_test::LiveUnder<GameSceneResultRewardItem>(root); }},
      {GuideTips::kTemplatePath, "GuideTips", [] { GuideTips::Show("collect", "hint"); },
       [root] { return frame_test::LiveUnder<GuideTips>(root); }},
      {PausePanelCardItem::kTemplatePath, "PausePanelCardItem", [at] { PausePanelCardItem::Create(at, nullptr); },
       [root] { return frame_test::LiveUnder<PausePanelCardItem>(root); }},
      {PausePanel::kTemplatePath, "PausePanel", [this] { PausePanel::Create(layer); },
       [root] { return frame_test::LiveUnder<PausePanel>(root); }},
      {GameSceneExpBar::kTemplatePath, "GameSceneExpBar", [at] { GameSceneExpBar::Create(at); },
       [root] { return frame_test::LiveUnder<GameSceneExpBar>(root); }},
  });
  // Read once after all six rows, so an error logged while making any of the panels fails the test
  // here.
  EXPECT_EQ(logs->Count(engine::LogLevel::Error), 0u);
}

}  // namespace
