// The shipped home scene: its root builds the tab bar, the coin box and the
// settings button on the scene's layers.
#include <string>

#include "data/GameManager.h"
#include "dialogs/PopupPanel.h"
#include "dialogs/SettingPopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/SceneManager.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"
#include "home/HomeScene.h"
#include "home/HomeScenePage.h"
#include "home/TokenBox.h"
#include "tests/home/HomeTestSupport.h"

namespace {

using engine::GameObject;

class HomeSceneTest : public home_test::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    engine::Destroy(canvas);  // the scene brings its own
    Step();
  }
};

TEST_F(HomeSceneTest, TheRootBuildsTheTabBarTheCoinBoxAndTheSettingsButton) {
  GameManager::SetCoin(4321);
  services->events.clear();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  GameObject* rootObject = GameObject::Find("HomeScene");
  ASSERT_NE(rootObject, nullptr);
  HomeScene* root = rootObject->GetComponent<HomeScene>();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->page(), SceneBase::Page::homeScene);
  EXPECT_EQ(services->Count("zq_stage_enter type=homeScene"), 1u);

  HomeScenePage* bar = root->ccbottomLayerTransform()->gameObject()->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->items().size(), GameManager::config()->homeCapacityList.size());
  ASSERT_NE(bar->selectedItem(), nullptr);
  EXPECT_EQ(bar->selectedItem()->capacity(), HomeCapacity::battle);

  ASSERT_NE(TokenBox::instance(), nullptr);
  EXPECT_EQ(TokenBox::instance()->transform()->parent(), root->cctopLayerTransform());
  EXPECT_EQ(TokenBox::instance()->cccoinCount_Text()->text(), "4.32K");

  ASSERT_NE(root->ccsettingBtn_CustomButton(), nullptr);
  root->ccsettingBtn_CustomButton()->onClick();
  ASSERT_FALSE(PopupPanel::popups().empty());
  PopupPanel* top = PopupPanel::popups().back();
  EXPECT_NE(dynamic_cast<SettingPopupPanel*>(top), nullptr);
  EXPECT_EQ(top->transform()->parent(), root->ccpopupLayerTransform());
  top->Close();
  Step();

  // Leaving the scene takes the coin box with it.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Empty"));
  Step(2);
  EXPECT_EQ(TokenBox::instance(), nullptr);
  GameManager::AddCoin(1, "test");
}

TEST_F(HomeSceneTest, EveryTabCanBeVisitedWhateverPagesExist) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  HomeScenePage* bar = GameObject::Find("Canvas")->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  for (int round = 0; round < 2; ++round)
    for (const auto& tab : bar->items()) {
      tab->GetComponent<CustomButton>()->onClick();
      Step(12);
    }
  EXPECT_NE(bar->selectedItem(), nullptr);
}

}  // namespace
