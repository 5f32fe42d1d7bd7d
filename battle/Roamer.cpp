/*
 * Moves and turns a body once per frame and registers it with the world as an obstacle. The other
 * methods only set fields: walking direction, knock-back and look target. Update reads them in a
 * fixed order, since the position must be final before the direction to the looked-at point is
 * taken from it.
 */
#include "battle/Roamer.h"

#include "battle/World.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/world/Animator.h"

using namespace engine;

namespace Skarnoth {

void Roamer::Awake() {
  Entity::Awake();
  mSelfTrans = transform();
  if (!capsuleCollider) capsuleCollider = GetComponent<CapsuleCollider>();
  World::SetObstacleHandle(capsuleCollider.get(), this);
}

void Roamer::OnDestroy() {
  Entity::OnDestroy();
  // The handle is cleared only if the capsule still points at this body. The cast matters because,
  // with two bases, the IObstacleHandle address can differ from this.
  if (CapsuleCollider* c = capsuleCollider.get(); c && c->userData == static_cast<IObstacleHandle*>(this))
    World::SetObstacleHandle(c, nullptr);
}

void Roamer::StartMove(Vector3 direction) {
  mIsMoving = true;
  mMoveDirection = direction.normalized();
}

void Roamer::StopMove() {
  mIsMoving = false;
  velocity = Vector3::zero();
}

void Roamer::LookAt(Entity* target) {
  lookType = LookType::target;
  if (lookTarget.get() != target) {
    lookTarget = target;
    mAngularFadeFactor = 0.f;
  }
}

// lookTarget is kept, so facing the same entity again later resumes without a new fade.
void Roamer::LookAt(Vector3 position) {
  lookPosition = position;
  lookType = LookType::position;
}

void Roamer::Beatback(Vector3 forward, float force) {
  if (!(force > 0.f) || forward == Vector3::zero()) return;
  forceMovement = forward.normalized() * force;
  forceMovement.y = 0.f;
}

float Roamer::radius() {
  CapsuleCollider* c = capsuleCollider.get();
  return c ? c->radius() : 0.f;
}

void Roamer::Update() {
  const float dt = Time::deltaTime();
  if (dt == 0.f) return;
  Transform* self = selfTransform();
  if (!self) return;

  if (mIsMoving) {
    const Vector3 f = self->forward();
    velocity = mMoveDirection == Vector3::zero() ? f : mMoveDirection;
    float factor = speed * speedScale;
    if (EnablePositive()) {
      // Maps the dot product from [-1, 1] to [0, 1]: walking sideways gives 0.5, which the default
      // curve turns into half speed.
      const float p = (Vector3::Dot(f, velocity) + 1.f) * 0.5f;
      if (Animator* a = animator()) {
        a->SetFloat("Positive", p, 0.15f, dt);
        a->SetFloat("L2R", Vector3::Cross(f, velocity).y > 0.f ? 1.f : 0.f, 0.15f, dt);
      }
      factor = positiveFactor.Evaluate(p) * speed * speedScale;
    }
    velocity = velocity * factor;
  }

  if (forceMovement != Vector3::zero()) {
    const float m = forceMovement.magnitude() - dt * bodyStability;
    forceMovement = m > 0.f ? forceMovement.normalized() * m : Vector3::zero();
  }

  const Vector3 total = forceMovement + appendMovement + velocity;
  if (total != Vector3::zero()) self->SetPosition(self->position() + total * dt);

  Vector3 dir;
  if (lookType == LookType::position) {
    dir = lookPosition - self->position();
  } else if (Entity* target = lookTarget.get()) {
    dir = target->transform()->position() - self->position();
  } else if (velocity != Vector3::zero()) {
    dir = velocity;
  } else {
    return;
  }
  // Standing on the point faced gives no direction: keep the rotation
  // rather than snap to the world's default facing.
  const Vector3 facing = dir.normalized();
  if (facing == Vector3::zero()) return;
  const Quaternion to = Quaternion::LookRotationNormalized(facing, Vector3::up());
  // After a new target the factor is 0, so the first frame does not turn; half a second later the
  // default 360 degrees per second is down to 180, and after one second the full rate applies.
  const float maxDegrees = dt * angularSpeed * Mathf::Clamp01(mAngularFadeFactor);
  self->SetRotation(Quaternion::RotateTowards(self->rotation(), to, maxDegrees));
  mAngularFadeFactor += dt;
}

}  // namespace Skarnoth
