#pragma once
#include <array>
#include <vector>

#include "battle/BattleEvents.h"
#include "engine/core/Math.h"

class IObstacleHandle;

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace Skarnoth {

class Entity;
class Enemy;
class Roamer;
}  // namespace Skarnoth
namespace engine {
class Collider;
class CapsuleCollider;
}
namespace Skarnoth {

// The battle's registry of living enemies and the removal event of battle
// entities. The registry is class-wide and outlives scenes, emptying itself
// as the entities are destroyed; one world object exists per battle scene.
class World : public engine::Component {
  SK_COMPONENT(World, engine::Component)

 public:
  // Raised for every battle entity that is destroyed, enemy or not. The
  // entity may only be read by the handler. One of the battle's class-wide
  // events (battle/BattleEvents.h).
  static inline engine::EventView<Entity*>& onEntityRemoved = BattleEvents::entityRemoved;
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

  static constexpr int kOverlapCapacity = 64;
  // Layers that push an enemy: the hero, enemies and both obstacle layers.
  static constexpr int kEnemyDisperseMask = 13056;
  // Layers that push the hero: enemies and both obstacle layers.
  static constexpr int kPlayerDisperseMask = 12800;

  // The push that moves the roamer out of the bodies of equal or greater
  // weight overlapping it on the mask (at most kOverlapCapacity of them).
  engine::Vector3 Disperse(Roamer* roamer, int layerMask);
  // Ties a body's own capsule to the body, so that the separation finds the
  // body from the query's colliders (null unties it).
  static void SetObstacleHandle(engine::CapsuleCollider* collider, IObstacleHandle* handle);

  // Separates the crowd: each enemy's velocity and the hero's drift are
  // blended toward their movement plus the push.
  void Update() override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // What the separation reads of an enemy, taken once per frame before the
  // pushes, in the order of `enemies`: a neighbour found by a query is read
  // here rather than through its collider, transform and body.
  struct CrowdBody {
    engine::Vector3 position;  // the enemy's
    engine::Vector3 at;        // its capsule's, where neighbours see it
    float radius;
    int weight;
    const engine::Collider* collider;
  };
  // Disperse for a body whose position, radius and weight are given; `self`
  // is its place in mCrowd (or none) and `handle` its obstacle handle.
  engine::Vector3 Push(engine::Vector3 p, float r, int w, const IObstacleHandle* handle, uint32_t self,
                       int layerMask);

  static inline engine::Ref<World> sActive;
  std::array<engine::Collider*, kOverlapCapacity> mOverlapColliders{};
  std::vector<CrowdBody> mCrowd;
};

}  // namespace Skarnoth
