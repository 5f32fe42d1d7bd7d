#include "engine/world/WorldRegistry.h"

#include "engine/core/EngineLocal.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefetch.h"
#include "engine/time/Time.h"
#include "engine/world/Animator.h"
#include "engine/world/ParticleSystem.h"

namespace engine {

void WorldRegistry::Install(Engine& e) {
  e.AddSystem(Engine::Phase::Update, [this] { UpdateAnimators(); });
  e.AddSystem(Engine::Phase::LateUpdate, [this] { SimulateParticles(); });
}

WorldRegistry* WorldRegistry::Get(bool create) {
  return create ? EngineLocal<WorldRegistry>::Get() : EngineLocal<WorldRegistry>::Find();
}

void WorldRegistry::UpdateAnimators() {
  const float dt = Time::deltaTime();
  animators.BeginWalk();
  const size_t n = animators.size();  // ones enabled during the walk start next frame
  for (size_t i = 0; i < n; ++i) {
    // Animators lie scattered in memory: each one's first lines are fetched
    // a few steps ahead, then its layers' states and parameter values
    // (found on those lines).
    if (i + 8 < n)
      if (const Animator* ahead = animators[i + 8]) PrefetchLines(ahead, 3 * 64);
    if (i + 4 < n)
      if (const Animator* ahead = animators[i + 4]) {
        __builtin_prefetch(ahead->layers_.data());
        __builtin_prefetch(ahead->values_.data());
      }
    Animator* a = animators[i];
    if (a && a->isActiveAndEnabled()) a->Advance(dt);
  }
  animators.EndWalk();
}

void WorldRegistry::SimulateParticles() {
  const float dt = Time::deltaTime();
  particleSystems.BeginWalk();
  const size_t n = particleSystems.size();
  for (size_t i = 0; i < n; ++i) {
    ParticleSystem* p = particleSystems[i];
    if (p && p->isActiveAndEnabled()) p->Advance(dt);
  }
  particleSystems.EndWalk();
}

}  // namespace engine
