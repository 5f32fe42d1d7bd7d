#pragma once
#include <limits>

#include "battle/DamageHandle.h"
#include "battle/Entity.h"
#include "engine/physics/Collider.h"

// A fixed body placed by the ground or a wave: every unit is pushed out of
// it and it never yields.
class Obstacle : public Skarnoth::Entity, public IObstacleHandle {
  SK_COMPONENT(Obstacle, Skarnoth::Entity)

 public:
  engine::Ref<engine::CapsuleCollider> capsuleCollider;

  float radius() override {
    engine::CapsuleCollider* c = capsuleCollider.get();
    return c ? c->radius() : 0.f;
  }
  int weight() override { return std::numeric_limits<int>::max(); }

 protected:
  void Awake() override;
  void OnDestroy() override;
};
