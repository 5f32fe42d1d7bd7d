#pragma once
#include <string>

#include "battle/BattleEvents.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "frame/InstantiateWith.h"

namespace engine {
class Animator;
}

namespace Skarnoth {

class Enemy;

// Base of every battle object (hero, enemies, grave, obstacles, pick-ups).
// It is in the battle world from its creation step (Awake) to its
// destruction step (OnDestroy), keeps the object's animation controller and
// owns the damage entry BeAttack, the one way a hit reaches a battle object.
//
// Subclasses that override Awake or OnDestroy call the base first.
class Entity : public engine::Component {
  SK_COMPONENT(Entity, engine::Component)

 public:
  // Raised after every accepted hit with (attacker, victim); one of the
  // battle's class-wide events (battle/BattleEvents.h).
  static inline engine::EventView<engine::Component*, Entity*>& onBeAttack = BattleEvents::beAttack;

  // The animation controller on this object (not on children); looked up
  // again while none is cached or the cached one is gone.
  engine::Animator* animator();

  // The damage entry, called on the victim. `attacker` is the component
  // that dealt the hit (it may implement IDamageHandle), `atk` the raw
  // damage, `hitPoint` where the hit shows, `hitForward` the direction of
  // the blow (any length), `force` the knock-back strength (0 for none).
  void BeAttack(engine::Component* attacker, int atk, engine::Vector3 hitPoint, engine::Vector3 hitForward,
                float force);
  // The area form: the hit shows at the victim and the blow points from
  // `attackerPosition` to the victim (not normalised).
  void BeAttack(engine::Component* attacker, int atk, engine::Vector3 attackerPosition, float force);

  // Instantiates the template at `path` under `parent` and returns its T,
  // adding one when the object has none. Null (logged) when the template
  // cannot be made.
  template <class T>
  static T* Create(const std::string& path, engine::Transform* parent) {
    return InstantiateWith<T>(path, parent, "Entity.Create");
  }

  // Whether the victim takes the hit; the class applies the damage here.
  // The base accepts and changes nothing.
  virtual bool OnNotifyBeAttack(engine::Component* attacker, int atk, engine::Vector3 hitPoint,
                                engine::Vector3 hitForward);
  // Feedback of an accepted hit; the base does nothing.
  virtual void OnNotifyBeAttackSucceed(engine::Component* attacker, int atk, engine::Vector3 hitPoint,
                                       engine::Vector3 hitForward, float force, float strikeMultiple);
  // Removes the entity: its whole object goes at the end of the frame.
  virtual void Destroy();
  // The entity as an enemy, or null. The world keeps only enemies.
  virtual Enemy* enemy();

 protected:
  void Awake() override;
  void OnDestroy() override;

  engine::Ref<engine::Animator> mAnimator;
};

}  // namespace Skarnoth
