/*
 * Checks the camera rig that trails a target and the FollowPoint that copies one. Each frame the
 * camera moves its followed point toward the target and places the rig around that point from
 * currentCameraSetting, so the tests read the point and the rig separately. View blends change
 * currentCameraSetting over time, and shakes move the node beneath the rig. FollowCamera::active
 * and the time scale are static, so tests share them: the camera built in SetUp is the active one
 * until another is made.
 */
#include <cmath>
#include <memory>

#include "battle/FollowCamera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "tests/support/EngineTest.h"

using engine::Vector3;

namespace {

// A rig as the battle scene has it: the camera rig, the shaken node under it
// and the camera under that, plus a hero-like node to follow.
class FollowCameraTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    rig = engine::GameObject::Create("FollowCamera");
    shake = engine::GameObject::Create("shake", rig->transform())->transform();
    cam = rig->AddComponent<FollowCamera>();
    cam->shakeCameraTransform = shake;
    cam->currentCameraSetting = {{0.f, 0.f, 0.f}, 10.f, 0.f, 5.f};
    hero = engine::GameObject::Create("hero")->transform();
  }
  void TearDown() override {
    // The time scale is static, so a test that froze time could otherwise leave the next one
    // standing still.
    engine::Time::SetTimeScale(1.f);
    EngineTest::TearDown();
  }
  FollowCamera::FollowSetting View(float distance, float angle, float rise, Vector3 offset = {}) {
    return {offset, distance, angle, rise};
  }

  engine::GameObject* rig = nullptr;
  engine::Transform* shake = nullptr;
  engine::Transform* hero = nullptr;
  FollowCamera* cam = nullptr;
};

TEST_F(FollowCameraTest, TheFollowedPointCoversItsShareOfTheWayEachFrameAndJumpsOnLongFrames) {
  // The share is 8 * dt, held at 1: a frame of 1/60 s brings x from 0 to 60 * 8/60 = 8, one of
  // 0.125 s just arrives, and one of 0.5 s also stops at the target instead of going four times as
  // far.
  struct Case { float dt; float share; } cases[] = {{1.f / 60.f, 8.f / 60.f}, {0.1f, 0.8f}, {0.125f, 1.f}, {0.5f, 1.f}};
  for (const Case& c : cases) {
    hero->SetPosition({0.f, 0.f, 0.f});
    // SetTarget jumps the point onto the hero, so it must run while the hero is at the origin; it
    // also wipes out the previous case's progress.
    cam->SetTarget(hero);
    hero->SetPosition({60.f, 0.f, -30.f});
    Step(1, c.dt);
    EXPECT_NEAR(cam->currentTargetPosition().x, 60.f * c.share, 1e-3f) << "dt " << c.dt;
    EXPECT_NEAR(cam->currentTargetPosition().z, -30.f * c.share, 1e-3f) << "dt " << c.dt;
  }
}

TEST_F(FollowCameraTest, TheCameraSitsAtTheViewFromTheLookPointAndLooksAtIt) {
  // The rig stands at (distance * cos angle, rise, distance * sin angle) from the look point, so
  // 90 degrees puts it on +z.
  struct Case { float angle; Vector3 offsetFromLook; } cases[] = {
      {0.f, {10.f, 5.f, 0.f}}, {90.f, {0.f, 5.f, 10.f}}, {180.f, {-10.f, 5.f, 0.f}}, {-90.f, {0.f, 5.f, -10.f}}};
  hero->SetPosition({3.f, 0.f, 4.f});
  cam->SetTarget(hero);
  for (const Case& c : cases) {
    cam->currentCameraSetting = View(10.f, c.angle, 5.f, {0.f, 1.f, 0.f});
    Step();
    const Vector3 look{3.f, 1.f, 4.f};
    const Vector3 p = rig->transform()->position() - look;
    EXPECT_NEAR(p.x, c.offsetFromLook.x, 1e-3f) << c.angle;
    EXPECT_NEAR(p.y, c.offsetFromLook.y, 1e-3f) << c.angle;
    EXPECT_NEAR(p.z, c.offsetFromLook.z, 1e-3f) << c.angle;
    const Vector3 toLook = (look - rig->transform()->position()).normalized();
    EXPECT_GT(Vector3::Dot(rig->transform()->forward(), toLook), 0.9999f) << c.angle;
  }
}

