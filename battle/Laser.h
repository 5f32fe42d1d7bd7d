#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "battle/DamageHandle.h"
#include "battle/Emitter.h"
#include "engine/core/Math.h"
#include "engine/physics/RaycastHit.h"

namespace engine {
class Animator;
class LineRenderer;
class ParticleSystem;
class Transform;
}  // namespace engine

namespace Skarnoth {

// A continuous beam of fixed length along the object's forward axis. After an
// optional charge-up it shoots, through everything on its length or up to the
// first thing it meets, shows hit effects where it touches and hurts every
// entity on it once per tick. Its line renderers fade in and out with it.
class Laser : public Emitter, public IDamageHandle {
  SK_COMPONENT(Laser, Emitter)

 public:
  enum class State { idle = 0, prepare = 1, shooting = 2 };

  // Length of the beam and of its cast.
  static inline float sAttackRange = 64.f;
  static constexpr int kMaxHits = 32;
  static constexpr float kFadeSeconds = 0.3f;
  static constexpr float kSoundInterval = 0.085f;

  int atk = 1;
  engine::Color damageColor{1.f, 0.f, 0.f, 1.f};
  float attackPrepare = 1.f;
  float firstAttackInterval = 1.f;
  float attackInterval = 1.f;
  float strikeMultiple = 2.f;
  float strikeOdds = 0.f;
  bool attackAcross = true;
  std::string hitEffect;
  std::string hitSoundKey;
  std::string fireSoundKey;
  std::string prepareEffect;
  float triggerDuration = 1.f;
  std::string attr_atk;
  std::string attr_attackInterval;
  std::string attr_triggerDuration;
  std::string attr_strikeMultiple;
  std::string attr_strikeOdds;

  using Emitter::Fire;
  bool isFiring() override { return mState != State::idle; }
  void Fire() override;
  void Fire(float duration) override;
  void Stop() override;
  void TriggerImmediate() override;
  std::optional<std::string> DetectAttributes() override;
  void DetachFromSkill() override {}

  // Whether the beam charges up before it shoots (an authoring check).
  bool NeedPrepare() const { return attackPrepare > 0.f; }

  engine::Color color() override { return damageColor; }
  float atkStrikeMultiple() override;
  float atkStrikeOdds() override;

  State state() const { return mState; }
  float countDown() const { return mCountDown; }
  // The beam's far end as drawn this frame.
  engine::Vector3 end() const { return mEnd; }
  // Buffered hit effects (some may be stopped).
  const std::vector<engine::Ref<engine::Transform>>& hitEffects() const { return mHitEffectBuffer; }
  // How many hit effects play now.
  int playingHitEffects() const;
  engine::GameObject* prepareEffectObject() const;
  const std::vector<engine::Ref<engine::LineRenderer>>& lineRenderers() const { return mMainLineRenderers; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void SwitchState(State state);
  void PrepareEffectOn();
  void PrepareEffectOff();
  void FireEffect(bool on);
  void ShowHitEffect(size_t index, engine::Vector3 point);
  void StopHitEffects(size_t from);

  std::array<engine::RaycastHit, kMaxHits> mRaycastHits{};
  std::vector<engine::Ref<engine::Transform>> mHitEffectBuffer;
  std::vector<bool> mHitEffectPlaying;
  std::vector<std::vector<engine::Ref<engine::ParticleSystem>>> mHitEffectSystems;
  std::vector<engine::Ref<engine::ParticleSystem>> mPrepareSystems;
  std::vector<engine::Ref<engine::LineRenderer>> mMainLineRenderers;
  engine::Ref<engine::Transform> mPrepareEffect;
  engine::Ref<engine::ParticleSystem> mMainEffect;
  engine::Ref<engine::Animator> mMainAnimator;
  State mState = State::idle;
  float mCountDown = 0.f;
  engine::Vector3 mEnd;
};

}  // namespace Skarnoth
