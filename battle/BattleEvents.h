#pragma once
#include "engine/core/Event.h"

namespace engine {
class Component;
}

namespace Skarnoth {

class Entity;
class SceneItem;

// The battle's class-wide events, declared together. Each is raised only by
// the class named beside it; everyone else subscribes through that class's
// view (Entity::onBeAttack, SceneItem::onCollected,
// Spawner::onTriggerCompleteGame, World::onEntityRemoved). They are static
// and outlive scenes: a subscriber removes itself when it goes, and Reset
// drops whatever is left; the battle scene's teardown and the tests call it.
class BattleEvents {
 public:
  // Drops every handler of every event below.
  static void Reset() {
    beAttack.Clear();
    collected.Clear();
    triggerCompleteGame.Clear();
    entityRemoved.Clear();
  }

 private:
  friend class Entity;
  friend class SceneItem;
  friend class Spawner;
  friend class World;
  friend struct BattleEventsForTests;

  // Entity::BeAttack, after every accepted hit: (attacker, victim).
  static inline engine::Event<engine::Component*, Entity*> beAttack;
  // SceneItem, when a pick-up reaches the hero, before it is destroyed.
  static inline engine::Event<SceneItem*> collected;
  // Spawner, when a wave that ends the run has finished.
  static inline engine::Event<> triggerCompleteGame;
  // World, for every battle entity that is destroyed, enemy or not; the
  // entity may only be read by the handler.
  static inline engine::Event<Entity*> entityRemoved;
};

}  // namespace Skarnoth
