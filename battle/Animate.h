#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "battle/DamageHandle.h"
#include "battle/Emitter.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace engine {
class Animator;
class Collider;
class ParticleSystem;
class Transform;
}  // namespace engine

namespace Skarnoth {

// An area attack: an animated object that, while it fires, hurts victims by
// periodic sweeps of a sphere around itself and by contact of its trigger
// volumes. It can follow a transform, scales with the body_size stat, can
// stop after a single attack, and removes itself a little after it stops when
// autoRelease is set (attacks made by an AnimateEmitter).
class Animate : public Emitter, public IDamageHandle {
  SK_COMPONENT(Animate, Emitter)

 public:
  enum class Follow { none = 0, position = 1, positionAndRotation = 2, searchTarget = 3 };

  static constexpr float kSoundInterval = 0.085f;
  static constexpr float kAutoReleaseDelay = 2.f;
  static constexpr float kAttackEffectLife = 5.f;
  static constexpr int kMaxSweepHits = 64;

  Follow followType = Follow::none;
  engine::Ref<engine::Transform> followTarget;
  int atk = 1;
  engine::Color damageColor{0.f, 1.f, 1.f, 1.f};
  float atkForce = 0.f;
  float strikeMultiple = 2.f;
  float strikeOdds = 0.f;
  float bodySize = 1.f;
  bool autoAttack = true;
  float attackRange = 1.f;
  float firstAttackInterval = 1.f;
  float attackInterval = 1.f;
  std::string attackEffect;
  std::string hitSoundKey;
  std::string fireSoundKey;
  TriggerType triggerType = TriggerType::duration;
  float triggerDuration = 3.f;
  std::string attr_atk;
  std::string attr_attackInterval;
  std::string attr_triggerDuration;
  std::string attr_atkForce = "sample_att_19";
  std::string attr_strikeMultiple;
  std::string attr_strikeOdds;
  std::string attr_bodySize;

  using Emitter::Fire;
  bool isFiring() override { return mIsFiring; }
  void Fire() override;
  void Fire(float duration) override;
  void Stop() override;
  void TriggerImmediate() override;
  std::optional<std::string> DetectAttributes() override;
  // Leaves the skill's hierarchy for the scene root, keeping its world pose,
  // and follows its former parent from then on.
  void DetachFromSkill() override;

  engine::Color color() override { return damageColor; }
  float atkStrikeMultiple() override;
  float atkStrikeOdds() override;

  bool autoRelease() const { return mAutoRelease; }
  void SetAutoRelease(bool value) { mAutoRelease = value; }
  bool attackOnce() const { return mAttackOnce; }
  float attackCountdown() const { return mAttackCountdown; }
  // The sweep radius now: attackRange scaled by body_size.
  float sweepRadius() const;
  const std::vector<engine::Ref<engine::Collider>>& colliders() const { return mColliders; }

  // A collider entered one of the trigger volumes.
  void OnTriggerEnter(engine::Collider* other);
  static void RegisterMethods(engine::MethodBuilder<Animate>& b);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Sweep();
  void Hit(engine::GameObject* victim);
  void SetCollidersEnabled(bool enabled);

  bool mAutoRelease = false;
  engine::Ref<engine::ParticleSystem> mParticleSystem;
  std::vector<engine::Ref<engine::Collider>> mColliders;
  engine::Transform* mTransform = nullptr;
  engine::Ref<engine::Animator> mAnimator;
  float mAutoReleaseDelay = kAutoReleaseDelay;
  float mAttackCountdown = 0.f;
  bool mAttackOnce = false;
  bool mDetached = false;
  bool mIsFiring = false;
  bool mBodySizeDirty = true;
  std::array<engine::Collider*, kMaxSweepHits> mSweepBuffer{};
};

}  // namespace Skarnoth
