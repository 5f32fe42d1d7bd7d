#pragma once
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/tween/Ease.h"

// The battle's camera rig. It chases a followed point with a smoothed
// position, sits `distance` away from it (around it by `angle`, `rise` above
// it), looks at it, blends between views over time and shakes the child node
// `shakeCameraTransform`, which sits between the rig and the camera.
class FollowCamera : public engine::Component {
  SK_COMPONENT(FollowCamera, engine::Component)

 public:
  // One view of the followed point.
  struct FollowSetting {
    engine::Vector3 targetOffset;  // added to the followed point: the look point
    float distance = 0.f;          // horizontal distance from the look point
    float angle = 0.f;             // degrees around the vertical axis
    float rise = 0.f;              // height above the look point

    // targetOffset, distance and rise linearly, the angle the shorter way
    // round; t is clamped to [0, 1], and t = 1 gives exactly b.
    static FollowSetting Lerp(const FollowSetting& a, const FollowSetting& b, float t);
  };

  enum class FollowMode { none = 0, position = 1, target = 2 };

  // The camera of the current scene: the last one made, cleared when it goes.
  static inline FollowCamera* active = nullptr;

  FollowMode followMode = FollowMode::target;
  // Followed in `target` mode. Writing it directly lets the camera glide to
  // the new target from where the smoothed point is.
  engine::Ref<engine::Transform> target;
  engine::Vector3 targetPosition;  // followed in `position` mode
  float smoothness = 8.f;          // chase rate
  engine::Ref<engine::Transform> shakeCameraTransform;
  FollowSetting currentCameraSetting{{0.f, 0.f, 0.f}, 14.f, -90.f, 16.f};

  // Shakes `active` when there is one.
  static void DoShakeCamera(bool heavy);
  // 0.6 s (heavy) or 0.3 s (light); a running shake is completed first.
  void ShakeCamera(bool heavy);
  // Blends the view in force to `setting` over `duration` on scaled time.
  // A blend already running stops where it is and the new one starts there.
  void SetFollowSetting(const FollowSetting& setting, float duration, engine::Ease ease);
  // The same, except that the angle stays as it is.
  void SetFollowSettingWithoutAngle(const FollowSetting& setting, float duration, engine::Ease ease);
  // Follow a node (or a fixed point); the smoothed point jumps there.
  void SetTarget(engine::Transform* followTarget);
  void SetTargetPosition(engine::Vector3 followTargetPosition);
  // The chase starts again from rest and reaches full rate after 1 s.
  void StartSmoothness();
  engine::Vector3 GetTargetPosition() const;

  engine::Vector3 currentTargetPosition() const { return mCurrentTargetPosition; }
  float blendLerpValue() const { return mBlendLerpValue; }
  float smoothnessFactor() const { return mSmoothnessFactor; }

 protected:
  void Awake() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void Blend(const FollowSetting& setting, float duration, engine::Ease ease, bool keepAngle);

  engine::Vector3 mCurrentTargetPosition;
  float mBlendLerpValue = 0.f;
  float mSmoothnessFactor = 1.f;
};

// Copies another node's position (and, when rotateable, its rotation) onto
// its own node after all per-frame updates.
class FollowPoint : public engine::Component {
  SK_COMPONENT(FollowPoint, engine::Component)

 public:
  bool rotateable = false;
  engine::Ref<engine::Transform> target;

 protected:
  void LateUpdate() override;
};
