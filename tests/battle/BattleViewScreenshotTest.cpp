// The battle's ground under the follow camera, with the joystick and the
// camera adjustment overlay, drawn headless by the software renderer at
// 720x1280. Pictures go to SKARNOTH_SCREENSHOT_DIR when it is set; the checks
// catch a blank ground or an undrawn joystick.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "battle/CameraViewAdjustTest.h"
#include "battle/FollowCamera.h"
#include "battle/Joystick.h"
#include "battle/Map.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/world/Camera.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Screenshot.h"

namespace {

using engine::PixelBuffer;

class BattleViewScreenshotTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
    rig = engine::GameObject::Create("FollowCamera")->AddComponent<FollowCamera>();
    auto* shake = engine::GameObject::Create("shake", rig->transform());
    auto* eye = engine::GameObject::Create("Main Camera", shake->transform());
    eye->SetTag("MainCamera");
    camera = eye->AddComponent<engine::Camera>();
    rig->shakeCameraTransform = shake->transform();
    rig->currentCameraSetting = {{0.f, 0.f, 0.f}, 14.f, -90.f, 16.f};
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    art = engine::GameObject::Create("Art3D")->transform();
  }
  void TearDown() override {
    engine::Time::SetTimeScale(1.f);
    EngineTest::TearDown();
  }
  PixelBuffer Shoot(const std::string& name) {
    EXPECT_TRUE(engine::Backend::renderer().drawsPixels());
    Step();
    return testing_support::SaveScreenshot(name);
  }
  // Pixels of the camera's background colour in a rectangle.
  int Background(const PixelBuffer& px, int x0, int y0, int x1, int y1) {
    const engine::Color bg = camera->backgroundColor;
    const auto near = [](uint8_t v, float f) { return std::abs(int(v) - int(f * 255.f + 0.5f)) <= 2; };
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = px.At(x, y);
        n += near(p[0], bg.r) && near(p[1], bg.g) && near(p[2], bg.b) ? 1 : 0;
      }
    return n;
  }

  FollowCamera* rig = nullptr;
  engine::Camera* camera = nullptr;
  engine::GameObject* canvas = nullptr;
  engine::Transform* art = nullptr;
};

class FloorScreenshotTest : public BattleViewScreenshotTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FloorScreenshotTest, TheFloorFillsTheViewWhereverTheCameraGoes) {
  const std::string name = GetParam();
  Skarnoth::Map::Create("Entities/Maps/" + name, art);
  // Far from the origin, on a cell edge: the block must have moved along.
  rig->SetTargetPosition({-900.f + 64.f, 0.f, 500.f});
  Step();
  const PixelBuffer px = Shoot("Ground" + name);
  ASSERT_EQ(px.width, 720);
  // A missing tile would show thousands; a few seam pixels between
  // neighbouring quads are the rasteriser's.
  EXPECT_LT(Background(px, 0, 0, 720, 1280), 200) << name << ": the floor covers the whole view";
}

INSTANTIATE_TEST_SUITE_P(Levels, FloorScreenshotTest,
                         ::testing::Values("Meadow", "Dunes", "FrozenPass", "EmberWastes", "ShadowCitadel"));

TEST_F(BattleViewScreenshotTest, TheJoystickAndTheCameraOverlayAreDrawnOverTheArena) {
  Skarnoth::Map::Create("Entities/Maps/Meadow", art);
  rig->SetTargetPosition({0.f, 0.f, 0.f});
  Joystick* joystick = Joystick::Create(canvas->transform());
  ASSERT_NE(joystick, nullptr);
  const PixelBuffer hidden = Shoot("JoystickHidden");
  joystick->ccJoystickTransform()->SetPosition({200.f, 300.f, 0.f});
  joystick->Show({60.f, 40.f});
  Step(8);
  const PixelBuffer shown = Shoot("JoystickShown");
  // The ring's pale rim shows around the press point only once shown.
  int changed = 0;
  for (int y = 1280 - 300 - 96; y < 1280 - 300 + 96; ++y)
    for (int x = 200 - 96; x < 200 + 96; ++x) changed += hidden.At(x, y)[0] != shown.At(x, y)[0] ? 1 : 0;
  EXPECT_GT(changed, 2000);

  CameraViewAdjustTest::Show();
  Step();
  Shoot("CameraViewAdjustTest");
}

}  // namespace
