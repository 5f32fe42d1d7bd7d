#include <gtest/gtest.h>

#include "battle/Roamer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/time/Time.h"
#include "engine/world/Animator.h"
#include "engine/world/AnimatorController.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::Roamer;

namespace {

// A roamer that blends its walk by facing, as the hero does.
class FacingRoamer : public Roamer {
  SK_COMPONENT(FacingRoamer, Roamer)

 public:
  bool EnablePositive() override { return true; }
};

class RoamerTest : public battle_test::BattleTest {
 protected:
  Roamer* Make(const char* name = "roamer") { return GameObject::Create(name)->AddComponent<Roamer>(); }
  static float Facing(Roamer* r, Vector3 dir) {
    return Quaternion::Angle(r->transform()->rotation(), Quaternion::LookRotation(dir));
  }
};

TEST_F(RoamerTest, AKnockBackSlowsByTheBodysStabilityEachSecond) {
  const struct {
    float stability, stopsAfter, distance;
  } cases[] = {{1.f, 6.f, 17.7f}, {3.f, 2.f, 5.7f}};
  for (const auto& c : cases) {
    Roamer* r = Make();
    r->bodyStability = c.stability;
    r->Beatback({0, 0, 2}, 6.f);
    EXPECT_EQ(r->forceMovement, Vector3(0, 0, 6));
    const int steps = static_cast<int>(c.stopsAfter * 10.f + 0.5f);
    Step(steps - 1, 0.1f);
    EXPECT_GT(r->forceMovement.z, 0.f) << "still sliding just before " << c.stopsAfter << " s";
    EXPECT_NEAR(r->forceMovement.z, c.stability * 0.1f, 1e-3f);
    Step(2, 0.1f);
    EXPECT_EQ(r->forceMovement, Vector3::zero());
    EXPECT_NEAR(r->transform()->position().z, c.distance, 1e-3f);
    EXPECT_EQ(r->transform()->position().x, 0.f);
    Step(5, 0.1f);
    EXPECT_NEAR(r->transform()->position().z, c.distance, 1e-3f) << "a finished knock-back moves nothing";
  }
}

TEST_F(RoamerTest, ABlowReplacesTheRunningKnockBackAndOnlyItsFlatPartCounts) {
  Roamer* r = Make();
  r->Beatback({3, 0, 0}, 5.f);
  Step(5, 0.1f);
  r->Beatback({0, 0, -1}, 4.f);
  EXPECT_EQ(r->forceMovement, Vector3(0, 0, -4)) << "replaced, not added";

  // Slanted: normalised first, then flattened, so the push is shorter.
  r->Beatback({1, 1, 0}, 4.f);
  EXPECT_NEAR(r->forceMovement.x, 4.f / std::sqrt(2.f), 1e-4f);
  EXPECT_EQ(r->forceMovement.y, 0.f);

  // Straight from above: nothing flat is left, and the running one ends.
  r->Beatback({0, -3, 0}, 8.f);
  EXPECT_EQ(r->forceMovement, Vector3::zero());

  r->Beatback({1, 0, 0}, 2.f);
  const Vector3 running = r->forceMovement;
  r->Beatback({0, 0, 1}, 0.f);
  r->Beatback({0, 0, 1}, -3.f);
  r->Beatback(Vector3::zero(), 9.f);
  EXPECT_EQ(r->forceMovement, running) << "no force or no direction: no blow";
}

TEST_F(RoamerTest, TheThreeMotionsAddUpAndStopWithTime) {
  Roamer* r = Make();
  r->LookAt(Vector3{0, 0, 100});  // keeps it facing +z
  r->speed = 3.f;
  r->speedScale = 2.f;
  r->StartMove({5, 0, 0});
  EXPECT_TRUE(r->isMoving());
  EXPECT_EQ(r->mMoveDirection, Vector3(1, 0, 0));
  r->appendMovement = {0, 0, 1};
  r->Beatback({0, 0, -1}, 2.f);
  Step(1, 0.5f);
  // Walk 6 u/s along x; drift +1 and knock-back -(2 - 0.5) along z.
  EXPECT_EQ(r->velocity, Vector3(6, 0, 0));
  EXPECT_NEAR(r->transform()->position().x, 3.f, 1e-4f);
  EXPECT_NEAR(r->transform()->position().z, 0.5f * (1.f - 1.5f), 1e-4f);

  // Nothing at all happens while time stands still.
  const Vector3 pos = r->transform()->position();
  const Quaternion rot = r->transform()->rotation();
  const Vector3 force = r->forceMovement;
  r->LookAt(Vector3{100, 0, 0});
  Time::SetTimeScale(0.f);
  Step(30);
  EXPECT_EQ(r->transform()->position(), pos);
  EXPECT_EQ(r->transform()->rotation(), rot);
  EXPECT_EQ(r->forceMovement, force);
  Time::SetTimeScale(1.f);

  r->StopMove();
  EXPECT_FALSE(r->isMoving());
  EXPECT_EQ(r->velocity, Vector3::zero());
  EXPECT_NE(r->forceMovement, Vector3::zero()) << "stopping leaves the knock-back";

  // Not walking: a velocity written from outside (an enemy's) is used as is.
  Roamer* e = Make("enemy");
  e->velocity = {0, 0, 2};
  Step(1, 0.25f);
  EXPECT_NEAR(e->transform()->position().z, 0.5f, 1e-4f);
  EXPECT_EQ(e->velocity, Vector3(0, 0, 2));
}

TEST_F(RoamerTest, WalkingWithoutADirectionGoesAlongTheFacing) {
  Roamer* r = Make();
  r->transform()->SetForward({0, 0, -1});
  r->StartMove(Vector3::zero());
  Step(1, 0.5f);
  EXPECT_NEAR(r->velocity.z, -3.f, 1e-4f);
  EXPECT_NEAR(r->transform()->position().z, -1.5f, 1e-4f);
}

TEST_F(RoamerTest, ANewLookTargetFadesTheTurnRateInOverOneSecond) {
  Roamer* r = Make();
  auto* target = GameObject::Create("target")->AddComponent<Skarnoth::Entity>();
  target->transform()->SetPosition({5, 0, 0});

  // Full rate from the start: a quarter turn at 360 degrees a second.
  r->StartMove({1, 0, 0});
  Step(1, 0.1f);
  EXPECT_NEAR(Facing(r, {1, 0, 0}), 54.f, 0.05f);
  Step(2, 0.1f);
  EXPECT_NEAR(Facing(r, {1, 0, 0}), 0.f, 0.05f);
  r->StopMove();
  r->transform()->SetPosition(Vector3::zero());

  // A new target: the first frame does not turn, then the rate grows.
  r->transform()->SetRotation(Quaternion::identity());
  r->LookAt(target);
  EXPECT_EQ(r->mAngularFadeFactor, 0.f);
  Step(1, 0.1f);
  EXPECT_NEAR(Facing(r, {1, 0, 0}), 90.f, 0.05f);
  Step(1, 0.1f);
  EXPECT_NEAR(Facing(r, {1, 0, 0}), 86.4f, 0.05f);
  const float fade = r->mAngularFadeFactor;
  r->LookAt(target);
  EXPECT_EQ(r->mAngularFadeFactor, fade) << "the same target does not restart the fade";
  Step(8, 0.1f);
  EXPECT_NEAR(Facing(r, {1, 0, 0}), 0.f, 0.05f);

  // Facing a point keeps the fade as it is.
  r->LookAt(Vector3{0, 0, -5});
  EXPECT_NEAR(r->mAngularFadeFactor, 1.f, 1e-4f);
  Step(1, 0.1f);
  EXPECT_NEAR(Facing(r, {0, 0, -1}), 54.f, 0.05f);

  // Standing on the point faced: the rotation stays.
  r->LookAt(r->transform()->position());
  const Quaternion kept = r->transform()->rotation();
  Step(3, 0.1f);
  EXPECT_EQ(r->transform()->rotation(), kept);
}

TEST_F(RoamerTest, WithNothingToFaceTheRotationAndTheFadeStay) {
  Roamer* r = Make();
  auto* target = GameObject::Create("target")->AddComponent<Skarnoth::Entity>();
  target->transform()->SetPosition({0, 0, -5});
  r->LookAt(target);
  Step(3, 0.1f);
  const Quaternion rot = r->transform()->rotation();
  const float fade = r->mAngularFadeFactor;
  EXPECT_GT(Facing(r, {0, 0, 1}), 0.5f);

  // The target dies: with no velocity there is nothing to face.
  engine::Destroy(target->gameObject());
  Step(1, 0.1f);
  EXPECT_EQ(r->lookTarget.get(), nullptr);
  const Quaternion afterDeath = r->transform()->rotation();
  const float fadeAfterDeath = r->mAngularFadeFactor;
  EXPECT_LE(fadeAfterDeath, fade + 0.1f + 1e-5f);
  Step(5, 0.1f);
  EXPECT_EQ(r->transform()->rotation(), afterDeath);
  EXPECT_EQ(r->mAngularFadeFactor, fadeAfterDeath);
  (void)rot;

  // An empty target equals the destroyed one: the fade is not restarted,
  // and the roamer faces its walking direction.
  r->LookAt(nullptr);
  EXPECT_EQ(r->mAngularFadeFactor, fadeAfterDeath);
  r->velocity = {1, 0, 0};
  Step(20, 0.1f);
  EXPECT_NEAR(Facing(r, {1, 0, 0}), 0.f, 0.05f);
}

TEST_F(RoamerTest, AFacingWalkerBlendsAndSlowsBySide) {
  auto controller = AnimatorController::FromJson(
      Json::parse(R"({"parameters": [{"name": "Positive", "type": "float"}, {"name": "L2R", "type": "float"}],
                      "layers": [{"defaultState": "run", "states": [{"name": "run", "length": 1, "loop": true}]}]})"),
      "walk");
  ASSERT_NE(controller, nullptr);
  GameObject* go = GameObject::Create("hero");
  go->AddComponent<Animator>()->SetController(controller);
  auto* r = go->AddComponent<FacingRoamer>();
  r->LookAt(Vector3{0, 0, 1e4f});