TEST_F(FollowCameraTest, ANewTargetWrittenDirectlyIsReachedByGlidingNotByACut) {
  cam->SetTarget(hero);
  Step();
  auto* next = engine::GameObject::Create("newHero")->transform();
  next->SetPosition({100.f, 0.f, 0.f});
  // Writing the field skips the jump that SetTarget makes, so the first frame covers 100 * 8/60 =
  // 13.3 units.
  cam->target = next;
  Step();
  EXPECT_NEAR(cam->currentTargetPosition().x, 100.f * 8.f / 60.f, 1e-3f);
  Step(120);
  EXPECT_NEAR(cam->currentTargetPosition().x, 100.f, 1e-2f);
}

TEST_F(FollowCameraTest, ASoftStartHoldsTheFirstFrameAndReachesFullRateAfterOneSecond) {
  cam->SetTarget(hero);
  cam->StartSmoothness();
  hero->SetPosition({60.f, 0.f, 0.f});
  Step();
  EXPECT_FLOAT_EQ(cam->currentTargetPosition().x, 0.f) << "factor 0 on the first frame";
  // With the frame above this makes 60 frames, one second, in which the factor has risen from 0 to
  // 1.
  Step(59);
  EXPECT_NEAR(cam->smoothnessFactor(), 1.f, 1e-4f);
  const float before = cam->currentTargetPosition().x;
  Step();
  EXPECT_NEAR(cam->currentTargetPosition().x - before, (60.f - before) * 8.f / 60.f, 1e-3f);
}

TEST_F(FollowCameraTest, WithoutATargetOrInModeNoneTheCameraStaysExactlyWhereItIs) {
  cam->SetTarget(hero);
  engine::Destroy(hero->gameObject());
  Step();
  const Vector3 resting = rig->transform()->position();
  cam->currentCameraSetting.distance = 30.f;
  Step(2);
  EXPECT_EQ(rig->transform()->position(), resting) << "target gone: no view change either";

  cam->SetTargetPosition({5.f, 0.f, 5.f});
  EXPECT_EQ(cam->followMode, FollowCamera::FollowMode::position);
  EXPECT_EQ(cam->currentTargetPosition(), (Vector3{5.f, 0.f, 5.f})) << "the point jumps";
  Step();
  // The point is at x = 5 and the distance of 30 set above now applies: 5 + 30 = 35. In mode none
  // the later distance of 10 would give 15 if it were used.
  EXPECT_NEAR(rig->transform()->position().x, 35.f, 1e-3f);
  cam->followMode = FollowCamera::FollowMode::none;
  cam->currentCameraSetting.distance = 10.f;
  Step();
  EXPECT_NEAR(rig->transform()->position().x, 35.f, 1e-3f);
}

TEST_F(FollowCameraTest, AtTimeScaleZeroThePointStandsStillButAChangedViewStillApplies) {
  cam->SetTarget(hero);
  Step();
  hero->SetPosition({50.f, 0.f, 0.f});
  engine::Time::SetTimeScale(0.f);
  cam->currentCameraSetting.distance = 20.f;
  // The point needs scaled time to move, while the rig is placed anew even in a frozen frame: 0 +
  // 20 = 20.
  Step(5);
  EXPECT_FLOAT_EQ(cam->currentTargetPosition().x, 0.f);
  EXPECT_NEAR(rig->transform()->position().x, 20.f, 1e-3f);
}

