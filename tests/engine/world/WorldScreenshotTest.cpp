// The world drawn by the SDL software renderer under the interface, as a
// headless screenshot: ground, a unit with an atlas sprite and a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/backend/Backend.h"
#include "engine/backend/Graphics.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/gfx/Material.h"
#include "engine/platform/Platform.h"
#include "engine/world/Camera.h"
#include "engine/world/GroundRenderer.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/SpriteRenderer.h"
#include "engine/world/WorldSprite.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

class WorldScreenshotTest : public testing_support::EngineTest {
 protected:
  void TearDown() override {
    SpriteAtlases::Clear();
    Material::ClearCache();
    EngineTest::TearDown();
    Backend::Reset();
    Camera::SetScreenSize(720, 1280);
  }
  // The SDL software renderer at 360 x 640 and the main camera looking down
  // at the origin from behind.
  static Camera* OffscreenView(Color background) {
    Backend::Install(sdl::CreateOffscreen(360, 640));
    auto* camGo = GameObject::Create("camera");
    camGo->SetTag("MainCamera");
    camGo->transform()->SetPosition({0, 20, -14});
    camGo->transform()->LookAt({0, 0, 2});
    auto* camera = camGo->AddComponent<Camera>();
    camera->backgroundColor = background;
    return camera;
  }
  static int Channel(const PixelBuffer& px, Vector3 screen, int c) {
    int x = static_cast<int>(screen.x), y = px.height - 1 - static_cast<int>(screen.y);
    return px.At(x, y)[c];
  }
};

TEST_F(WorldScreenshotTest, GroundSpritesAndLinesShowWhereTheCameraPutsThem) {
  Camera* camera = OffscreenView(Color(0, 0, 0.4f, 1));

  auto* ground = GameObject::Create("ground")->AddComponent<GroundRenderer>();
  ground->size = {8, 8};
  ground->color = Color(0.1f, 0.7f, 0.1f, 1);

  // A unit drawn with a sprite of the game's atlas.
  auto* unitGo = GameObject::Create("unit");
  unitGo->transform()->SetPosition({3, 0, 0});
  auto* unit = unitGo->AddComponent<SpriteRenderer>();
  unit->size = {2, 2};
  unit->SetSprite({"UI/game", "icon_coin"});

  auto* line = GameObject::Create("beam")->AddComponent<LineRenderer>();
  const Vector3 points[] = {{-3, 0.1f, -3}, {-3, 0.1f, 3}};
  line->SetPositions(points);
  line->startWidth = line->endWidth = 0.5f;
  line->startColor = line->endColor = Color(1, 0, 0, 1);

  Step();
  PixelBuffer px;
  ASSERT_TRUE(Backend::renderer().ReadPixels(px));
  ASSERT_EQ(px.width, 360);
  if (const char* dump = std::getenv("SKARNOTH_DUMP_SCREENSHOT")) ImageCodec::WritePng(px, dump);

  // Sky above the ground, the ground at the origin.
  EXPECT_LT(Channel(px, {180, 630, 0}, 0), 20);
  EXPECT_GT(Channel(px, {180, 630, 0}, 2), 80);
  Vector3 origin = camera->WorldToScreenPoint({0, 0, 1});
  EXPECT_GT(Channel(px, origin, 1), 150);
  EXPECT_LT(Channel(px, origin, 0), 60);
  // The line is red where it lies.
  Vector3 onLine = camera->WorldToScreenPoint({-3, 0.1f, 0});
  EXPECT_GT(Channel(px, onLine, 0), 200);
  EXPECT_LT(Channel(px, onLine, 1), 80);
  // The coin sprite is gold: red and green high, blue lower.
  Vector3 coin = camera->WorldToScreenPoint({3, 1, 0});
  EXPECT_GT(Channel(px, coin, 0), 150);
  EXPECT_GT(Channel(px, coin, 1), 100);
  EXPECT_LT(Channel(px, coin, 2), Channel(px, coin, 0));
}

// Grounds side by side (the game's arena is made of tiles), one shared edge
// straight down the middle of the picture: the software renderer leaves no
// pixel between them to the background.
TEST_F(WorldScreenshotTest, GroundsThatMeetLeaveNoGapBetweenThem) {
  Camera* camera = OffscreenView(Color(0, 0, 1, 1));
  for (float x : {-8.f, 8.f})
    for (float z : {-4.f, 12.f}) {
      auto* g = GameObject::Create("ground")->AddComponent<GroundRenderer>();
      g->transform()->SetPosition({x, 0.f, z});
      g->size = {16, 16};
      g->sprite = SpriteRef{"UI/game", "ground_meadow"};
    }
  Step();
  PixelBuffer px;
  ASSERT_TRUE(Backend::renderer().ReadPixels(px));
  const int top = px.height - 1 - static_cast<int>(camera->WorldToScreenPoint({0, 0, 19}).y);
  const int bottom = px.height - 1 - static_cast<int>(camera->WorldToScreenPoint({0, 0, -11}).y);
  ASSERT_LT(top, bottom);
  int gaps = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, px.height); ++y)
    for (int x = 0; x < px.width; ++x) gaps += px.At(x, y)[2] > 200 && px.At(x, y)[0] < 40 ? 1 : 0;
  EXPECT_EQ(gaps, 0) << "background between rows " << top << " and " << bottom;
}

}  // namespace
}  // namespace engine
