#pragma once
#include <memory>

#include "engine/core/Engine.h"

namespace engine {

// Per engine or per process.
//
// Everything that holds objects, components or their callbacks lives per
// engine context through EngineLocal: tweens, interface canvases and the
// event system, physics, the world registry, drawing layers, input, audio
// sources. Making a new Engine (every test does) therefore starts from an
// empty world, and nothing left by the last one can call into freed memory.
//
// A few services are process-wide on purpose, because they describe the
// process or the machine rather than a game world, and outlive every engine
// context made in it:
//  - Backend: the window, renderer, text rasterizer and audio device. A
//    window is opened once; textures uploaded to it check the renderer's
//    serial, so they never outlive it.
//  - Log and its sink: lines written while an engine is torn down still go
//    somewhere.
//  - Platform: the injected clock and random source, language, identity,
//    data folder, screen size and safe area of the device.
//  - Resources: the assets root and the caches of files read from it (the
//    files do not change between engine contexts); Font and Texture caches
//    hold only pixels and file names, never objects.
//  - Transform's watch hook: one function pointer, set by the physics
//    backend of the engine in use.
//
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
