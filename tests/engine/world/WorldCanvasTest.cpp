// A world-space canvas seen through an orthographic world camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "engine/world/Camera.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

// Keeps the corners and clips of what it is asked to draw.
class RecordingDevice : public RenderDevice {
 public:
  bool drawsPixels() const override { return true; }
  int width() const override { return 400; }
  int height() const override { return 800; }
  TextureId CreateTexture(const PixelBuffer&) override { return ++next_; }
  void DestroyTexture(TextureId) override {}
  void Clear(Color) override {}
  void SetClip(const IntRect* clip) override { clips.push_back(clip ? *clip : IntRect{-1, -1, -1, -1}); }
  void DrawTriangles(TextureId, const RenderVertex* v, int n, const int*, int, BlendMode) override {
    vertices.insert(vertices.end(), v, v + n);
  }
  void Present() override {}
  bool ReadPixels(PixelBuffer&) override { return false; }
  // Bounds of everything drawn: x0, y0, x1, y1 (pixels from the top left).
  Vector4 Bounds() const {
    Vector4 b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const RenderVertex& v : vertices) b = {std::min(b.x, v.x), std::min(b.y, v.y), std::max(b.z, v.x), std::max(b.w, v.y)};
    return b;
  }
  std::vector<RenderVertex> vertices;
  std::vector<IntRect> clips;

 private:
  TextureId next_ = 0;
};

class WorldCanvasTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Platform::SetScreenSize(400, 800);
    Camera::SetScreenSize(400, 800);
    // 5 units up and 2.5 sideways from the centre: 80 pixels per unit.
    auto* eye = GameObject::Create("eye");
    eye->transform()->SetPosition({0, 0, -10});
    camera = eye->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5.f;
    canvasObject = GameObject::Create("board", nullptr, true);
    canvas = canvasObject->AddComponent<Canvas>();
    canvas->renderMode = Canvas::RenderMode::WorldSpace;
    canvas->worldCamera = camera;
    canvasObject->rectTransform()->SetSizeDelta({400, 400});
    canvasObject->transform()->SetLocalScale({0.01f, 0.01f, 0.01f});
    canvasObject->transform()->SetPosition({0, 0, 0});
    // A 1 x 1 unit square whose centre is one unit right of the view's centre.
    auto* box = GameObject::Create("box", canvasObject->transform(), true);
    box->rectTransform()->SetSizeDelta({100, 100});
    box->rectTransform()->SetAnchoredPosition({100, 0});
    image = box->AddComponent<Image>();
    Step();
  }
  void TearDown() override {
    EngineTest::TearDown();
    Camera::SetScreenSize(720, 1280);
  }
  Camera* camera = nullptr;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
  Image* image = nullptr;
};

TEST_F(WorldCanvasTest, ItIsDrawnWhereItsCameraSeesItAndKeepsItsOwnSize) {
  // Not fitted to the screen: its own scale and size stay.
  EXPECT_EQ(canvasObject->transform()->localScale(), Vector3(0.01f, 0.01f, 0.01f));
  EXPECT_EQ(canvasObject->rectTransform()->rect().size(), Vector2(400, 400));
  EXPECT_EQ(canvas->scaleFactor(), 1.f);
  RecordingDevice device;
  UiSystem::Get()->Draw(device);
  ASSERT_FALSE(device.vertices.empty());
  Vector4 b = device.Bounds();
  EXPECT_NEAR(b.x, 240.f, 0.01f);
  EXPECT_NEAR(b.z, 320.f, 0.01f);
  EXPECT_NEAR(b.y, 360.f, 0.01f);
  EXPECT_NEAR(b.w, 440.f, 0.01f);

  // A mask clips to its rectangle as seen on the screen.
  image->gameObject()->AddComponent<RectMask>();
  device.clips.clear();
  UiSystem::Get()->Draw(device);
  ASSERT_FALSE(device.clips.empty());
  EXPECT_EQ(device.clips.front(), (IntRect{240, 360, 80, 80}));

  // Without a world camera there is nothing to see it through.
  canvas->worldCamera = nullptr;
  device.vertices.clear();
  UiSystem::Get()->Draw(device);
  EXPECT_TRUE(device.vertices.empty());
}

TEST_F(WorldCanvasTest, ItTakesNoPointerEvents) {
  std::vector<RaycastResult> hits;
  EventSystem::current()->RaycastAll({280, 400}, hits);
  EXPECT_TRUE(hits.empty());
  // The same square on a screen-space canvas is hit there.
  canvas->renderMode = Canvas::RenderMode::ScreenSpaceOverlay;
  Step();
  Vector3 corners[4];
  image->rectTransform()->GetWorldCorners(corners);
  Vector2 centre{(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
  EventSystem::current()->RaycastAll(centre, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].gameObject.get(), image->gameObject());
}

TEST_F(WorldCanvasTest, TemplatesCarryTheRenderModeAndTheWorldCamera) {
  Json node = Json::parse(R"({"name": "hud", "rect": {"sizeDelta": [768, 1280]},
      "components": [{"type": "Canvas", "renderMode": "WorldSpace", "worldCamera": "eye"}],
      "children": [{"name": "eye", "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 6.4}]},
                   {"name": "nothing"}]})");
  GameObject* go = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "test");
  ASSERT_NE(go, nullptr);
  auto* c = go->GetComponent<Canvas>();
  auto* eye = go->transform()->Find("eye")->gameObject()->GetComponent<Camera>();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(c->renderMode, Canvas::RenderMode::WorldSpace);
  EXPECT_EQ(c->worldCamera.get(), eye);
  EXPECT_TRUE(eye->orthographic);
  EXPECT_FLOAT_EQ(eye->orthographicSize, 6.4f);
  // A path without a camera, or a mode of no name, is logged and skipped.
  Json bad = Json::parse(R"({"name": "hud", "rect": {}, "children": [{"name": "nothing"}],
      "components": [{"type": "Canvas", "renderMode": "Sideways", "worldCamera": "nothing"}]})");
  logs->lines.clear();
  GameObject* other = InstantiateNode(std::make_shared<const Json>(bad), bad, nullptr, "test");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetComponent<Canvas>()->renderMode, Canvas::RenderMode::ScreenSpaceOverlay);
  EXPECT_FALSE(other->GetComponent<Canvas>()->worldCamera);
  EXPECT_EQ(logs->Count("renderMode"), 1u);
  EXPECT_EQ(logs->Count("no camera at 'nothing'"), 1u);
}

}  // namespace
}  // namespace engine
