/*
 * Checks the arguments of collision queries and hands them to a replaceable backend, held by a
 * PhysicsWorld that belongs to the current engine. Rays run as sphere casts of radius 0. Colliders
 * enter and leave through AddCollider and RemoveCollider, which keep each collider's inWorld_ flag
 * in step with the backend. In the Physics phase the world asks the backend for touching pairs,
 * compares them with those of the step before and sends messages for the new ones.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/EngineLocal.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/HashGridBackend.h"

namespace engine {

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

namespace {

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The physics state of one engine: its collision world and the trigger
// contacts of the last frame.
class PhysicsWorld {
 public:
  PhysicsWorld() : backend_(std::make_unique<HashGridBackend>()) {}
  void Install(Engine& e) {
    // The engine's system holds a bare pointer to this world, so the world must stay where it is
    // for as long as that phase can run.
    e.AddSystem(Engine::Phase::Physics, [this] { StepTriggers(); });
  }

  PhysicsBackend& backend() { return *backend_; }

  // Moves the colliders straight from backend to backend, not through Physics::AddCollider, so
  // their inWorld_ flags stay true and no user change is told. The list is collected first because
  // the removals empty the world it is read from.
  void SetBackend(std::unique_ptr<PhysicsBackend> next) {
    std::vector<Collider*> all;
    backend_->CollectColliders(all);
    for (Collider* c : all) backend_->RemoveCollider(c);
    backend_.reset();  // before the new one: a grid takes over the transform watch when made
    backend_ = next ? std::move(next) : std::make_unique<HashGridBackend>();
    for (Collider* c : all) backend_->AddCollider(c);
  }

  void StepTriggers() {
    backend_->FindTriggerContacts(contacts_);
    // New pairs: in the current list (sorted) but not in the last one (sorted).
    current_.clear();
    enters_.clear();
    size_t j = 0;
    // Walks both sorted lists once, side by side, so the backend's order by (a, b) is essential.
    // With (1,2) and (1,5) before and (1,2) and (1,4) now, (1,2) is skipped as known, j stops at
    // (1,5), and (1,4) is new.
    for (const ContactPair& p : contacts_) {
      Key k{p.a->creationOrder(), p.b->creationOrder()};
      current_.push_back(k);
      while (j < previous_.size() && previous_[j] < k) ++j;
      if (j < previous_.size() && previous_[j] == k) continue;
      enters_.push_back(Enter{Ref<Collider>(p.a), Ref<Collider>(p.b)});
    }
    // Done before any message goes out, so this step's record is complete whatever the receivers
    // do. The swap also keeps both buffers' storage for the next step.
    previous_.swap(current_);
    for (const Enter& e : enters_) {
      // A receiver may disable or destroy colliders: tell only pairs still in the world.
      Collider* a = e.a.get();
      Collider* b = e.b.get();
      if (!a || !b || !a->inWorld() || !b->inWorld()) continue;
      Tell(a, b);
      // The first message may have removed either collider, so both are looked up afresh before
      // the second.
      a = e.a.get();
      b = e.b.get();
      if (!a || !b || !a->inWorld() || !b->inWorld()) continue;
      Tell(b, a);
    }
  }

 private:
  // A pair as creation numbers, not pointers, so last step's pairs can be compared without
  // touching colliders destroyed since.
  struct Key {
    uint64_t a, b;
    bool operator<(const Key& o) const { return a < o.a || (a == o.a && b < o.b); }
    bool operator==(const Key& o) const { return a == o.a && b == o.b; }
  };
  struct Enter {
    Ref<Collider> a, b;
  };

  static void Tell(Collider* self, Collider* other) {
    MessageArg arg = other;
    GameObject* go = self->gameObject();
    // The body's object is found before the first message, whose receiver may detach or destroy
    // the body, and is held as a Ref so that a destroyed one is skipped.
    Ref<GameObject> bodyObject;
    if (Rigidbody* rb = self->attachedRigidbody())
      if (rb->gameObject() != go) bodyObject = rb->gameObject();
    go->SendMessage("OnTriggerEnter", arg, SendMessageOptions::DontRequireReceiver);
    if (GameObject* b = bodyObject.get()) b->SendMessage("OnTriggerEnter", arg, SendMessageOptions::DontRequireReceiver);
  }

  std::unique_ptr<PhysicsBackend> backend_;
  std::vector<ContactPair> contacts_;
  std::vector<Key> previous_, current_;
  std::vector<Enter> enters_;
};

// With create false this only looks the world up. Either way the result can be null, so callers
// check it.
PhysicsWorld* World(bool create) { return create ? EngineLocal<PhysicsWorld>::Get() : EngineLocal<PhysicsWorld>::Find(); }

// Checks the common arguments of a cast; false when it can find nothing.
bool CastArguments(Vector3 origin, float radius, Vector3& direction, float maxDistance) {
  // An infinite maxDistance is allowed and means no limit; only NaN and negative distances are
  // refused.
  if (!Finite(origin) || !Finite(direction) || !std::isfinite(radius) || radius < 0.f || std::isnan(maxDistance) ||
      maxDistance < 0.f)
    return false;
  float m = direction.magnitude();
  if (m <= 1e-8f) return false;
  // Rewrites the caller's variable, so the query built afterwards carries a unit direction: (0, 0,
  // 2) becomes (0, 0, 1).
  if (std::fabs(m - 1.f) > 1e-6f) direction = direction / m;  // a unit vector is used as given
  return true;
}

}  // namespace

void Physics::AddCollider(Collider* c) {
  PhysicsWorld* w = World(true);
  if (!w || c->inWorld_) return;
  c->inWorld_ = true;
  c->TellUserChange();
  w->backend().AddCollider(c);
}

void Physics::RemoveCollider(Collider* c) {
  if (!c->inWorld_) return;
  c->inWorld_ = false;
  c->TellUserChange();
  // Looks up without creating, since a world made only to remove a collider from it would serve
  // nothing.
  if (PhysicsWorld* w = World(false)) w->backend().RemoveCollider(c);
  // Cleared after the backend's removal, and also when there was no world to remove from.
  c->SetBackendSlot(-1);
}

void Physics::ColliderChanged(Collider* c) {
  if (PhysicsWorld* w = World(false)) w->backend().ColliderChanged(c);
}

void Physics::SetBackend(std::unique_ptr<PhysicsBackend> backend) {
  if (PhysicsWorld* w = World(true)) w->SetBackend(std::move(backend));
}

PhysicsBackend& Physics::backend() {
  if (PhysicsWorld* w = World(true)) return w->backend();
  // No engine, or one shutting down: an empty world that stays empty.
  static HashGridBackend none;
  return none;
}

int Physics::OverlapSphere(Vector3 center, float radius, Collider** results, int capacity, int layerMask) {
  if (!results || capacity <= 0 || !Finite(center) || !std::isfinite(radius) || radius < 0.f) return 0;
  // (Crowds ask this thousands of times a frame: the world made already is looked up without the making path.)
  PhysicsWorld* w = EngineLocal<PhysicsWorld>::Find();
  if (!w) w = World(true);
  if (!w) return 0;
  // The cast turns the default mask -1 into all 32 bits set.
  return w->backend().OverlapSphere(OverlapQuery{center, radius, static_cast<uint32_t>(layerMask)}, results,
                                    capacity);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
  return SphereCast(origin, 0.f, direction, hit, maxDistance, layerMask);
}

int Physics::RaycastAll(Vector3 origin, Vector3 direction, RaycastHit* results, int capacity, float maxDistance,
                        int layerMask) {
  return SphereCastAll(origin, 0.f, direction, results, capacity, maxDistance, layerMask);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         int layerMask) {
  if (!CastArguments(origin, radius, direction, maxDistance)) return false;
  PhysicsWorld* w = World(true);
  if (!w) return false;
  return w->backend().CastNearest(CastQuery{origin, direction, radius, maxDistance, static_cast<uint32_t>(layerMask)},
                                  hit);
}

int Physics::SphereCastAll(Vector3 origin, float radius, Vector3 direction, RaycastHit* results, int capacity,
                           float maxDistance, int layerMask) {
  if (!results || capacity <= 0 || !CastArguments(origin, radius, direction, maxDistance)) return 0;
  PhysicsWorld* w = World(true);
  if (!w) return 0;
  return w->backend().CastAll(CastQuery{origin, direction, radius, maxDistance, static_cast<uint32_t>(layerMask)},
                              results, capacity);
}

}  // namespace engine
