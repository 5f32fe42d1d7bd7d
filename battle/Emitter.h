#pragma once
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Attribute.h"
#include "data/Enums.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/res/Instantiate.h"

namespace engine {
class GameObject;
class ParticleSystem;
class Transform;
}  // namespace engine

namespace Skarnoth {

class Entity;

// The abstract weapon a skill drives: fire, fire for a time, stop, trigger
// once, a follow target, settings validation, the weapon's stats (one
// attribute set built from attribute-backed settings), the side's layers and
// masks, the reload and charge events, and the charge of charge skills.
//
// A stat is a pair of template settings: a key "attr_<name>" (a row of the
// attribute table) and a base value. A subclass builds `attributeSet` from
// its pairs when its object is created (BuildAttributeSet in Awake) and
// reads folded values when it needs them (Stat). The set leaves the
// registry when the weapon's object is destroyed.
//
// Subclasses overriding one Fire overload bring the other in with
// `using Emitter::Fire;`. Delayed calls go by method name: "Stop" and
// "CompleteCharge" are registered here.
// Drops the stat pairs whose attribute key is empty, with one log line for
// the owner when there were any; `dropped` (optional) tells whether there were.
void DropUnkeyedStats(std::vector<std::pair<std::string, float>>& pairs, const std::string& owner,
                      bool* dropped = nullptr);

class Emitter : public engine::Component {
  SK_COMPONENT(Emitter, engine::Component)

 public:
  enum class TriggerType { duration = 0, attackOnce = 1 };
  enum class Loop { loop = 0, yoyo = 1, random = 2 };

  static constexpr float kChargeHapticInterval = 0.085f;
  static constexpr float kChargeEffectLinger = 3.f;

  std::string attr_minChargeTimes;
  float minChargeTimes = 1.f;
  std::string chargeEffect;
  std::string chargeSoundKey;
  std::string chargeCompletedEffect;
  std::string chargeCompletedSoundKey;
  std::string chargeEffectNodeInPlayer;
  int targetLayer = -1;
  int targetMask = -1;
  int searchMask = -1;

  engine::Event<float> onStartReloading;
  engine::Event<> onEndReloading;
  engine::Event<> onStartCharge;
  engine::Event<> onCompleteCharge;

  AttributeSet* attributeSet() const { return mAttributeSet.get(); }

  virtual bool isFiring() = 0;
  // Starts firing with no time limit; cancels a pending timed stop.
  virtual void Fire() = 0;
  // Fire(), then Stop after `duration` seconds of game time.
  virtual void Fire(float duration);
  // Stops firing; nothing on a weapon that is not firing.
  virtual void Stop() = 0;
  // One triggered use, shaped by the weapon's trigger setting.
  virtual void TriggerImmediate() = 0;
  // A target to home on; ignored here.
  virtual void SetFollowTarget(Entity* target);
  // The first attribute key without a row or of the wrong kind, as a
  // message; nothing when every key is right.
  virtual std::optional<std::string> DetectAttributes() = 0;
  // Called once by the skill that takes the weapon, before the layers are
  // set. Area attacks override it to leave the skill's hierarchy.
  virtual void DetachFromSkill() {}

  // Charge: effect, sound and onStartCharge now; CompleteCharge after the
  // charge time.
  void StartCharge();
  // The charge time was reached: completed effect, sound, haptic and
  // onCompleteCharge.
  void CompleteCharge();
  // Clears the charge effects; when held strictly longer than the charge
  // time, makes the triggered use and returns true.
  bool TriggerCharge();
  // Drops a charge under way: its effects go and it never completes.
  void CancelCharge();
  void StartReloading(float duration);
  void EndReloading();

  // Seconds the finger must hold (the atk_charge stat, else the base).
  float chargeTime() const;
  float startChargeTime() const { return mStartChargeTimes; }
  engine::ParticleSystem* chargeEffectParticles() const;
  engine::ParticleSystem* chargeCompletedEffectParticles() const;
  engine::GameObject* chargeEffectObject() const { return mChargeEffectObject.get(); }
  engine::GameObject* chargeCompletedEffectObject() const { return mChargeCompletedEffectObject.get(); }

  // The folded value of the stat of that kind; `fallback` when the set has
  // no such slot (logged once per weapon and kind).
  float Stat(AttributeType type, float fallback = 0.f) const;
  int StatInt(AttributeType type, int fallback = 0) const;

  // Adds the template fields of this base to a subclass's registration
  // (defined in battle/TemplateFields.h):
  //   SK_REGISTER_COMPONENT(MyWeapon, Emitter::RegisterFields(t).Field(...));
  template <class T>
  static engine::ComponentTypeBuilder<T>& RegisterFields(engine::ComponentTypeBuilder<T>& t);

  static void RegisterMethods(engine::MethodBuilder<Emitter>& b);

 protected:
  // Builds `attributeSet`, named after the object, from the charge pair
  // (attr_minChargeTimes, minChargeTimes; left out while its key is empty)
  // followed by the subclass's (key, base) pairs. Replaces a set built before.
  void BuildAttributeSet(std::vector<std::pair<std::string, float>> pairs);
  void OnDestroy() override;

 private:
  engine::Transform* ChargeEffectNode();
  void PlayChargeEffect();
  void PlayChargeCompletedEffect();
  void ClearChargeEffects();
  void CallStop() { Stop(); }
  // A stat read without a slot of its kind is logged once per kind.
  void WarnIfMissing(AttributeType type, float fallback) const;

  std::unique_ptr<AttributeSet> mAttributeSet;
  mutable unsigned mMissingStatLogged = 0;
  float mStartChargeTimes = 0.f;
  engine::Ref<engine::ParticleSystem> mChargeEffect;
  engine::Ref<engine::ParticleSystem> mChargeCompletedEffect;
  engine::Ref<engine::GameObject> mChargeEffectObject;
  engine::Ref<engine::GameObject> mChargeCompletedEffectObject;
};

}  // namespace Skarnoth
