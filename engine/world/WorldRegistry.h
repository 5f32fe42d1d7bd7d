#pragma once
#include <cstddef>
#include <vector>

#include "engine/core/CompactList.h"
#include "engine/core/Engine.h"
#include "engine/world/Animator.h"
#include "engine/world/Camera.h"
#include "engine/world/OrderedSlot.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/Renderer.h"

namespace engine {

// Pointers kept in the order they were added. Removing leaves a hole (a null
// entry), so walks by index stay valid and a removal costs the same however
// long the list is; outside walks the holes are closed all at once when they
// outnumber the entries left, so a walk passes at most as many holes as
// entries (besides the ones made during it) and an entry is moved at most
// once per removal, on average.
template <class T, OrderedSlot T::*Slot>
class OrderedList {
 public:
  void Add(T* t) {
    if (Holds(t)) return;
    (t->*Slot).index = items_.size();
    items_.push_back(t);
  }
  void Remove(T* t) {
    if (!Holds(t)) return;
    items_[(t->*Slot).index] = nullptr;
    (t->*Slot).index = SIZE_MAX;
    ++holes_;
    if (walking_ == 0) CloseHolesIfSparse();
  }
  // Entries, holes included: walk by index up to it and skip null ones.
  size_t size() const { return items_.size(); }
  T* operator[](size_t i) const { return items_[i]; }
  void BeginWalk() { ++walking_; }
  void EndWalk() {
    if (--walking_ == 0) CloseHolesIfSparse();
  }

 private:
  // A slot another list (or another engine's registry) left behind points
  // elsewhere, so only the list's own entry counts.
  bool Holds(T* t) const {
    const size_t i = (t->*Slot).index;
    return i < items_.size() && items_[i] == t;
  }
  void CloseHolesIfSparse() {
    if (holes_ * 2 <= items_.size()) return;
    CloseHoles(items_, [](T* t, size_t i) { (t->*Slot).index = i; });
    holes_ = 0;
  }

  std::vector<T*> items_;
  int walking_ = 0;
  size_t holes_ = 0;
};

// The world components of the current engine, and the systems that run
// them each frame: animators after the components' Update, particle systems
// after LateUpdate (so effects placed during the frame simulate where they
// now are).
class WorldRegistry {
 public:
  // The registry of the current engine; made on first use unless `create` is false.
  static WorldRegistry* Get(bool create = true);

  OrderedList<Camera, &Camera::registrySlot_> cameras;
  OrderedList<Renderer, &Renderer::registrySlot_> renderers;
  OrderedList<Animator, &Animator::registrySlot_> animators;
  OrderedList<ParticleSystem, &ParticleSystem::particleSlot_> particleSystems;

  // Called once by EngineLocal when the registry is made for an engine.
  void Install(Engine& e);

 private:
  void UpdateAnimators();
  void SimulateParticles();
};

}  // namespace engine
