#pragma once
#include <memory>

#include "engine/core/Engine.h"

namespace engine {

// State that a service keeps per engine context, made on first use and
// dropped when that engine shuts down. Get() makes it (and may register
// systems); Find() only looks, so teardown paths never make it anew.
template <class T>
class EngineLocal {
 public:
  static T* Find() {
    if (!Engine::HasCurrent() || owner_ != &Engine::Current()) return nullptr;
    return instance_.get();
  }
  // Null while the engine is shutting down or when there is none.
  static T* Get() {
    if (!Engine::HasCurrent()) return nullptr;
    Engine& e = Engine::Current();
    if (owner_ == &e && instance_) return instance_.get();
    if (e.shuttingDown()) return nullptr;
    instance_.reset();
    owner_ = &e;
    e.OnShutdown([] {
      instance_.reset();
      owner_ = nullptr;
    });
    instance_ = std::make_unique<T>();
    instance_->Install(e);
    return instance_.get();
  }

 private:
  static inline std::unique_ptr<T> instance_;
  static inline Engine* owner_ = nullptr;
};

}  // namespace engine
