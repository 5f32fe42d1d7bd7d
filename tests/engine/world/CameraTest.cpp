#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/world/Camera.h"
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
