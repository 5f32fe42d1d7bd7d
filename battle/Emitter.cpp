/*
 * Carries what weapons share: timed fire, the charge cycle with its effects, and stat reads with a
 * base value to fall back on. StartCharge plays the effects and schedules CompleteCharge by method
 * name; TriggerCharge ends the charge and makes the triggered use if it was held long enough. Each
 * charge step lets go of the effects before it goes on, so those of two charges don't pile up.
 * Subclasses hand their stat pairs to BuildAttributeSet, and later reads, chargeTime included, go
 * through Stat.
 */
#include "battle/Emitter.h"

#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/world/ParticleSystem.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

namespace Skarnoth {

namespace {

// The particle system of an effect object: on its root, else below it.
engine::ParticleSystem* ParticlesOf(engine::Transform* effect) {
  if (!effect) return nullptr;
  engine::GameObject* go = effect->gameObject();
  if (auto* ps = go->GetComponent<engine::ParticleSystem>()) return ps;
  return go->GetComponentInChildren<engine::ParticleSystem>(true);
}

// Lets a charge effect play out where it is and go a little later.
void Release(engine::Ref<engine::GameObject>& object, engine::Ref<engine::ParticleSystem>& particles) {
  // Unparenting with the world pose kept leaves the effect where it is, even if the weapon moves
  // on or is destroyed during the linger time. Both refs end up empty, so a second call does
  // nothing.
  if (engine::GameObject* go = object.get()) {
    engine::Destroy(go, Emitter::kChargeEffectLinger);
    go->transform()->SetParent(nullptr, true);
  }
  if (engine::ParticleSystem* ps = particles.get()) ps->Stop(true, false);
  object.Reset();
  particles.Reset();
}

}  // namespace

void Emitter::RegisterMethods(engine::MethodBuilder<Emitter>& b) {
  // These strings must match the ones given to Invoke and CancelInvoke. CallStop forwards to the
  // virtual Stop, so a delayed stop runs the subclass's own.
  b.Add("Stop", &Emitter::CallStop);
  b.Add("CompleteCharge", &Emitter::CompleteCharge);
}

void Emitter::Fire(float duration) {
  Fire();
  // Scheduled after Fire(), which cancels a pending timed stop and would cancel this one too.
  Invoke("Stop", duration);
}

void Emitter::SetFollowTarget(Entity*) {}

void Emitter::StartCharge() {
  ClearChargeEffects();
  PlayChargeEffect();
  mStartChargeTimes = engine::Time::time();
  // A charge started again drops the completion still pending from the one before, so only the new
  // one counts.
  CancelInvoke("CompleteCharge");
  Invoke("CompleteCharge", chargeTime());
  onStartCharge.Raise();
}

void Emitter::CompleteCharge() {
  ClearChargeEffects();
  PlayChargeCompletedEffect();
  // For a direct call ahead of the timer: without this the charge would complete a second time.
  CancelInvoke("CompleteCharge");
  onCompleteCharge.Raise();
}

void Emitter::CancelCharge() {
  ClearChargeEffects();
  CancelInvoke("CompleteCharge");
}

bool Emitter::TriggerCharge() {
  // Cancelling leaves mStartChargeTimes alone, so the held time can still be measured below. With
  // a charge time of 1 and a start at 10, a release at 11 returns false and one at 11.5 fires.
  CancelCharge();
  if (engine::Time::time() - mStartChargeTimes > chargeTime()) {
    TriggerImmediate();
    return true;
  }
  return false;
}

void Emitter::StartReloading(float duration) {
  if (!onStartReloading.Empty()) onStartReloading.Raise(duration);
}

void Emitter::EndReloading() { onEndReloading.Raise(); }

float Emitter::chargeTime() const { return Stat(AttributeType::atk_charge, minChargeTimes); }

engine::ParticleSystem* Emitter::chargeEffectParticles() const { return mChargeEffect.get(); }
engine::ParticleSystem* Emitter::chargeCompletedEffectParticles() const { return mChargeCompletedEffect.get(); }

void Emitter::WarnIfMissing(AttributeType type, float fallback) const {
  if (mAttributeSet && mAttributeSet->Item(type)) return;
  const int bit = static_cast<int>(type);
  // One bit for each kind: kind 5 sets bit 5 and stays quiet afterwards. Kinds outside 0 to 31
  // have no bit and are not logged.
  if (bit >= 0 && bit < 32 && !(mMissingStatLogged & (1u << bit))) {
    mMissingStatLogged |= 1u << bit;
    engine::Log::Warning("weapon '", gameObject() ? gameObject()->name() : std::string(), "' has no stat ",
                         std::string(EnumName(type)), "; using ", fallback);
  }
}

float Emitter::Stat(AttributeType type, float fallback) const {
  WarnIfMissing(type, fallback);
  return StatOr(mAttributeSet.get(), type, fallback);
}

int Emitter::StatInt(AttributeType type, int fallback) const {
  WarnIfMissing(type, static_cast<float>(fallback));
  return StatIntOr(mAttributeSet.get(), type, fallback);
}

void DropUnkeyedStats(std::vector<std::pair<std::string, float>>& pairs, const std::string& owner, bool* dropped) {
  const size_t before = pairs.size();
  std::erase_if(pairs, [](const auto& p) { return p.first.empty(); });
  const size_t n = before - pairs.size();
  if (dropped) *dropped = n > 0;
  if (n > 0)
    engine::Log::Warning("weapon '", owner, "': ", n, n == 1 ? " stat has" : " stats have",
                         " no attribute key; base values are used");
}

void Emitter::BuildAttributeSet(std::vector<std::pair<std::string, float>> pairs) {
  if (!attr_minChargeTimes.empty()) pairs.insert(pairs.begin(), {attr_minChargeTimes, minChargeTimes});
  bool dropped = false;
  DropUnkeyedStats(pairs, gameObject() ? gameObject()->name() : std::string(), &dropped);
  // That line covers the reads too: a stat without a slot reads its base
  // value from here on without another line.
  if (dropped) mMissingStatLogged = ~0u;
  // The old set has to leave the registry before the assignment below destroys it.
  if (mAttributeSet) mAttributeSet->Release();
  mAttributeSet = std::make_unique<AttributeSet>(gameObject() ? gameObject()->name() : std::string(), pairs);
}

void Emitter::OnDestroy() {
  if (mAttributeSet) mAttributeSet->Release();
}

engine::Transform* Emitter::ChargeEffectNode() {
  if (!chargeEffectNodeInPlayer.empty()) {
    for (engine::Transform* t = transform()->parent(); t; t = t->parent()) {
      // Only the nearest parent with a Player component is searched. If the named node isn't under
      // it, the climb ends and the weapon's own transform serves.
      if (!t->gameObject()->GetComponentByTypeName("Player")) continue;
      if (engine::GameObject* node = VoskUtils::FindGameObjectByNameInAllChildren(t->gameObject(),
                                                                                  chargeEffectNodeInPlayer))
        return node->transform();
      break;
    }
  }
  return transform();
}

void Emitter::PlayChargeEffect() {
  if (!chargeEffect.empty()) {
    engine::Transform* effect = GameManager::PlayEffect(chargeEffect, ChargeEffectNode());
    mChargeEffectObject = effect ? effect->gameObject() : nullptr;
    mChargeEffect = ParticlesOf(effect);
  }
  SampleSound2D::PlayEffect(chargeSoundKey);
}

void Emitter::PlayChargeCompletedEffect() {
  if (!chargeCompletedEffect.empty()) {
    engine::Transform* effect = GameManager::PlayEffect(chargeCompletedEffect, ChargeEffectNode());
    mChargeCompletedEffectObject = effect ? effect->gameObject() : nullptr;
    mChargeCompletedEffect = ParticlesOf(effect);
  }
  SampleSound2D::PlayEffect(chargeCompletedSoundKey);
  GameManager::Taptic(TapticImpactType::Medium, kChargeHapticInterval);
}

void Emitter::ClearChargeEffects() {
  Release(mChargeEffectObject, mChargeEffect);
  Release(mChargeCompletedEffectObject, mChargeCompletedEffect);
}

}  // namespace Skarnoth
