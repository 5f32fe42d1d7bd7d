#pragma once
#include <optional>
#include <string>

#include "battle/Emitter.h"
#include "engine/core/Math.h"
#include "frame/EnumStateMachine.h"

namespace engine {
class ParticleSystem;
}

namespace Skarnoth {

class Missile;

// The weapon that shoots missiles: volleys of several missiles laid out over
// a number of muzzles (a flat row, an arc or a random cone), paced by a
// cooling time, an optional preparation, an optional clip with reloads and an
// optional distance the launcher must travel between volleys.
//
// Its cycle runs on a named-state machine ("reloading", "cooling",
// "prepare", "fire") whether or not it is firing: a stopped launcher waits
// in "fire", so Fire() on a ready launcher shoots at its next update.
// Missiles live on their own at the scene root.
class MissileEmitter : public Emitter {
  SK_COMPONENT(MissileEmitter, Emitter)

 public:
  using Emitter::Fire;

  enum class State { reloading = 0, cooling = 1, prepare = 2, fire = 3, none = 4 };
  // Names of the machine's states; "none" is not one of them.
  static constexpr const char* kStateNames[] = {"reloading", "cooling", "prepare", "fire"};
  enum class Shape { flat = 0, circle = 1, cone = 2 };

  static constexpr float kSoundInterval = 0.085f;

  bool autoFire = true;
  engine::Ref<Entity> followTarget;
  float fireDistanceInterval = 0.f;
  float fireCooling = 1.f;
  float firePrepare = 0.f;
  std::string firePrepareEffect;
  // Volleys per clip; after every volley it holds the current stat.
  int clipSize = 1;
  float fireReloading = 1.f;
  std::string fireEffect;
  std::string fireSoundKey;
  // Missiles per volley; every volley takes the current stat.
  int countPerFire = 1;
  float fireStepFactor = 0.f;
  // Template path of the missile.
  std::string missileRes;
  Shape shape = Shape::circle;
  float shapeCircleRadius = 0.f;
  float shapeConeRange = 0.f;
  float shapeCircleAngle = 0.f;
  float shapeFlatWidth = 0.f;
  // Muzzles; every volley takes max(current stat, 2).
  int shapeMuzzleCount = 2;
  Loop loop = Loop::random;
  TriggerType triggerType = TriggerType::duration;
  float triggerDuration = 3.f;
  std::string attr_fireCooling;
  std::string attr_clipSize;
  std::string attr_fireReloading;
  std::string attr_countPerFire;
  std::string attr_shapeRange;
  std::string attr_shapeMuzzleCount;
  std::string attr_triggerDuration;

  bool isFiring() override { return autoFire; }
  void Fire() override;
  void Stop() override;
  void TriggerImmediate() override;
  void SetFollowTarget(Entity* target) override;
  std::optional<std::string> DetectAttributes() override;

  // The active state; none without one. Setting requests the state (active
  // at the next update).
  State state() const;
  void SetState(State s);

  bool NeedPrepare() const { return firePrepare > 0.f; }
  bool NeedReloading() const { return clipSize > 0; }

  // One volley now (held back by the distance gate).
  void TriggerFire();
  // The muzzle of the k-th missile since the last reload among n muzzles
  // (yoyo and loop; random draws).
  static int MuzzleIndex(Loop loop, int k, int n);
  // Local position and direction of muzzle m of n for a shape and range.
  static void MuzzlePose(Shape shape, float range, float circleRadius, int m, int n, engine::Vector3& position,
                         engine::Vector3& direction);

  // Stats: the folded value, or the base setting while its key is empty.
  float cooling() const;
  float reloadTime() const;
  int clipStat() const;
  int countStat() const;
  float rangeStat() const;
  int muzzleStat() const;
  float triggerDurationStat() const;

  int shootTimes() const { return mShootTimes; }
  int clipTimes() const { return mClipTimes; }
  float movementDistance() const { return mMovementDistance; }
  const LiteFSM& fsm() const { return mStates.machine(); }
  engine::GameObject* fireEffectObject() const { return mFireEffect.get(); }
  engine::GameObject* prepareEffectObject() const { return mPrepareEffect.get(); }

 protected:
  void Awake() override;
  void Update() override;

 private:
  float StatOf(AttributeType type, const std::string& key, float base) const;
  float shapeRangeBase() const;
  void EnterPrepare();
  void Launch(engine::Vector3 localPosition, engine::Vector3 localDirection);

  engine::Ref<engine::GameObject> mPrepareEffect;
  engine::Ref<engine::GameObject> mFireEffect;
  EnumStateMachine<State, 4> mStates{kStateNames, State::none};
  engine::Vector3 mLastFirePosition;
  float mMovementDistance = 0.f;
  int mShootTimes = 0;
  int mClipTimes = 0;
};

}  // namespace Skarnoth
