/*
 * Works the camera adjustment panel through its static Show, its sliders and its switch, and reads
 * the results from the follow camera's setting and the global time scale. Opening freezes time,
 * the switch toggles between running and frozen, and slider values go straight to the camera. Show
 * relies on the scene's root canvas and follow camera, so these are created before it is called,
 * except where their absence is the subject.
 */
#include "battle/CameraViewAdjustTest.h"

#include "battle/FollowCamera.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "data/GameManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "tests/support/EngineTest.h"

namespace {

// A battle scene's root canvas and follow camera.
class CameraViewAdjustPanelTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
  }
  // The time scale is global and an open panel leaves it at 0, so it goes back to 1 here;
  // otherwise a later test could start frozen.
  void TearDown() override {
    engine::Time::SetTimeScale(1.f);
    EngineTest::TearDown();
  }
  FollowCamera* MakeCamera(float distance, float angle, float rise) {
    auto* cam = engine::GameObject::Create("FollowCamera")->AddComponent<FollowCamera>();
    cam->followMode = FollowCamera::FollowMode::position;
    cam->currentCameraSetting = {{0.f, 0.f, 0.f}, distance, angle, rise};
    return cam;
  }
  // A frame runs on the new panel before it is handed out. The search includes inactive children
  // and gives null when nothing opened.
  CameraViewAdjustTest* Open() {
    CameraViewAdjustTest::Show();
    Step();
    return canvas->GetComponentInChildren<CameraViewAdjustTest>(true);
  }
  void Click(CameraViewAdjustTest* panel) { panel->ccswitch_CustomButton()->onClick.Raise(); }

  engine::GameObject* canvas = nullptr;
};

TEST_F(CameraViewAdjustPanelTest, ItOpensFrozenWithTheCameraViewAndTheSwitchTogglesRunAndSliders) {
  FollowCamera* cam = MakeCamera(22.f, 135.f, 9.f);
  CameraViewAdjustTest* panel = Open();
  ASSERT_NE(panel, nullptr);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  EXPECT_TRUE(panel->isShow());
  EXPECT_FLOAT_EQ(panel->ccangle_Slider()->value(), 135.f);
  EXPECT_FLOAT_EQ(panel->ccrise_Slider()->value(), 9.f);
  EXPECT_FLOAT_EQ(panel->ccdistance_Slider()->value(), 22.f);
  EXPECT_FLOAT_EQ(panel->ccangle_Slider()->minValue(), -180.f);
  EXPECT_FLOAT_EQ(panel->ccdistance_Slider()->maxValue(), 35.f);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.distance, 22.f) << "opening keeps the view";

  Click(panel);
  EXPECT_FALSE(panel->ccnode()->activeSelf());
  EXPECT_FLOAT_EQ(panel->ccswitch_CanvasGroup()->alpha(), 0.f);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
  Click(panel);
  EXPECT_TRUE(panel->ccnode()->activeSelf());
  EXPECT_FLOAT_EQ(panel->ccswitch_CanvasGroup()->alpha(), 1.f);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
}

// Angle 0 puts the camera along +x at the set distance, with rise as its height, so distance 30
// and the clamped rise 35 give x 30 and y 35. The time scale is still 0 during the step, so the
// new view must not wait for scaled time to pass.
TEST_F(CameraViewAdjustPanelTest, SlidersWriteTheViewWhichTheFrozenCameraTakesAtOnce) {
  FollowCamera* cam = MakeCamera(14.f, -90.f, 16.f);
  CameraViewAdjustTest* panel = Open();
  ASSERT_NE(panel, nullptr);
  panel->ccdistance_Slider()->SetValue(30.f);
  panel->ccrise_Slider()->SetValue(50.f);  // beyond the range: the rim
  panel->ccangle_Slider()->SetValue(0.f);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.distance, 30.f);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.rise, 35.f);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.angle, 0.f);
  Step();
  EXPECT_NEAR(cam->transform()->position().x, 30.f, 1e-3f);
  EXPECT_NEAR(cam->transform()->position().y, 35.f, 1e-3f);
}

TEST_F(CameraViewAdjustPanelTest, WithoutAFollowCameraThePanelOpensAndItsSlidersMoveNothing) {
  CameraViewAdjustTest* panel = Open();
  ASSERT_NE(panel, nullptr);
  EXPECT_GE(logs->Count("without a follow camera"), 1u);
  panel->ccangle_Slider()->SetValue(45.f);
  Click(panel);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

// Without a panel there is no switch to unfreeze time, so a failed opening must leave the scale at
// 1.
TEST_F(CameraViewAdjustPanelTest, NoRootCanvasOpensNothing) {
  engine::DestroyImmediate(canvas);
  canvas = nullptr;
  CameraViewAdjustTest::Show();
  EXPECT_GE(logs->Count("no root canvas"), 1u);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(CameraViewAdjustPanelTest, ItsLabelsComeFromTheStringTable) {
  MakeCamera(14.f, 0.f, 16.f);
  CameraViewAdjustTest* panel = Open();
  ASSERT_NE(panel, nullptr);
  const auto texts = panel->gameObject()->GetComponentsInChildren<engine::Text>(true);
  ASSERT_EQ(texts.size(), 5u) << "title, three slider labels, the switch caption";
  for (engine::Text* t : texts) {
    // A label object's name is also its key in the string table, starting with '@', so the
    // expected text is looked up from the name.
    const std::string key = t->gameObject()->name();
    ASSERT_EQ(key.rfind('@', 0), 0u) << key;
    EXPECT_EQ(t->text(), GameManager::GetText(key)) << key;
    EXPECT_FALSE(t->text().empty()) << key;
    for (unsigned char ch : t->text()) EXPECT_LT(ch, 0x80) << key << ": " << t->text();  // the English table here
  }
}

// Both ends of the slider point the same way, so the positions may differ only by rounding. The
// last check keeps two equal but wrong positions, such as both at the origin, from passing: at
// distance 20 the horizontal offset must exceed 19.
TEST_F(CameraViewAdjustPanelTest, AnglesOfMinusAndPlusHalfATurnGiveTheSameView) {
  FollowCamera* cam = MakeCamera(20.f, 0.f, 12.f);
  CameraViewAdjustTest* panel = Open();
  ASSERT_NE(panel, nullptr);
  engine::Vector3 seen[2];
  int k = 0;
  for (float angle : {-180.f, 180.f}) {
    panel->ccangle_Slider()->SetValue(angle);
    EXPECT_FLOAT_EQ(cam->currentCameraSetting.angle, angle);
    Step();
    seen[k++] = cam->transform()->position();
  }
  EXPECT_NEAR(seen[0].x, seen[1].x, 1e-3f);
  EXPECT_NEAR(seen[0].y, seen[1].y, 1e-3f);
  EXPECT_NEAR(seen[0].z, seen[1].z, 1e-3f);
  EXPECT_GT(std::abs(seen[0].x) + std::abs(seen[0].z), 19.f) << "the camera stands off the followed point";
}

}  // namespace