  const struct {
    Vector3 dir;
    float speed;  // the curve's factor times speed 3
    float l2r;
  } cases[] = {{{0, 0, 1}, 3.f, 0.f}, {{1, 0, 0}, 1.5f, 1.f}, {{-1, 0, 0}, 1.5f, 0.f}, {{0, 0, -1}, 0.f, 0.f}};
  for (const auto& c : cases) {
    go->transform()->SetPosition(Vector3::zero());
    go->transform()->SetRotation(Quaternion::identity());
    r->StartMove(c.dir);
    Step(1, 0.1f);
    EXPECT_NEAR(r->velocity.magnitude(), c.speed, 1e-4f);
    EXPECT_NEAR(go->transform()->position().magnitude(), c.speed * 0.1f, 1e-4f);
    Step(60, 0.05f);  // the damped blend settles
    const float p = (Vector3::Dot({0, 0, 1}, c.dir) + 1.f) * 0.5f;
    EXPECT_NEAR(r->animator()->GetFloat("Positive"), p, 0.02f);
    EXPECT_NEAR(r->animator()->GetFloat("L2R"), c.l2r, 0.02f);
  }

  // A steeper curve from the template's kind of data.
  r->positiveFactor.keys = {{0.f, 0.2f}, {0.5f, 0.6f}, {1.f, 1.f}};
  go->transform()->SetPosition(Vector3::zero());
  go->transform()->SetRotation(Quaternion::identity());
  r->StartMove({0, 0, -1});
  Step(1, 0.1f);
  EXPECT_NEAR(r->velocity.magnitude(), 0.6f, 1e-4f) << "backwards at a fifth of the speed";
}

}  // namespace
