/*
 * Settles a hit's damage, passes it to the victim and keeps the object registered with the world.
 * The attacker's critical roll comes first, then the victim's virtual hook, which may refuse the
 * hit; only an accepted one goes on to the feedback hook and, last, to the event's listeners.
 */
#include "battle/Entity.h"

#include "battle/DamageHandle.h"
#include "battle/World.h"
#include "engine/core/Math.h"
#include "engine/platform/Platform.h"
#include "engine/world/Animator.h"

namespace Skarnoth {

engine::Animator* Entity::animator() {
  if (engine::Animator* a = mAnimator.get()) return a;
  mAnimator = GetComponent<engine::Animator>();
  return mAnimator.get();
}

void Entity::BeAttack(engine::Component* attacker, int atk, engine::Vector3 hitPoint, engine::Vector3 hitForward,
                      float force) {
  float strikeMultiple = 1.f;
  if (auto* handle = dynamic_cast<IDamageHandle*>(attacker)) {
    const int r = engine::Platform::Random().Range(0, 100);
    // The roll is never below 0 and the test is strict, so odds of 0 never give a critical hit.
    if (handle->atkStrikeOdds() > static_cast<float>(r)) {
      strikeMultiple = handle->atkStrikeMultiple();
      const float dealt = strikeMultiple * static_cast<float>(atk);
      if (dealt != dealt) {
        // A multiple that is not a number makes no critical hit.
        strikeMultiple = 1.f;
      } else {
        // The fraction is dropped: 7 at a multiple of 1.5 is 10.5 and lands as 10. Both hooks
        // receive this multiplied damage.
        atk = engine::Mathf::TruncateToInt(dealt);
      }
    }
  }
  if (!OnNotifyBeAttack(attacker, atk, hitPoint, hitForward)) return;
  OnNotifyBeAttackSucceed(attacker, atk, hitPoint, hitForward, force, strikeMultiple);
  BattleEvents::beAttack.Raise(attacker, this);
}

void Entity::BeAttack(engine::Component* attacker, int atk, engine::Vector3 attackerPosition, float force) {
  const engine::Vector3 position = transform()->position();
  // An attacker at x 2 and a victim at x 5 give a blow of 3 along x; at the same point the
  // direction is zero.
  BeAttack(attacker, atk, position, position - attackerPosition, force);
}

bool Entity::OnNotifyBeAttack(engine::Component*, int, engine::Vector3, engine::Vector3) { return true; }

void Entity::OnNotifyBeAttackSucceed(engine::Component*, int, engine::Vector3, engine::Vector3, float, float) {}

void Entity::Destroy() {
  if (engine::GameObject* go = gameObject()) engine::Destroy(go);
}

Enemy* Entity::enemy() { return nullptr; }

void Entity::Awake() { World::Add(this); }

void Entity::OnDestroy() { World::Remove(this); }

}  // namespace Skarnoth
