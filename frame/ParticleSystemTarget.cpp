/*
 * Steers live particles toward a target and ends the effect. Each LateUpdate copies the particles
 * into mParticles, moves them toward the aim point and writes them back. A missing target or a
 * dead system leads to Finish, which destroys the object.
 */
#include "frame/ParticleSystemTarget.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"

using namespace engine;

void ParticleSystemTarget::Awake() { currentParticleSystem = GetComponent<ParticleSystem>(); }

Vector3 ParticleSystemTarget::ConvertToTargetPosition() const {
  const Transform* target = Target.get();
  Vector3 w = (target ? target->position() : Vector3::zero()) + Offset;
  const ParticleSystem* ps = currentParticleSystem.get();
  // The engine's local particle space is the node's full local space, scale
  // included, so the inverse transform alone gives the aim point.
  if (ps && ps->simulationSpace == ParticleSystem::SimulationSpace::Local) return transform()->InverseTransformPoint(w);
  return w;
}

void ParticleSystemTarget::Finish() {
  if (mFinished) return;
  mFinished = true;
  // The callback is moved out and cleared before it runs, so it cannot be raised a second time.
  if (auto done = std::move(onCompleted)) {
    onCompleted = nullptr;
    done();
  }
  Destroy(gameObject());
}

void ParticleSystemTarget::LateUpdate() {
  if (mFinished) return;
  ParticleSystem* ps = currentParticleSystem.get();
  if (!Target || !ps || !ps->IsAlive()) {
    Finish();
    return;
  }
  const int count = ps->particleCount();
  // Compared before the maximum is updated: counts of 5, 8, 7 raise the callback on the third
  // frame.
  if (count < mMostParticles && onCompleted) {
    auto first = std::move(onCompleted);
    onCompleted = nullptr;
    first();
    // The callback may have destroyed the particle system, so ps is checked again through its Ref.
    if (mFinished || !currentParticleSystem) return;
  }
  mMostParticles = std::max(mMostParticles, count);
  mParticles.resize(static_cast<size_t>(count));
  int n = ps->GetParticles(mParticles.data(), count);
  const Vector3 aim = ConvertToTargetPosition();
  for (int i = 0; i < n; ++i) {
    ParticleSystem::Particle& p = mParticles[static_cast<size_t>(i)];
    float age = std::max(0.f, p.startLifetime - p.remainingLifetime);
    float t = std::pow(age, SpeedSmoothness) * Speed;
    // Age 0 with a negative SpeedSmoothness makes pow infinite; such a particle goes straight to
    // the aim point.
    if (!std::isfinite(t)) t = 1.f;
    p.position = Vector3::Lerp(p.position, aim, std::clamp(t, 0.f, 1.f));
  }
  ps->SetParticles(mParticles.data(), n);
}
