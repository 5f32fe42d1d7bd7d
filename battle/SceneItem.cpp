/*
 * Flies a picked-up item to its collector and announces its arrival. Collect starts the flight
 * with a burst away from the target, then Update bends the velocity toward it until the path
 * passes close enough. Arrival plays effect and sound, raises the collected event and destroys the
 * object.
 */
#include "battle/SceneItem.h"

#include <algorithm>

#include "data/Attribute.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/world/ParticleSystem.h"
#include "frame/SampleSound2D.h"

using namespace engine;

namespace Skarnoth {

namespace {
// The squared horizontal distance from `a` to the segment p0 -> p1.
float SegmentDistanceSqrXZ(Vector3 a, Vector3 p0, Vector3 p1) {
  // Projects the point on the segment and clamps to its ends: from (0, 0) to (4, 0), point (2, 1)
  // gives t = 0.5 and result 1. A segment of no length keeps t = 1 and avoids dividing by zero.
  const float dx = p1.x - p0.x, dz = p1.z - p0.z;
  const float len = dx * dx + dz * dz;
  float t = 1.f;
  if (len > 0.f) t = std::clamp(((a.x - p0.x) * dx + (a.z - p0.z) * dz) / len, 0.f, 1.f);
  const float cx = p0.x + dx * t - a.x, cz = p0.z + dz * t - a.z;
  return cx * cx + cz * cz;
}
}  // namespace

// The fraction is dropped: count 5 at factor 1.5 gives 7. A missing stat counts as factor 1.
int SceneItem::Value(int factorKind) const {
  const float factor = StatOr(GameManager::attributeSet(), static_cast<AttributeType>(factorKind), 1.f);
  return engine::Mathf::TruncateToInt(static_cast<float>(count) * factor);
}

int SceneItemCoin::value() const { return Value(static_cast<int>(AttributeType::factor_get_coin)); }
int SceneItemExp::value() const { return Value(static_cast<int>(AttributeType::factor_get_exp)); }
int SceneItemHP::value() const { return Value(static_cast<int>(AttributeType::factor_get_hp)); }
int SceneItemTreasure::value() const { return Value(static_cast<int>(AttributeType::factor_get_coin)); }

void SceneItemTreasure::Awake() {
  SceneItem::Awake();
  transform()->SetLocalScale(Vector3::one() * 0.01f);
  Tween::DOScale(transform(), 1.f, 0.3f).SetEase(Ease::OutBack).SetTarget(gameObject());
}

// Repeated calls are ignored, so a flight is not restarted. An item exactly at the target's x and
// z bursts straight up.
void SceneItem::Collect(Transform* target) {
  if (mIsCollecting) return;
  mIsCollecting = true;
  mTarget = target;
  const Vector3 d = target ? transform()->position() - target->position() : Vector3::zero();
  mVelocity = Vector3{d.x, 0.15f, d.z}.normalized() * kBurstSpeed;
  if (!getEffect.empty()) {
    if (Transform* fx = GameManager::PlayHeldEffect(getEffect, effectMountpoint.get()))
      mGetEffect = fx->gameObject()->GetComponent<ParticleSystem>();
  }
  GameManager::Taptic(TapticImpactType::Light, 0.085f);
}

void SceneItem::Update() {
  if (!mIsCollecting) return;
  Transform* target = mTarget.get();
  if (!target) {
    if (GameObject* go = gameObject()) engine::Destroy(go);
    mIsCollecting = false;
    return;
  }
  const Vector3 p = transform()->position();
  const Vector3 t = target->position();
  const float dt = std::min(kMaxStep, Time::deltaTime());
  mTimeElapse += dt;
  mSpeed += mTimeElapse;
  const Vector3 a{t.x, kAimHeight, t.z};
  // The blend weight grows with flight time; from one second on the velocity points straight at
  // the target.
  mVelocity = Vector3::Lerp(mVelocity, (a - p).normalized() * mSpeed, Mathf::Clamp01(mTimeElapse));
  const Vector3 next = p + Vector3::ClampMagnitude(mVelocity, kMaxSpeed) * dt;
  transform()->SetPosition(next);
  // The whole step counts: a long step may pass the hero without ending
  // within reach of it.
  if (SegmentDistanceSqrXZ(a, p, next) >= kArriveDistanceSqr) return;

  if (ParticleSystem* fx = mGetEffect.get()) {
    GameManager::ReleaseEffect(fx->transform(), 1.f);
    fx->transform()->SetParent(target, true);
    fx->Play();
  }
  SampleSound2D::PlayEffectByInterval(gettedSoundKey, 0.085f);
  mIsCollecting = false;
  // Raised before Destroy, so listeners still receive a live item. A flight whose target vanished
  // ends above without this event.
  BattleEvents::collected.Raise(this);
  if (GameObject* go = gameObject()) engine::Destroy(go);
}

}  // namespace Skarnoth
