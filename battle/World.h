#pragma once
#include <array>
#include <cstdint>
#include <utility>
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
class GameObject;
class Transform;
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
  // Layers whose bodies push someone.
  static constexpr uint32_t kPushedLayers = static_cast<uint32_t>(kEnemyDisperseMask | kPlayerDisperseMask);

  // The push that moves the roamer out of the bodies of equal or greater
  // weight overlapping it on the mask (at most kOverlapCapacity of them).
  engine::Vector3 Disperse(Roamer* roamer, int layerMask);
  // Ties a body's own capsule to the body, so that the separation finds the
  // body from the query's colliders (null unties it).
  static void SetObstacleHandle(engine::CapsuleCollider* collider, IObstacleHandle* handle);

  // Separates the crowd: each enemy's velocity and the hero's drift are
  // blended toward their movement plus the push. The pass reads the bodies
  // once, bins them by counting sort into a grid of its own and asks that
  // grid rather than the physics world; each push equals what Disperse gives.
  void Update() override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // A collider tied to a body (SetObstacleHandle), in order of tying; the
  // collider's userIndex is its place here. It keeps what the frame's pass
  // reads of the collider apart from its pose, read again only when the
  // collider tells of a change (Collider::SetUserChangeHook) or, for the
  // layer, when any object's layer changed.
  struct Tie {
    engine::CapsuleCollider* collider;
    IObstacleHandle* handle;
    const engine::Transform* transform;
    const engine::GameObject* object;
    uint64_t order;
    engine::Vector3 center;
    float radius, height;
    uint32_t layerBit;
    bool inWorld;
    bool upright;  // the centre is straight above the transform's origin
    bool stale;    // the fields above are to be read again
  };
  // A tied body as the frame's pass reads it: its capsule's world shape as
  // the physics world tests it (binned, what every neighbour test reads,
  // field by field) and what a push by it needs.
  struct Shape {
    float x, z;      // the capsule's centre on the ground
    float yLo, yHi;  // its vertical core segment
    float radius;
    uint32_t layerBit;
  };
  struct Body {
    engine::Vector3 at;  // its transform's position, which pushes
    float radius;        // the capsule's own radius, which pushes
    uint64_t order;      // creation order of the collider: query results come in it
    const IObstacleHandle* handle;
    int weight;
    uint32_t query;  // its enemy's place in `enemies`, or UINT32_MAX
  };
  // A binned body as a push by it reads it (position and radius first, to be
  // loaded as four lanes).
  struct PushBody {
    float x, y, z, radius;
    const IObstacleHandle* handle;
    int32_t weight;
    int32_t rank;  // creation order counted from the frame's first
  };
  static std::vector<Tie>& Ties();
  static void Untie(engine::Collider* collider);
  static void TieChanged(engine::Collider* collider);
  static void ReadTie(Tie& tie);
  // Reads the enemies and the tied bodies (once a frame), then bins the
  // bodies by counting sort.
  void ReadCrowd();
  // Reads a tied body if the physics world's query would see it.
  bool AddBody(Tie& tie, uint32_t query);
  void BinBodies();
  // The push of the physics world's query on the frame's grid. With
  // `drawsNeeded`, no random number is drawn: a push that needs one sets it
  // (and is to be asked again without).
  engine::Vector3 GridPush(engine::Vector3 p, float r, int w, const IObstacleHandle* handle, uint32_t mask,
                           bool* drawsNeeded = nullptr);
  // Puts the query's found bodies that push it (heavy enough, not its own)
  // in creation order, on ranks of T; returns how many.
  template <typename T>
  uint32_t OrderPushers(const uint32_t* near, uint32_t found, int w, const IObstacleHandle* handle,
                        uint32_t* inOrder) const;
  // The push of the binned bodies given, in that order (AddPush one by one).
  engine::Vector3 PushInOrder(engine::Vector3 p, float r, const uint32_t* bodies, uint32_t n,
                              bool* drawsNeeded) const;
  // Disperse for a body whose position, radius and weight are given.
  engine::Vector3 Push(engine::Vector3 p, float r, int w, const IObstacleHandle* handle, int layerMask);

  static inline engine::Ref<World> sActive;
  // GameObject::layerChangeCount() when the ties' layers were last read.
  static inline uint64_t sTieLayers = 0;
  std::array<engine::Collider*, kOverlapCapacity> mOverlapColliders{};
  // The frame's bodies as read, then binned: by cell, cell k holding
  // mCellStart[k] .. mCellStart[k + 1]. The shape's fields, which the test
  // reads four at a time, run on by four unused entries.
  std::vector<Shape> mShapes;
  std::vector<Body> mBodies;
  std::vector<float> mX, mZ, mYLo, mYHi, mRadius;
  std::vector<uint32_t> mLayer;
  std::vector<PushBody> mPush;
  std::vector<uint64_t> mOrder;       // creation order of the collider, kept while !mOrdersNear
  std::vector<uint32_t> mSlotQuery;  // Body::query
  std::vector<uint32_t> mNear;       // a query's bodies that pass the shape test
  std::vector<uint32_t> mCellOf, mCellStart;
  std::vector<uint8_t> mTieRead;  // by place in Ties(): read with its enemy
  // An enemy's query of the frame, by its place in `enemies`.
  struct Query {
    engine::Vector3 p;
    float r;
    int w;
    engine::Vector3 movement;
    engine::Vector3 push;
    bool body;  // its body is in the grid
    bool redo;
  };
  std::vector<Query> mQueries;
  std::vector<uint32_t> mQueryOrder;
  std::vector<std::pair<uint64_t, uint32_t>> mFound;
  // The creation orders of the frame's bodies: within 2^31 of each other,
  // they are compared as 32-bit counts from the first.
  uint64_t mFirstOrder = 0, mLastOrder = 0;
  bool mOrdersNear = true;
  bool mRanksShort = true;  // the counts fit in 16 bits
  float mMinX = 0.f, mMaxX = 0.f, mMinZ = 0.f, mMaxZ = 0.f;
  float mGridX0 = 0.f, mGridZ0 = 0.f, mGridInv = 1.f, mMaxShapeRadius = 0.f;
  float mMaxPushRadius = 0.f;  // the largest Body::radius
  int32_t mGridW = 0, mGridH = 0;
};

}  // namespace Skarnoth
