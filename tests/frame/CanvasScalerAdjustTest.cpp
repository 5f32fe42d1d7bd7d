/*
 * Checks that a world-space canvas and its orthographic camera are fitted to the screen, so that
 * the canvas fills the view and at least a minimum width and height in canvas units stay visible.
 * The first two tests set the screen size, let Make() build a fresh camera and board, and then
 * either step frames or call Fit() directly. The last one reads the settings from a template
 * instead.
 */
#include "engine/res/Template.h"
#include "engine/ui/Canvas.h"
#include "engine/world/Camera.h"
#include "frame/CanvasScalerAdjust.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {

class CanvasScalerAdjustTest : public testing_support::EngineTest {
 protected:
  // The screen size is static and would carry over into later tests, so 720 x 1280 is put back
  // after the base has torn down.
  void TearDown() override {
    EngineTest::TearDown();
    Camera::SetScreenSize(720, 1280);
  }
  // An orthographic camera looking at a world-space canvas at the origin.
  void Make(bool worldSpace = true, bool withCamera = true, bool orthographic = true) {
    auto* eye = GameObject::Create("eye");
    eye->transform()->SetPosition({0, 0, -10});
    camera = eye->AddComponent<Camera>();
    camera->orthographic = orthographic;
    camera->orthographicSize = 3.f;
    board = GameObject::Create("board", nullptr, true);
    canvas = board->AddComponent<Canvas>();
    if (worldSpace) canvas->renderMode = Canvas::RenderMode::WorldSpace;
    // The camera field is set even when the canvas gets no camera, so a test can still check that
    // the size stayed at 3.
    if (withCamera) canvas->worldCamera = camera;
    board->transform()->SetLocalScale({1, 1, 1});
    board->transform()->SetPosition({0, 0, 0});
    adjust = board->AddComponent<CanvasScalerAdjust>();
  }
  Camera* camera = nullptr;
  GameObject* board = nullptr;
  Canvas* canvas = nullptr;
  CanvasScalerAdjust* adjust = nullptr;
};

TEST_F(CanvasScalerAdjustTest, AtLeastTheMinimumAreaIsVisibleOnEveryScreen) {
  struct Case {
    int w, h;
    float size;
    Vector2 canvasUnits;
  };
  // The visible height in canvas units is the larger of 1280 and 768 / aspect, and the camera size
  // is half of that times the scale 0.01. For 720 x 1280 this gives 768 / 0.5625 = 1365.33 and a
  // size of 6.82667, while the rect holds whole units, 1365.
  const Case cases[] = {
      {600, 1000, 6.4f, {768, 1280}},      // 3:5, exactly the minimum
      {720, 1280, 6.82667f, {768, 1365}},  // 9:16, narrower: the width decides
      {768, 1024, 6.4f, {960, 1280}},      // 3:4, wider: the height decides
      {1080, 1080, 6.4f, {1280, 1280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Camera::SetScreenSize(c.w, c.h);
    Make();
    Step(2);  // fitted once it starts
    EXPECT_NEAR(camera->orthographicSize, c.size, 1e-4f);
    EXPECT_EQ(board->transform()->localScale(), Vector3(0.01f, 0.01f, 0.01f));
    EXPECT_EQ(board->rectTransform()->rect().size(), c.canvasUnits);
    // The canvas's edges are the screen's.
    Vector3 corners[4];
    board->rectTransform()->GetWorldCorners(corners);
    Vector3 topRight = camera->WorldToScreenPoint(corners[2]);
    // With 1365 units instead of 1365.33 the top edge lands near pixel 1279.84 of 1280, which the
    // tolerance of a thousandth allows.
    EXPECT_NEAR(topRight.x, float(c.w), float(c.w) * 1e-3f);
    EXPECT_NEAR(topRight.y, float(c.h), float(c.h) * 1e-3f);
    // Fitted once: a later screen change is not followed.
    Camera::SetScreenSize(c.h, c.w);
    Step();
    EXPECT_NEAR(camera->orthographicSize, c.size, 1e-4f);
  }
}

TEST_F(CanvasScalerAdjustTest, WithoutWhatItNeedsNothingChanges) {
  struct Case {
    const char* what;
    bool worldSpace, withCamera, orthographic;
    float scale;
  };
  const Case cases[] = {
      {"a screen-space canvas", false, true, true, 0.01f},
      {"no world camera", true, false, true, 0.01f},
      {"a perspective camera", true, true, false, 0.01f},
      {"a scale of zero", true, true, true, 0.f},
  };
  Camera::SetScreenSize(600, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logs->lines.clear();
    // No frame is stepped here, so the single log line counted below is that of the direct Fit()
    // call.
    Make(c.worldSpace, c.withCamera, c.orthographic);
    adjust->Scale = c.scale;
    Vector3 scaleBefore = board->transform()->localScale();
    EXPECT_FALSE(adjust->Fit());
    EXPECT_EQ(camera->orthographicSize, 3.f);
    EXPECT_EQ(board->transform()->localScale(), scaleBefore);
    EXPECT_EQ(logs->Count("not fitted"), 1u);
  }
}

TEST_F(CanvasScalerAdjustTest, TemplatesCarryTheSettings) {
  Camera::SetScreenSize(600, 1000);
  Json node = Json::parse(R"({"name": "hud", "rect": {},
      "components": [{"type": "Canvas", "renderMode": "WorldSpace", "worldCamera": "eye"},
                     {"type": "CanvasScalerAdjust", "Scale": 0.02, "MinWidth": 100, "MinHeight": 200}],
      "children": [{"name": "eye", "transform": {"position": [0, 0, -10]},
                    "components": [{"type": "Camera", "orthographic": true}]}]})");
  GameObject* go = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "hud");
  ASSERT_NE(go, nullptr);
  auto* a = go->GetComponent<CanvasScalerAdjust>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Scale, 0.02f);
  EXPECT_EQ(a->MinWidth, 100.f);
  EXPECT_EQ(a->MinHeight, 200.f);
  Step(2);
  auto* eye = go->transform()->Find("eye")->gameObject()->GetComponent<Camera>();
  // A width of 100 needs a height of only 166.7 here, so MinHeight wins: the size is 200 x 0.02 /
  // 2 = 2 and the width 200 x 0.6 = 120.
  EXPECT_NEAR(eye->orthographicSize, 2.f, 1e-5f);  // 200 units tall decide on a 3:5 screen
  EXPECT_EQ(go->rectTransform()->rect().size(), Vector2(120, 200));
}

}  // namespace
