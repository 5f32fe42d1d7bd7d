// A template that already carries the panel's own component: making the
// panel uses that one and adds no second (which would run it twice).
#include <functional>
#include <string>
#include <vector>

#include "battle_ui/GameScene31PanelCardItem.h"
#include "battle_ui/GameSceneResult.h"
#include "battle_ui/GuideTips.h"
#include "battle_ui/PausePanel.h"
#include "battle_ui/RunWidgets.h"
#include "data/LevelData.h"
#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "tests/data/ProgressionFixture.h"
#include "tests/frame/CarryingTemplate.h"

SK_REGISTER_COMPONENT(GameScene31PanelCardItem, (void)0);
SK_REGISTER_COMPONENT(GameSceneResultRewardItem, (void)0);
SK_REGISTER_COMPONENT(GuideTips, (void)0);
SK_REGISTER_COMPONENT(PausePanelCardItem, (void)0);
SK_REGISTER_COMPONENT(PausePanel, (void)0);
SK_REGISTER_COMPONENT(GameSceneExpBar, (void)0);

namespace {

class CarriedComponentTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    Init();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    run = levels().selected()->levelData.get();
    run->Start();
  }
  void TearDown() override {
    run->Clear();
    engine::Time::SetTimeScale(1.f);
    ProgressionTest::TearDown();
  }
  template <class T>
  size_t Live() const {
    return canvas->GetComponentsInChildren<T>(true).size();
  }
  engine::GameObject* canvas = nullptr;
  LevelData* run = nullptr;
};

TEST_F(CarriedComponentTest, EachPanelUsesTheComponentItsTemplateCarries) {
  struct Case {
    const char* path;
    const char* type;
    std::function<void()> make;
    std::function<size_t()> live;
  };
  engine::Transform* at = canvas->transform();
  const std::vector<Case> cases = {
      {GameScene31PanelCardItem::kTemplatePath, "GameScene31PanelCardItem",
       [at] { GameScene31PanelCardItem::Create(at); }, [this] { return Live<GameScene31PanelCardItem>(); }},
      {GameSceneResultRewardItem::kTemplatePath, "GameSceneResultRewardItem",
       [at] { GameSceneResultRewardItem::Create(at, "coin", "100", false); },
       [this] { return Live<GameSceneResultRewardItem>(); }},
      {GuideTips::kTemplatePath, "GuideTips", [] { GuideTips::Show("collect", "hint"); },
       [this] { return Live<GuideTips>(); }},
      {PausePanelCardItem::kTemplatePath, "PausePanelCardItem", [at] { PausePanelCardItem::Create(at, nullptr); },
       [this] { return Live<PausePanelCardItem>(); }},
      {PausePanel::kTemplatePath, "PausePanel", [at] { PausePanel::Create(at); },
       [this] { return Live<PausePanel>(); }},
      {GameSceneExpBar::kTemplatePath, "GameSceneExpBar", [at] { GameSceneExpBar::Create(at); },
       [this] { return Live<GameSceneExpBar>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    frame_test::CarryingTemplate carrying(c.path, c.type);
    c.make();
    EXPECT_EQ(c.live(), 1u);
  }
  EXPECT_EQ(logs->Count(engine::LogLevel::Error), 0u);
}

}  // namespace
