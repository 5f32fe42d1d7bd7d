#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

class Collider;

struct OverlapQuery {
  Vector3 center;
  float radius = 0.f;
  uint32_t layerMask = ~0u;
};

struct CastQuery {
  Vector3 origin;
  Vector3 direction;  // unit length
  float radius = 0.f;  // 0 for a ray
  float maxDistance = 0.f;
  uint32_t layerMask = ~0u;
};

// Two touching colliders of which at least one is a trigger and at least one
// has a Rigidbody (not the same one). `a` was made before `b`.
struct ContactPair {
  Collider* a = nullptr;
  Collider* b = nullptr;
};

// What the physics front (Physics) needs of a collision world. The default is
// HashGridBackend; another one can replace it with Physics::SetBackend.
//
// Contract: colliders are added when enabled on an active object and removed
// when disabled; the backend follows their transforms and layers by itself
// (a query always sees the poses and layers of the moment). Overlap results
// are in order of collider creation; cast results by distance, then creation.
// A full buffer keeps the first results in that order and the call returns
// the capacity.
class PhysicsBackend {
 public:
  virtual ~PhysicsBackend() = default;

  virtual void AddCollider(Collider* c) = 0;
  virtual void RemoveCollider(Collider* c) = 0;
  // The collider's own fields (shape, center, trigger flag) changed.
  virtual void ColliderChanged(Collider* c) = 0;
  // Every collider in the world, in creation order.
  virtual void CollectColliders(std::vector<Collider*>& out) const = 0;

  virtual int OverlapSphere(const OverlapQuery& q, Collider** results, int capacity) = 0;
  virtual int CastAll(const CastQuery& q, RaycastHit* results, int capacity) = 0;
  virtual bool CastNearest(const CastQuery& q, RaycastHit& hit) = 0;
  // Every touching pair (see ContactPair), ordered by (a, b) creation, each once.
  virtual void FindTriggerContacts(std::vector<ContactPair>& out) = 0;
};

}  // namespace engine
