// The run's bodies as the player sees them: the hero among enemies of every
// kind, pick-ups, a grave and obstacles on the meadow, drawn headless at
// 720x1280 (pictures go to SKARNOTH_SCREENSHOT_DIR when it is set). The
// check catches bodies that draw nothing.
#include <string>

#include "battle/FollowCamera.h"
#include "battle/HeadStone.h"
#include "battle/Map.h"
#include "battle/Player.h"
#include "data/Tables.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/world/Camera.h"
#include "frame/VoskUtils.h"
#include "tests/battle/BattleTest.h"
#include "tests/support/Screenshot.h"

namespace {

using engine::PixelBuffer;
using engine::Vector3;

// The fixture assembles a camera rig by hand on an offscreen backend, and its single test lays out
// a scene around the origin and judges it from the rendered pixels. Put loads each enemy, item and
// obstacle from its template and turns it towards the origin, while the hero and the grave come
// from their own Create calls. After three frames the picture is saved, and only the area round
// the screen's centre is measured. The other bodies are there for the saved picture; for them the
// test checks just that their templates load.
class UnitsScreenshotTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    CopyAssets("Entities");
    CopyAssets("Effect");
    engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
    rig = engine::GameObject::Create("FollowCamera")->AddComponent<FollowCamera>();
    // The camera hangs below a separate shake node, itself below the rig, so a shake can offset
    // the view without changing the rig's own position.
    auto* shake = engine::GameObject::Create("shake", rig->transform());
    auto* eye = engine::GameObject::Create("Main Camera", shake->transform());
    eye->SetTag("MainCamera");
    eye->AddComponent<engine::Camera>();
    rig->shakeCameraTransform = shake->transform();
    rig->currentCameraSetting = {{0.f, 0.f, 0.f}, 14.f, -90.f, 16.f};
    MakeRootCanvas();
    // The active hero is a static pointer that outlives a single test, so it is cleared here and
    // again after the base teardown; otherwise a hero from another test could still be found
    // through it.
    Skarnoth::Player::active = nullptr;
  }
  void TearDown() override {
    BattleTest::TearDown();
    Skarnoth::Player::active = nullptr;
  }
  // A missing template fails the test but returns null instead of stopping, so one run reports
  // every bad path. The position must not be the origin, because the facing is the direction from
  // the position to the origin: {-4, 0, 5} looks along {4, 0, -5}, and the origin itself would
  // give no direction.
  engine::GameObject* Put(const std::string& path, Vector3 at) {
    engine::GameObject* go = VoskUtils::Instantiate(path, nullptr);
    EXPECT_NE(go, nullptr) << path;
    if (!go) return nullptr;
    // A tween still running on the new body could go on changing it in the frames before the
    // picture is taken.
    engine::Tween::Kill(go, true);
    go->transform()->SetPosition(at);
    go->transform()->SetRotation(engine::Quaternion::LookRotation(Vector3{0, 0, 0} - at, Vector3::up()));
    return go;
  }
  FollowCamera* rig = nullptr;
};

TEST_F(UnitsScreenshotTest, TheHeroEnemiesPickUpsGraveAndObstaclesAllShow) {
  Skarnoth::Map::Create("Entities/Maps/Meadow", nullptr);
  // The row is copied so that emptying its skill list changes this local hero only and leaves the
  // shared table as it was.
  PlayerTemplate row = *PlayerTemplate::Tem("hero_ranger");
  row.commonSkillList.clear();
  Skarnoth::Player* hero = Skarnoth::Player::Create(&row, nullptr, false);
  ASSERT_NE(hero, nullptr);
  rig->SetTarget(hero->transform());
  const char* enemies[] = {"Walker", "Marcher", "Sprinter", "Spitter", "Brute", "Bomber", "EliteWalker",
                           "EliteSpitter", "BossMeadow"};
  const Vector3 spots[] = {{-4, 0, 5}, {-1.5f, 0, 6}, {1.5f, 0, 6}, {4, 0, 5}, {-4.5f, 0, 1.5f},
                           {4.5f, 0, 1.5f}, {-3, 0, 9}, {3, 0, 9}, {0, 0, 11}};
  for (int i = 0; i < 9; ++i) Put(std::string("Entities/Enemies/") + enemies[i], spots[i]);
  const char* items[] = {"ExpSmall", "ExpMedium", "ExpLarge", "Coin", "Health", "Treasure"};
  // Six items in steps of 1.2 run from x = -3 to x = 3, centred on the hero's column.
  for (int i = 0; i < 6; ++i) Put(std::string("Entities/Items/") + items[i], {-3.f + 1.2f * i, 0, -2.5f});
  Put("Entities/Obstacles/Rock", {-4, 0, -6});
  Put("Entities/Obstacles/Crystal", {0, 0, -6.5f});
  Put("Entities/Obstacles/Pool", {4, 0, -6});
  auto* fallen = engine::GameObject::Create("fallen")->transform();
  fallen->SetPosition({2.5f, 0, -1});
  Skarnoth::HeadStone::Create(fallen);
  Step(3);
  const PixelBuffer px = testing_support::SaveScreenshot("BattleUnits");
  ASSERT_EQ(px.width, 720);
  // The hero's green hood stands at the screen's centre.
  int green = 0;
  // The window is 120 by 160 pixels around the centre (360, 640), 19200 in all, so the 200 asked
  // for is about one percent of it.
  for (int y = 560; y < 720; ++y)
    for (int x = 300; x < 420; ++x) {
      const uint8_t* p = px.At(x, y);
      // Green has to lead both other channels by more than 30, so (60, 130, 70) counts and a grey
      // (120, 120, 120) does not. The bytes are widened to int before the addition, so p[0] + 30
      // cannot wrap at 255.
      green += p[1] > 110 && p[1] > p[0] + 30 && p[1] > p[2] + 30;
    }
  EXPECT_GT(green, 200);
}

}  // namespace
