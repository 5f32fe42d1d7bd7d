/*
 * Checks the launcher's loading screen on a hand-built node tree: how a progress value becomes a
 * bar width and a percent label, and how finished preloading leads to the home scene. The second
 * test calls the launcher's completion handler and then steps frames, as the change of scene is a
 * delayed call and not part of that handler.
 */
#include "engine/scene/SceneManager.h"
#include "engine/ui/Text.h"
#include "frame/AddressableLauncher.h"
#include "tests/frame/FrameTest.h"

using namespace engine;

namespace {
class AddressableLauncherTest : public frame_test::FrameTest {
 protected:
  // The named children are made first, so they already exist when the launcher component is added.
  AddressableLauncher* Make() {
    auto* root = GameObject::Create("AddressableLauncher", nullptr, true);
    auto* node = GameObject::Create("progressNode", root->transform(), true);
    GameObject::Create("progress", node->transform(), true)->AddComponent<Image>();
    GameObject::Create("description", root->transform(), true)->AddComponent<Text>();
    return root->AddComponent<AddressableLauncher>();
  }
};
}  // namespace

TEST_F(AddressableLauncherTest, ProgressBarAndLabel) {
  AddressableLauncher* l = Make();
  struct Case {
    float v;
    float width;
    const char* label;
  };
  // The width is 592 times the value but at least 45, as 0.05 would give 29.6. The percentage is
  // cut, not rounded: 0.999 reads 99%.
  for (const Case& c : std::initializer_list<Case>{{0.05f, 45.f, "资源加载 (5%)"},
                                                   {0.5f, 296.f, "资源加载 (50%)"},
                                                   {0.999f, 591.408f, "资源加载 (99%)"},
                                                   {1.f, 592.f, "资源加载 (100%)"}}) {
    l->SetProgress("资源加载", c.v);
    EXPECT_FLOAT_EQ(l->ccprogress()->rectTransform()->sizeDelta().x, c.width) << c.v;
    EXPECT_FLOAT_EQ(l->ccprogress()->rectTransform()->sizeDelta().y, 40.f);
    EXPECT_EQ(l->ccdescription_Text()->text(), c.label);
  }
}

TEST_F(AddressableLauncherTest, ImmediatePreloadsReportAllDoneAndChangeToTheHomeScene) {
  AddressableLauncher* l = Make();
  l->OnResourceManagerInitializeCompleted();
  // 0 of 0 loaded counts as all of it, not as a division by zero.
  EXPECT_FLOAT_EQ(l->ccprogress()->rectTransform()->sizeDelta().x, 592.f);
  EXPECT_EQ(l->ccdescription_Text()->text(), "资源加载 (100%)");
  EXPECT_TRUE(l->IsInvoking("OnResourcePreloadCompleted"));
  // Three frames of 1/60 s are 0.05 s, too early for the change.
  Step(3);
  EXPECT_FALSE(LoadingScene::Loading);
  Step(4);  // 0.1 s after the report
  EXPECT_TRUE(LoadingScene::Loading);
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  StepUntil([] { return !LoadingScene::Loading; }, 3.0);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "HomeScene");
}
