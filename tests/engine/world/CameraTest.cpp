#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/world/Camera.h"
#include "engine/world/GroundRenderer.h"
#include "engine/world/WorldDrawing.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

class CameraTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Camera::SetScreenSize(400, 800);
  }
  void TearDown() override {
    Camera::SetScreenSize(720, 1280);
    EngineTest::TearDown();
  }
  Camera* Make(Vector3 pos, Vector3 lookAt, const char* tag = nullptr) {
    auto* go = GameObject::Create("camera");
    if (tag) go->SetTag(tag);
    go->transform()->SetPosition(pos);
    go->transform()->LookAt(lookAt);
    return go->AddComponent<Camera>();
  }
};

void ExpectNear(Vector3 a, Vector3 b, float eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CameraTest, ProjectionsAgree) {
  Camera* cam = Make({0, 20, -14}, {0, 0, 0});
  cam->fieldOfView = 50.f;
  // The point looked at is the screen's centre, at its distance.
  Vector3 s = cam->WorldToScreenPoint({0, 0, 0});
  ExpectNear(s, {200, 400, std::sqrt(20.f * 20.f + 14.f * 14.f)}, 1e-3f);
  // Nearer to the camera along the ground is lower on the screen; right is right.
  EXPECT_LT(cam->WorldToScreenPoint({0, 0, -5}).y, 400.f);
  EXPECT_GT(cam->WorldToScreenPoint({3, 0, 0}).x, 200.f);
  // The top edge of the screen is half the field of view above the centre.
  Vector3 top = cam->ViewportToWorldPoint({0.5f, 1.f, 10.f});
  Vector3 dir = (top - cam->transform()->position()).normalized();
  EXPECT_NEAR(Vector3::Angle(dir, cam->transform()->forward()), 25.f, 1e-2f);
  // Round trips.
  for (Vector3 p : {Vector3{3, 0, 2}, Vector3{-7, 1, 9}, Vector3{0.5f, 4, -3}}) {
    Vector3 sp = cam->WorldToScreenPoint(p);
    ExpectNear(cam->ScreenToWorldPoint(sp), p, 1e-3f);
    Ray ray = cam->ScreenPointToRay(sp);
    Vector3 toP = p - ray.origin;
    ExpectNear(toP.normalized(), ray.direction, 1e-4f);
    EXPECT_GE((ray.origin - cam->transform()->position()).magnitude(), cam->nearClipPlane - 1e-4f);
  }
  ExpectNear(cam->ViewportToWorldPoint({0.5f, 0.5f, 3}),
             cam->transform()->position() + cam->transform()->forward() * 3.f, 1e-4f);
  // A point behind the camera has a negative depth.
  EXPECT_LT(cam->WorldToScreenPoint({0, 40, -40}).z, 0.f);
}

// An orthographic camera at (0, 0, -10) looking along +z, 5 units from the
// centre to the top edge, on a 400 x 800 screen (so 2.5 to the side edge).
TEST_F(CameraTest, OrthographicViewsAreParallel) {
  Camera* cam = Make({0, 0, -10}, {0, 0, 0});
  cam->orthographic = true;
  cam->orthographicSize = 5.f;
  struct Case {
    Vector3 world, screen;
  };
  const Case cases[] = {
      {{0, 0, 0}, {200, 400, 10}},
      {{1, 2, 0}, {280, 560, 10}},
      {{1, 2, 30}, {280, 560, 40}},  // depth does not shrink anything
      {{-2.5f, -5, 5}, {0, 0, 15}},
      {{2.5f, 5, -9}, {400, 800, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.world.x << "," << c.world.y << "," << c.world.z);
    ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-3f);
    ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-3f);
    // Every ray runs along the view from the near plane.
    Ray ray = cam->ScreenPointToRay(c.screen);
    ExpectNear(ray.direction, {0, 0, 1}, 1e-5f);
    ExpectNear(ray.origin, {c.world.x, c.world.y, -10.f + cam->nearClipPlane}, 1e-3f);
  }
  ExpectNear(cam->ViewportToWorldPoint({1, 1, 0}) - cam->ViewportToWorldPoint({0, 0, 0}), {5, 10, 0}, 1e-4f);
  // A perspective camera is unchanged by the orthographic size.
  cam->orthographic = false;
  EXPECT_LT(cam->WorldToScreenPoint({1, 2, 30}).x, cam->WorldToScreenPoint({1, 2, 0}).x);
}

TEST_F(CameraTest, OrthographicDrawingKeepsSizesAtAnyHeight) {
  auto* ground = GameObject::Create("ground")->AddComponent<GroundRenderer>();
  ground->size = {2, 2};
  Camera* cam = Make({0, 10, 0}, {0, 0, 0});
  cam->orthographic = true;
  cam->orthographicSize = 5.f;
  WorldDrawList list;
  for (float height : {10.f, 60.f}) {
    SCOPED_TRACE(height);
    cam->transform()->SetPosition({0, height, 0});
    BuildWorldDrawList(*cam, list);
    ASSERT_FALSE(list.vertices.empty());
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const DrawVertex& v : list.vertices) {
      minX = std::min(minX, v.x);
      maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y);
      maxY = std::max(maxY, v.y);
    }
    // 2 of the 5 visible units across, on 400 x 800 pixels.
    EXPECT_NEAR(maxX - minX, 160.f, 0.5f);
    EXPECT_NEAR(maxY - minY, 160.f, 0.5f);
    EXPECT_NEAR((minX + maxX) * 0.5f, 200.f, 0.5f);
    EXPECT_NEAR((minY + maxY) * 0.5f, 400.f, 0.5f);
  }
}

TEST_F(CameraTest, MainIsTheTaggedOneElseTheFirst) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* a = Make({0, 1, 0}, {0, 0, 5});
  Camera* b = Make({0, 1, 0}, {0, 0, 5}, "MainCamera");
  EXPECT_EQ(Camera::main(), b);
  b->SetEnabled(false);
  EXPECT_EQ(Camera::main(), a);
  a->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
}  // namespace engine
