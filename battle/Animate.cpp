/*
 * Runs an area attack from set-up to removal. Awake builds the stats and prepares the trigger
 * volumes, switched off; Fire switches them on and starts the countdown; Update then follows the
 * target, sweeps once the countdown has run out and applies a changed size. Sweeps and contacts
 * both end in Hit, which asks for the stats anew for each victim. mIsFiring gates both ways of
 * hitting, and mAttackOnce lets the first sweep or contact end the attack through Stop.
 */
#include "battle/Animate.h"

#include "battle/Entity.h"
#include "battle/Layer.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/time/Time.h"
#include "engine/world/Animator.h"
#include "engine/world/ParticleSystem.h"
#include "frame/SampleSound2D.h"

namespace Skarnoth {

namespace {
// Whether every object from `t` up to (not including) `root` is active itself.
bool ActiveBelow(engine::Transform* t, engine::Transform* root) {
  for (; t && t != root; t = t->parent())
    if (!t->gameObject()->activeSelf()) return false;
  return true;
}
}  // namespace

void Animate::RegisterMethods(engine::MethodBuilder<Animate>& b) { b.Add("OnTriggerEnter", &Animate::OnTriggerEnter); }

void Animate::Awake() {
  BuildAttributeSet({{attr_atk, static_cast<float>(atk)},
                     {attr_attackInterval, attackInterval},
                     {attr_triggerDuration, triggerDuration},
                     {attr_bodySize, bodySize},
                     {attr_atkForce, atkForce},
                     {attr_strikeMultiple, strikeMultiple},
                     {attr_strikeOdds, strikeOdds}});
  mColliders.clear();
  // Colliders below a switched-off child are left out here, so Fire never turns them on.
  for (engine::Collider* c : gameObject()->GetComponentsInChildren<engine::Collider>(true))
    if (ActiveBelow(c->transform(), transform())) mColliders.emplace_back(c);
  if (!mColliders.empty()) {
    // Added only when there are volumes and the object brings no rigidbody of its own. It is
    // kinematic because Update sets the position itself and forces must not move the attack.
    if (!GetComponent<engine::Rigidbody>()) gameObject()->AddComponent<engine::Rigidbody>()->isKinematic = true;
    for (auto& ref : mColliders) {
      engine::Collider* c = ref.get();
      c->SetEnabled(false);
      c->SetIsTrigger(true);
      c->gameObject()->SetLayer(Layer::AnimateTrigger);
    }
  }
  mParticleSystem = GetComponent<engine::ParticleSystem>();
  mAnimator = GetComponent<engine::Animator>();
  mTransform = transform();
  // The handler only marks the size as changed; Update does the scaling, so several changes within
  // one frame cost one rescale. The flag starts out true, which makes the first Update apply the
  // starting size.
  if (AttributeSet* set = attributeSet())
    if (AttributeSlot* slot = set->Item(AttributeType::body_size))
      slot->onValueChanged.Add(this, [this](float, AttributeSlot&) { mBodySizeDirty = true; });
}

void Animate::OnDestroy() { Emitter::OnDestroy(); }

// The parent has to be read before SetParent clears it. It is kept even when followType moves
// nothing, because Update also uses it to notice that the mount is gone.
void Animate::DetachFromSkill() {
  followTarget = transform()->parent();
  transform()->SetParent(nullptr, true);
  mDetached = true;
}

// Firing again during an attack restarts neither the animation nor the countdown; it only cancels
// a pending Stop, so the running attack goes on. The first sweep waits for firstAttackInterval,
// later ones for the atk_interval stat.
void Animate::Fire() {
  if (!mIsFiring) {
    if (engine::Animator* a = mAnimator.get()) a->Play("play");
    if (engine::ParticleSystem* ps = mParticleSystem.get()) ps->Play(true);
    mAttackCountdown = firstAttackInterval;
    SetCollidersEnabled(true);
    SampleSound2D::PlayEffectByInterval(fireSoundKey, kSoundInterval);
    mIsFiring = true;
  }
  CancelInvoke("Stop");
}

void Animate::Fire(float duration) { Emitter::Fire(duration); }

void Animate::Stop() {
  // A repeated Stop changes nothing, so the stop animation is not started twice. The object itself
  // stays until Update removes it.
  if (!mIsFiring) return;
  if (engine::Animator* a = mAnimator.get()) a->Play("stop");
  if (engine::ParticleSystem* ps = mParticleSystem.get()) ps->Stop(true);
  SetCollidersEnabled(false);
  mIsFiring = false;
}

void Animate::TriggerImmediate() {
  switch (triggerType) {
    case TriggerType::duration:
      Fire(Stat(AttributeType::atk_trigger_duration, triggerDuration));
      break;
    case TriggerType::attackOnce:
      Fire();
      // Whichever comes first, a sweep, a contact or, without autoAttack, the end of the
      // countdown, clears this flag and stops the attack.
      mAttackOnce = true;
      break;
  }
}

std::optional<std::string> Animate::DetectAttributes() {
  // The charge key is optional: weapons without one are never charged.
  if (!attr_minChargeTimes.empty())
    if (auto message = CheckAttributeKeys({{attr_minChargeTimes, AttributeType::atk_charge}})) return message;
  return CheckAttributeKeys({{attr_atk, AttributeType::atk},
                              {attr_attackInterval, AttributeType::atk_interval},
                              {attr_triggerDuration, AttributeType::atk_trigger_duration},
                              {attr_bodySize, AttributeType::body_size},
                              {attr_atkForce, AttributeType::atk_force},
                              {attr_strikeMultiple, AttributeType::atk_strike_multiple},
                              {attr_strikeOdds, AttributeType::atk_strike_odds}});
}

float Animate::atkStrikeMultiple() { return Stat(AttributeType::atk_strike_multiple, strikeMultiple); }
float Animate::atkStrikeOdds() { return Stat(AttributeType::atk_strike_odds, strikeOdds); }

float Animate::sweepRadius() const { return attackRange * Stat(AttributeType::body_size, bodySize); }

void Animate::SetCollidersEnabled(bool enabled) {
  for (auto& ref : mColliders)
    if (engine::Collider* c = ref.get()) c->SetEnabled(enabled);
}

void Animate::Update() {
  // A detached attack belongs to nothing once its mount is gone: it finishes
  // the attack under way and then goes, with its attribute set.
  if (mDetached && !mIsFiring && !followTarget.get()) {
    engine::Destroy(gameObject());
    return;
  }
  // The types none and searchTarget match neither branch, so such an attack stays where it was
  // placed.
  if (engine::Transform* target = followTarget.get()) {
    if (followType == Follow::positionAndRotation) {
      mTransform->SetPosition(target->position());
      mTransform->SetRotation(target->rotation());
    } else if (followType == Follow::position) {
      mTransform->SetPosition(target->position());
    }
  }
  if (mIsFiring) {
    if (autoAttack) {
      // The sweep comes in the frame after the countdown reaches zero or less, and the countdown
      // then starts afresh without the overshoot. With an interval of 0.25 and frames of 0.1 it
      // runs 0.15, 0.05, -0.05, and the fourth frame sweeps.
      if (mAttackCountdown > 0.f) {
        mAttackCountdown -= engine::Time::deltaTime();
      } else {
        Sweep();
        mAttackCountdown = Stat(AttributeType::atk_interval, attackInterval);
        if (mAttackOnce) {
          mAttackOnce = false;
          Stop();
        }
      }
    } else if (mAttackOnce) {
      // Without sweeps a single attack lasts until its first attack moment:
      // a contact before then is the one hit, and it stops there either way.
      if (mAttackCountdown > 0.f) {
        mAttackCountdown -= engine::Time::deltaTime();
      } else {
        mAttackOnce = false;
        Stop();
      }
    }
    // Refilled in each firing frame, including the one whose sweep stopped the attack, so the full
    // two seconds count from the end of firing. An autoRelease attack that never fires is removed
    // after the same delay.
    mAutoReleaseDelay = kAutoReleaseDelay;
  } else if (mAutoRelease) {
    mAutoReleaseDelay -= engine::Time::deltaTime();
    if (mAutoReleaseDelay < 0.f) {
      engine::Destroy(gameObject());
      return;
    }
  }
  if (mBodySizeDirty) {
    mTransform->SetLocalScale(engine::Vector3::one() * Stat(AttributeType::body_size, bodySize));
    mBodySizeDirty = false;
  }
}

void Animate::Sweep() {
  // The effect is moved to the scene root, so it stays where the sweep happened and does not go
  // when this object is destroyed.
  if (!attackEffect.empty())
    if (engine::Transform* effect = GameManager::PlayEffect(attackEffect, mTransform, kAttackEffectLife))
      effect->SetParent(nullptr, true);
  // The buffer holds 64 colliders, and at most that many are hit in one sweep. The radius grows
  // with the body: attackRange 2 and body_size 1.5 reach 3 units.
  const int n = engine::Physics::OverlapSphere(mTransform->position(), sweepRadius(), mSweepBuffer.data(),
                                               kMaxSweepHits, targetMask);
  for (int i = 0; i < n; ++i) Hit(mSweepBuffer[i]->gameObject());
  if (n > 0) SampleSound2D::PlayEffectByInterval(hitSoundKey, kSoundInterval);
}

// Objects without an Entity are passed over. The attack stat is cut to a whole number, not
// rounded: 7.9 hits for 7.
void Animate::Hit(engine::GameObject* victim) {
  if (Entity* entity = victim->GetComponent<Entity>())
    entity->BeAttack(this, static_cast<int>(Stat(AttributeType::atk, static_cast<float>(atk))), mTransform->position(),
                     Stat(AttributeType::atk_force, atkForce));
}

void Animate::OnTriggerEnter(engine::Collider* other) {
  if (!mIsFiring || !other) return;
  engine::GameObject* victim = other->gameObject();
  // Contacts are filtered by the single targetLayer, while sweeps use targetMask; whoever sets up
  // the attack has to fill in both.
  if (victim->layer() != targetLayer) return;
  Hit(victim);
  SampleSound2D::PlayEffectByInterval(hitSoundKey, kSoundInterval);
  if (mAttackOnce) {
    mAttackOnce = false;
    Stop();
  }
}
}  // namespace Skarnoth