TEST_F(FollowCameraTest, BlendsRunOnScaledTimeTheShortWayRoundAndEndOnTheView) {
  cam->currentCameraSetting = View(10.f, 170.f, 5.f);
  // From 170 to -170 degrees the short way is 20 degrees, with 180 in the middle. Plain
  // interpolation of the numbers would pass 0, where the cosine is 1 rather than -1.
  cam->SetFollowSetting(View(20.f, -170.f, 15.f, {0.f, 2.f, 0.f}), 1.f, engine::Ease::Linear);
  Step(30);
  EXPECT_NEAR(cam->blendLerpValue(), 0.5f, 0.02f);
  EXPECT_NEAR(cam->currentCameraSetting.distance, 15.f, 0.2f);
  EXPECT_NEAR(cam->currentCameraSetting.rise, 10.f, 0.2f);
  EXPECT_NEAR(cam->currentCameraSetting.targetOffset.y, 1.f, 0.03f);
  EXPECT_NEAR(std::cos(cam->currentCameraSetting.angle * engine::Mathf::Deg2Rad), -1.f, 1e-3f) << "through 180, not 0";

  engine::Time::SetTimeScale(0.f);
  const float held = cam->blendLerpValue();
  Step(30);
  EXPECT_FLOAT_EQ(cam->blendLerpValue(), held) << "stands still while the run is frozen";
  engine::Time::SetTimeScale(1.f);
  Step(40);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.distance, 20.f);
  // The end value is written as given: -170, not the equivalent 190 reached by turning on from
  // 170.
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.angle, -170.f) << "the view's own angle at the end";
}

TEST_F(FollowCameraTest, ANewBlendContinuesFromTheIntermediateView) {
  cam->currentCameraSetting = View(10.f, 0.f, 5.f);
  cam->SetFollowSetting(View(30.f, 0.f, 5.f), 1.f, engine::Ease::Linear);
  Step(30);
  const float halfway = cam->currentCameraSetting.distance;
  ASSERT_GT(halfway, 15.f);
  // The new view asks for the distance the camera already has, so a change of distance could only
  // come from the first blend still pulling toward 30.
  cam->SetFollowSetting(View(halfway, 0.f, 25.f), 1.f, engine::Ease::Linear);
  Step();
  EXPECT_NEAR(cam->currentCameraSetting.distance, halfway, 1e-3f) << "the first blend is stopped where it was";
  Step(60);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.rise, 25.f);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.distance, halfway);
}

TEST_F(FollowCameraTest, ABlendWithoutAngleKeepsTheAngleEvenWhenItIsChangedMeanwhile) {
  cam->currentCameraSetting = View(10.f, 30.f, 5.f);
  // This view's 120 degrees are ignored, and the blend does not write the angle at all: the 45 set
  // part-way survives to the end.
  cam->SetFollowSettingWithoutAngle(View(20.f, 120.f, 5.f), 1.f, engine::Ease::InOutSine);
  Step(20);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.angle, 30.f);
  cam->currentCameraSetting.angle = 45.f;
  Step(60);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.angle, 45.f);
  EXPECT_FLOAT_EQ(cam->currentCameraSetting.distance, 20.f);
}

TEST_F(FollowCameraTest, ASecondShakeCompletesTheFirstAndShakesForItsOwnDuration) {
  shake->SetLocalPosition({0.f, 0.f, 0.f});
  FollowCamera::DoShakeCamera(false);
  Step(1);
  EXPECT_GT(shake->localPosition().magnitude(), 0.f);
  cam->ShakeCamera(false);
  EXPECT_LT(shake->localPosition().magnitude(), 1e-5f) << "the first shake is completed: back at rest";
  Step(15);
  EXPECT_TRUE(engine::Tween::IsTweening(shake)) << "0.3 s from the second call";
  Step(5);
  EXPECT_FALSE(engine::Tween::IsTweening(shake));
  EXPECT_LT(shake->localPosition().magnitude(), 1e-4f) << "back at rest";

  cam->ShakeCamera(true);
  // 0.5 s of the 0.6 s has passed; the frozen 60 frames that follow would end the shake if it ran
  // on unscaled time.
  Step(30);
  EXPECT_TRUE(engine::Tween::IsTweening(shake)) << "a heavy shake lasts 0.6 s";
  engine::Time::SetTimeScale(0.f);
  Step(60);
  EXPECT_TRUE(engine::Tween::IsTweening(shake)) << "scaled time";
}

