#pragma once
#include <algorithm>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {

class Animator;
class Camera;
class ParticleSystem;
class Renderer;

// Pointers kept in the order they were added. Removing during a walk leaves
// a hole that the next compaction closes, so walks by index stay valid.
template <class T>
class OrderedList {
 public:
  void Add(T* t) {
    if (std::find(items_.begin(), items_.end(), t) == items_.end()) items_.push_back(t);
  }
  void Remove(T* t) {
    auto it = std::find(items_.begin(), items_.end(), t);
    if (it == items_.end()) return;
    if (walking_ > 0) {
      *it = nullptr;
      holes_ = true;
    } else {
      items_.erase(it);
    }
  }
  size_t size() const { return items_.size(); }
  T* operator[](size_t i) const { return items_[i]; }
  void BeginWalk() { ++walking_; }
  void EndWalk() {
    if (--walking_ == 0 && holes_) {
      std::erase(items_, nullptr);
      holes_ = false;
    }
  }

 private:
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

  OrderedList<Camera> cameras;
  OrderedList<Renderer> renderers;
  OrderedList<Animator> animators;
  OrderedList<ParticleSystem> particleSystems;

  // Called once by EngineLocal when the registry is made for an engine.
  void Install(Engine& e);

 private:
  void UpdateAnimators();
  void SimulateParticles();
};

}  // namespace engine
