// The shipped home scene: its root builds the tab bar, the coin box and the
// settings button on the scene's layers.
#include <string>

#include "data/GameManager.h"
#include "dialogs/PopupPanel.h"
#include "dialogs/SettingPopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/backend/Input.h"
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

// These tests load the real scene instead of building a bar by hand, so the fixture's canvas is
// removed first. Otherwise searches by name or for components could meet two canvases.
class HomeSceneTest : public home_test::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    engine::Destroy(canvas);  // the scene brings its own
    Step();
  }
};

TEST_F(HomeSceneTest, TheRootBuildsTheTabBarTheCoinBoxAndTheSettingsButton) {
  // Set before the scene loads, so the box must pick up the amount as it starts. 4321 is shown in
  // thousands with two decimals, as 4.32K.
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

  // Searching from the bottom layer, not from the whole scene, also proves that the bar was put on
  // the right layer.
  HomeScenePage* bar = root->ccbottomLayerTransform()->gameObject()->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->items().size(), GameManager::config()->homeCapacityList.size());
  ASSERT_NE(bar->selectedItem(), nullptr);
  EXPECT_EQ(bar->selectedItem()->capacity(), HomeCapacity::battle);

  ASSERT_NE(TokenBox::instance(), nullptr);
  EXPECT_EQ(TokenBox::instance()->transform()->parent(), root->cctopLayerTransform());
  EXPECT_EQ(TokenBox::instance()->cccoinCount_Text()->text(), "4.32K");

  ASSERT_NE(root->ccsettingBtn_CustomButton(), nullptr);
  // Calls the handler directly, so this checks what the button does. The tap test below covers the
  // way from the pointer to the button.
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
  // With the box gone, a change of coins has no display to update and must still go through.
  GameManager::AddCoin(1, "test");
}

// Finger taps on the scene as drawn: a tab, then the settings button.
TEST_F(HomeSceneTest, TapsReachTheTabsAndTheSettingsButton) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  HomeScenePage* bar = GameObject::Find("Canvas")->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  HomeScenePageItem* hero = nullptr;
  // The tab is looked up by kind because its position depends on the shipped table.
  for (const auto& tab : bar->items())
    if (tab->capacity() == HomeCapacity::hero) hero = tab.get();
  ASSERT_NE(hero, nullptr);
  auto tap = [this](GameObject* go) {
    engine::Vector3 c[4];
    // Corners 0 and 2 lie diagonally opposite, so their mean is the centre: (0, 0) and (200, 100)
    // give (100, 50).
    go->rectTransform()->GetWorldCorners(c);
    const engine::Vector2 p{(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
    engine::Input::InjectPointerDown(p);
    // Press and release each get a step of their own, so that the input is handled as a press
    // followed by a release.
    Step();
    engine::Input::InjectPointerUp(p);
    Step();
  };
  tap(hero->ccbg());
  Step(12);
  EXPECT_EQ(bar->selectedItem(), hero);
  // The press feedback leaves the tab's slide alone: it ends where the
  // layout puts it, at full size.
  const float total = bar->ccitems()->rectTransform()->rect().width;
  // The same rule as in the tab bar's tests: with W = 700 and three tabs the hero tab is 300 wide
  // and the others 200.
  const float w = (total - 100.f) / static_cast<float>(bar->items().size());
  float x = -total / 2.f;
  for (const auto& tab : bar->items()) {
    const float own = tab.get() == hero ? w + 100.f : w;
    EXPECT_NEAR(tab->gameObject()->rectTransform()->anchoredPosition().x, x + own / 2.f, 1e-3f);
    x += own;
  }
  // The slide is over by now. These further steps let the press feedback return to full size
  // before the scales are read.
  Step(12);
  EXPECT_NEAR(hero->transform()->localScale().x, 1.f, 1e-4f);
  // The press feedback scales this inner node and not the tab itself, which keeps it apart from
  // the tween that moves the tab.
  GameObject* pressed = VoskUtils::FindGameObjectByNameInAllChildren(hero->gameObject(), "buttonScaleNode");
  ASSERT_NE(pressed, nullptr);
  EXPECT_NEAR(pressed->transform()->localScale().x, 1.f, 1e-4f);
  tap(GameObject::Find("settingBtn"));
  ASSERT_FALSE(PopupPanel::popups().empty());
  EXPECT_NE(dynamic_cast<SettingPopupPanel*>(PopupPanel::popups().back()), nullptr);
}

TEST_F(HomeSceneTest, EveryTabCanBeVisitedWhateverPagesExist) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  HomeScenePage* bar = GameObject::Find("Canvas")->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  // The first round makes whatever pages can be made, and the second comes back to tabs already
  // visited, with or without a page.
  for (int round = 0; round < 2; ++round)
    for (const auto& tab : bar->items()) {
      tab->GetComponent<CustomButton>()->onClick();
      Step(12);
    }
  // Tabs may be locked or lack a page, so the test does not say which one ends up selected, only
  // that there is one.
  EXPECT_NE(bar->selectedItem(), nullptr);
}

}  // namespace