TEST_F(FollowCameraTest, TheLastCameraMadeIsActiveAndDestroyingItClearsTheField) {
  EXPECT_EQ(FollowCamera::active, cam);
  auto* second = engine::GameObject::Create("second")->AddComponent<FollowCamera>();
  EXPECT_EQ(FollowCamera::active, second);
  engine::Destroy(second->gameObject());
  Step();
  // The field is cleared rather than handed back to the first camera, although that one is still
  // alive.
  EXPECT_EQ(FollowCamera::active, nullptr);
  FollowCamera::DoShakeCamera(true);  // nothing to shake, nothing happens
  engine::Destroy(rig);
  Step();
  EXPECT_EQ(FollowCamera::active, nullptr);
}

TEST_F(FollowCameraTest, TheRigTemplateCarriesTheViewAndABadViewKeepsTheDefaults) {
  auto doc = std::make_shared<engine::Json>(engine::Json::parse(R"({
    "name": "Rig", "components": [{"type": "FollowCamera", "smoothness": 6, "shakeCameraTransform": "shake",
      "currentCameraSetting": {"targetOffset": [0, 1, 0], "distance": 12, "angle": -80, "rise": 18}}],
    "children": [{"name": "shake", "children": [{"name": "Main Camera", "components": [{"type": "Camera"}]}]}]})"));
  engine::GameObject* go = engine::InstantiateNode(doc, *doc, nullptr, "rig");
  ASSERT_NE(go, nullptr);
  auto* c = go->GetComponent<FollowCamera>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(FollowCamera::active, c);
  EXPECT_FLOAT_EQ(c->smoothness, 6.f);
  // The name in the template is resolved to the child of the new rig, not to the fixture's node of
  // the same name.
  EXPECT_EQ(c->shakeCameraTransform.get(), go->transform()->Find("shake"));
  EXPECT_FLOAT_EQ(c->currentCameraSetting.distance, 12.f);
  EXPECT_FLOAT_EQ(c->currentCameraSetting.angle, -80.f);
  EXPECT_FLOAT_EQ(c->currentCameraSetting.targetOffset.y, 1.f);

  auto bad = std::make_shared<engine::Json>(engine::Json::parse(R"({
    "name": "Rig", "components": [{"type": "FollowCamera", "currentCameraSetting": {"distance": "far", "rise": 9}}]})"));
  engine::GameObject* go2 = engine::InstantiateNode(bad, *bad, nullptr, "bad rig");
  ASSERT_NE(go2, nullptr);
  auto* c2 = go2->GetComponent<FollowCamera>();
  const FollowCamera::FollowSetting defaults{};
  // The kept distance comes from the component's own starting view, which differs from a bare
  // FollowSetting. The wrong type costs only that one value: rise is still read as 9.
  EXPECT_NE(c2->currentCameraSetting.distance, defaults.distance);
  EXPECT_GT(c2->currentCameraSetting.distance, 0.f) << "the built-in view, not garbage";
  EXPECT_FLOAT_EQ(c2->currentCameraSetting.rise, 9.f);
  EXPECT_GE(logs->Count("currentCameraSetting.distance"), 1u);
}

TEST_F(FollowCameraTest, AFollowPointCopiesPositionAndOnlyWhenAskedRotation) {
  auto* point = engine::GameObject::Create("point")->AddComponent<FollowPoint>();
  point->target = hero;
  hero->SetPosition({1.f, 2.f, 3.f});
  hero->SetEulerAngles({0.f, 90.f, 0.f});
  Step();
  EXPECT_EQ(point->transform()->position(), (Vector3{1.f, 2.f, 3.f}));
  EXPECT_NEAR(point->transform()->eulerAngles().y, 0.f, 1e-3f);
  point->rotateable = true;
  Step();
  EXPECT_NEAR(point->transform()->eulerAngles().y, 90.f, 1e-3f);
  engine::Destroy(hero->gameObject());
  // With the target gone the point keeps its last position instead of falling back to the origin.
  Step(2);
  EXPECT_EQ(point->transform()->position(), (Vector3{1.f, 2.f, 3.f}));
}

}  // namespace
