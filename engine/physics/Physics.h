#pragma once
#include <limits>
#include <memory>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsBackend.h"
#include "engine/physics/Ray.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

class Collider;

// Collision queries on the colliders of the current engine. Every query
// writes into a buffer the caller owns and returns how many entries it wrote:
// a full buffer keeps the first results in order and the call returns its
// capacity. Overlap results come in order of collider creation; cast results
// by distance, then creation. Queries see the transforms and layers of the
// moment, triggers included. Bad arguments (a null buffer, no capacity, a
// zero direction, numbers that are not finite) find nothing.
//
// Trigger contacts: once per frame, in the engine's Physics phase, every pair
// that started touching since the last frame gets the message
// "OnTriggerEnter" (argument: the other Collider*) on the components of both
// colliders' objects, and of their Rigidbody's object when that is another
// one. A pair counts when one of them is a trigger and at least one has a
// Rigidbody; a pair that keeps touching is told once, and again only after
// it has been apart (or disabled) for a frame.
class Physics {
 public:
  static constexpr int kAllLayers = -1;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  static int OverlapSphere(Vector3 center, float radius, Collider** results, int capacity,
                           int layerMask = kAllLayers);

  // The nearest hit of a ray.
  static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                      int layerMask = kAllLayers);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity, int layerMask = kAllLayers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask);
  }
  // Every hit of a ray. A ray that starts inside a collider hits it at distance 0.
  static int RaycastAll(Vector3 origin, Vector3 direction, RaycastHit* results, int capacity,
                        float maxDistance = kInfinity, int layerMask = kAllLayers);

  // The nearest hit of a sphere swept from origin along direction.
  static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                         float maxDistance = kInfinity, int layerMask = kAllLayers);
  // Every hit of a swept sphere; one that starts overlapping a collider hits
  // it at distance 0 with the origin as point.
  static int SphereCastAll(Vector3 origin, float radius, Vector3 direction, RaycastHit* results, int capacity,
                           float maxDistance = kInfinity, int layerMask = kAllLayers);

  // Replaces the collision world of the current engine (null: a fresh hash
  // grid); the colliders move over.
  static void SetBackend(std::unique_ptr<PhysicsBackend> backend);
  static PhysicsBackend& backend();

  // Called by colliders.
  static void AddCollider(Collider* c);
  static void RemoveCollider(Collider* c);
  static void ColliderChanged(Collider* c);
};

}  // namespace engine
