#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace Skarnoth {

class Entity;
class Enemy;

// The battle's registry of living enemies and the removal event of battle
// entities. The registry is class-wide and outlives scenes, emptying itself
// as the entities are destroyed; one world object exists per battle scene.
class World : public engine::Component {
  SK_COMPONENT(World, engine::Component)

 public:
  // Raised for every battle entity that is destroyed, enemy or not. The
  // entity may only be read by the handler.
  static inline engine::Event<Entity*> onEntityRemoved;
  // The living enemies in order of creation.
  static inline std::vector<Enemy*> enemies = [] {
    std::vector<Enemy*> v;
    v.reserve(128);
    return v;
  }();

  // The world object of the current battle scene, or null.
  static World* active() { return sActive.get(); }
  // The active world, or a new object "__WORLD__" carrying one.
  static World* EnsureCreation();

  // Keeps the entity's enemy (others are not kept).
  static void Add(Entity* entity);
  // Drops the entity's enemy (first occurrence) and raises onEntityRemoved.
  static void Remove(Entity* entity);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<World> sActive;
};

}  // namespace Skarnoth
