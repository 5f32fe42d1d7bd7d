/*
 * Drives the battle camera from a view (offset, distance, rise, angle), a smoothed copy of the
 * followed point and a factor that ramps the chase up. Each Update moves the smoothed point
 * towards the target, then derives the rig's position and gaze from it and the view, so a blend
 * only has to rewrite the view. Shakes move a separate child node and leave the rig's own position
 * to Update.
 */
#include "battle/FollowCamera.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

using engine::Vector3;

FollowCamera::FollowSetting FollowCamera::FollowSetting::Lerp(const FollowSetting& a, const FollowSetting& b, float t) {
  t = engine::Mathf::Clamp01(t);
  if (t >= 1.f) return b;
  FollowSetting s;
  s.targetOffset = Vector3::Lerp(a.targetOffset, b.targetOffset, t);
  s.distance = a.distance + (b.distance - a.distance) * t;
  s.rise = a.rise + (b.rise - a.rise) * t;
  s.angle = engine::Mathf::LerpAngle(a.angle, b.angle, t);
  return s;
}

void FollowCamera::Awake() { active = this; }

void FollowCamera::OnDestroy() {
  // A newer rig's Awake may already have taken `active`, so only the present holder clears it.
  if (active == this) active = nullptr;
}

void FollowCamera::DoShakeCamera(bool heavy) {
  if (active) active->ShakeCamera(heavy);
}

void FollowCamera::ShakeCamera(bool heavy) {
  engine::Transform* node = shakeCameraTransform.get();
  if (!node) return;
  // Completing the old shake first keeps its momentary displacement from becoming the new shake's
  // rest position.
  engine::Tween::Kill(node, true);
  const float d = heavy ? 0.6f : 0.3f;
  engine::Tween::DOShakePosition(node, d, d, 32, 90.f, false, true)
      .SetEase(engine::Ease::OutElastic)
      .SetUpdate(false);
}

void FollowCamera::SetFollowSetting(const FollowSetting& setting, float duration, engine::Ease ease) {
  Blend(setting, duration, ease, false);
}

void FollowCamera::SetFollowSettingWithoutAngle(const FollowSetting& setting, float duration, engine::Ease ease) {
  Blend(setting, duration, ease, true);
}

void FollowCamera::Blend(const FollowSetting& setting, float duration, engine::Ease ease, bool keepAngle) {
  // A copy, since the setter overwrites the current view at each step. A blend of distance from 14
  // to 10 that is cut off halfway leaves 12, and the next blend starts from that.
  const FollowSetting from = currentCameraSetting;
  mBlendLerpValue = 0.f;
  engine::Tween::Kill(this, false);
  engine::Tween::To([this] { return mBlendLerpValue; },
                    [this, from, setting, keepAngle](float v) {
                      mBlendLerpValue = v;
                      // Read afresh at each step, so an angle written from elsewhere during the
                      // blend survives it.
                      const float angle = currentCameraSetting.angle;
                      currentCameraSetting = FollowSetting::Lerp(from, setting, v);
                      if (keepAngle) currentCameraSetting.angle = angle;
                    },
                    1.f, duration)
      .SetEase(ease)
      .SetUpdate(false)
      .SetTarget(this)
      .SetId(static_cast<const void*>(this));
}

void FollowCamera::SetTarget(engine::Transform* followTarget) {
  target = followTarget;
  followMode = FollowMode::target;
  if (followTarget) mCurrentTargetPosition = followTarget->position();
}

void FollowCamera::SetTargetPosition(Vector3 followTargetPosition) {
  targetPosition = followTargetPosition;
  followMode = FollowMode::position;
  mCurrentTargetPosition = followTargetPosition;
}

void FollowCamera::StartSmoothness() { mSmoothnessFactor = 0.f; }

Vector3 FollowCamera::GetTargetPosition() const {
  if (followMode == FollowMode::target)
    if (engine::Transform* t = target.get()) return t->position();
  return targetPosition;
}

void FollowCamera::Update() {
  if (followMode == FollowMode::none) return;
  if (followMode == FollowMode::target && !target.get()) return;
  const float dt = engine::Time::deltaTime();
  // Covers a share of the remaining gap: with dt 0.02, smoothness 8 and factor 1 that is 0.16.
  mCurrentTargetPosition = Vector3::Lerp(mCurrentTargetPosition, GetTargetPosition(), dt * smoothness * mSmoothnessFactor);
  const FollowSetting& s = currentCameraSetting;
  const Vector3 look = mCurrentTargetPosition + s.targetOffset;
  const float rad = s.angle * 0.017453292f;
  // At the default angle of -90 the cosine is about 0 and the sine -1, so the eye sits 14 towards
  // negative z and 16 up.
  const Vector3 eye = look + Vector3{s.distance * std::cos(rad), s.rise, s.distance * std::sin(rad)};
  transform()->SetPosition(eye);
  // Straight above the look point there is no horizontal direction to keep
  // "up" by, so the rig keeps the turn it has.
  if ((look - eye).sqrMagnitude() > 1e-10f) transform()->LookAt(look);
  // Raised after its use, so the first Update following StartSmoothness moves the smoothed point
  // by nothing.
  mSmoothnessFactor = std::min(1.f, mSmoothnessFactor + dt);
}

void FollowPoint::LateUpdate() {
  engine::Transform* t = target.get();
  if (!t) return;
  transform()->SetPosition(t->position());
  if (rotateable) transform()->SetRotation(t->rotation());
}
