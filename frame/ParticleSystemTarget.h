#pragma once
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/world/ParticleSystem.h"

// On a flying effect: pulls every live particle of the particle system on
// its object toward Target (plus Offset), each frame by a share of the
// remaining way that grows with the particle's age (Speed x age ^
// SpeedSmoothness, at most all of it), so a burst of coins seems to fly
// into an icon. When Target is gone or the effect has died out, it raises
// onCompleted (if set) and removes its object. onCompleted is also raised,
// once, when the first particle is gone.
class ParticleSystemTarget : public engine::Component {
  SK_COMPONENT(ParticleSystemTarget, engine::Component)

 public:
  float Speed = 1.f;
  float SpeedSmoothness = 1.f;
  engine::Ref<engine::Transform> Target;
  engine::Vector3 Offset;
  engine::Ref<engine::ParticleSystem> currentParticleSystem;
  std::function<void()> onCompleted;

  // The aim point in the particle system's simulation space.
  engine::Vector3 ConvertToTargetPosition() const;

  void LateUpdate() override;

 protected:
  void Awake() override;

 private:
  void Finish();

  std::vector<engine::ParticleSystem::Particle> mParticles;
  int mMostParticles = 0;
  bool mFinished = false;
};
