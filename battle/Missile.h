#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <array>

#include "battle/DamageHandle.h"
#include "data/Attribute.h"
#include "data/Enums.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/RaycastHit.h"
#include "engine/world/ParticleSystem.h"

namespace engine {
class Collider;
class Transform;
}  // namespace engine

namespace Skarnoth {

class Entity;

// One projectile of a missile launcher, on its own object at the scene root.
// It flies straight, homes on a target or accelerates, ramps its speed,
// sweeps a sphere along each frame's step and deals its hits through the
// damage entry: one by one (a number of hits, a minimum interval per target)
// or as one explosion. It ends after its lifetime or once spent, optionally
// leaving a part (its trail) behind for a moment.
//
// Its stats are pairs of settings like a weapon's ("attr_<name>" key plus
// base value), folded into an attribute set before its first frame and read
// when used. A stat whose key is empty reads its base value.
class Missile : public engine::Component, public IDamageHandle {
  SK_COMPONENT(Missile, engine::Component)

 public:
  enum class Mode { none = 0, follow = 1, acceleration = 2 };

  static constexpr int kBufferSize = 64;
  static constexpr float kSoundInterval = 0.085f;
  static constexpr float kHitEffectLife = 2.f;

  Mode mode = Mode::follow;
  engine::Ref<Entity> followTarget;
  // Homing weight by seconds since launch.
  engine::ParticleSystem::Curve followCurve{{{0.f, 0.f}, {1.f, 1.f}}};
  bool autoSearchFollowTarget = false;
  bool ejectionFollowTarget = false;
  float scanFollowTargetRadius = 8.f;
  // Distance of the search centre ahead of the missile, in radii.
  float scanFollowTargetOffset = 1.f;
  engine::Vector3 acceleration;
  int atk = 1;
  float atkForce = 0.f;
  float strikeMultiple = 2.f;
  float strikeOdds = 0.f;
  engine::Color damageColor{1.f, 0.f, 1.f, 1.f};
  float speed = 1.f;
  float speed2 = 30.f;
  float speedAccDuration = 100000.f;
  float bodyLength = 1.f;
  float bodyRange = 0.f;
  float lifeTime = 8.f;
  float damageRadius = 0.f;
  // From the start of flight: the hits left.
  int usableHitTimes = 1;
  float hitInterval = 0.1f;
  std::string hitSoundKey;
  std::string hitEffect;
  engine::Ref<engine::Transform> delayDestroyNode;
  float destroyNodeDelay = 1.f;
  std::string attr_atk;
  std::string attr_speed2;
  std::string attr_usableHitTimes;
  std::string attr_atkForce = "sample_att_19";
  std::string attr_strikeMultiple;
  std::string attr_strikeOdds;
  int targetMask = -1;
  int searchMask = -1;

  AttributeSet* attributeSet() const { return mAttributeSet.get(); }
  float timeElapse() const { return mTimeElapse; }
  bool ended() const { return mEnded; }

  // The first key (atk, speed2, usableHitTimes, atkForce, strikeMultiple,
  // strikeOdds) without a row or of the wrong kind, as a message.
  std::optional<std::string> DetectAttributes();
  bool NeedUsableHitTimes() const { return damageRadius <= 0.f; }
  bool ExistDelayDestroyNode() const { return static_cast<bool>(delayDestroyNode.get()); }

  // The folded stat of that kind; `base` while its key is empty or the set
  // has no such slot.
  float Stat(AttributeType type, const std::string& key, float base) const;
  int StatInt(AttributeType type, const std::string& key, int base) const;
  float currentSpeed() const;

  engine::Color color() override { return damageColor; }
  float atkStrikeMultiple() override;
  float atkStrikeOdds() override;

  // Shared by every missile's target searches; hits and explosions use
  // buffers of their own call.
  static inline engine::Collider* sScanColliders[kBufferSize];

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void BuildAttributeSet();
  void HitTarget(const engine::RaycastHit& hit);
  void Explode();
  void Strike(Entity* victim, engine::Vector3 hitPoint);
  void PlayHitEffect(engine::Vector3 at);
  engine::Vector3 SearchCentre() const;
  void SearchFollowTarget();
  void Retarget(Entity* excluded);
  void EndFlight();

  std::unique_ptr<AttributeSet> mAttributeSet;
  struct HitRecord {
    uint64_t key = 0;  // 0: free
    float time = -99999.f;
  };
  std::array<HitRecord, kBufferSize> mHitTargetsTimes{};
  engine::Vector3 mInitialForward{0.f, 0.f, 1.f};
  engine::Ref<Entity> mLastHitTarget;
  engine::Transform* mSelfTrans = nullptr;
  float mTimeElapse = 0.f;
  bool mStarted = false;
  bool mEnded = false;
};

}  // namespace Skarnoth
