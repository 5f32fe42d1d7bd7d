#pragma once
#include <cstddef>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/world/Animator.h"
#include "engine/world/Camera.h"
#include "engine/world/OrderedSlot.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/Renderer.h"

namespace engine {

// Pointers kept in the order they were added. Removing during a walk leaves
// a hole that the next compaction closes, so walks by index stay valid.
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
    const size_t i = (t->*Slot).index;
    (t->*Slot).index = SIZE_MAX;
    if (walking_ > 0) {
      items_[i] = nullptr;
      holes_ = true;
    } else {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      Renumber(i);
    }
  }
  size_t size() const { return items_.size(); }
  T* operator[](size_t i) const { return items_[i]; }
  void BeginWalk() { ++walking_; }
  void EndWalk() {
    if (--walking_ == 0 && holes_) {
      std::erase(items_, nullptr);
      holes_ = false;
      Renumber(0);
    }
  }

 private:
  // A slot another list (or another engine's registry) left behind points
  // elsewhere, so only the list's own entry counts.
  bool Holds(T* t) const {
    const size_t i = (t->*Slot).index;
    return i < items_.size() && items_[i] == t;
  }
  void Renumber(size_t from) {
    for (size_t i = from; i < items_.size(); ++i) (items_[i]->*Slot).index = i;
  }

  std::vector<T*> items_;
  int walking_ = 0;
  bool holes_ = false;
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
