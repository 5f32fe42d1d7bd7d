#pragma once
#include "battle/DamageHandle.h"
#include "battle/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/res/Instantiate.h"
#include "engine/world/ParticleSystem.h"

namespace engine {
class Transform;
}

namespace Skarnoth {

// A battle entity that walks and turns: the hero, the enemies and the grave.
// Each frame it moves by the sum of three motions kept in separate fields:
// its own walking velocity, a drift that the crowd separation writes
// (appendMovement) and a decaying knock-back (forceMovement). Then it turns
// toward what it looks at, with a turn rate that fades in after each change
// of look target.
//
// Subclasses that override Update call Roamer::Update first.
class Roamer : public Entity, public IObstacleHandle {
  SK_COMPONENT(Roamer, Entity)

 public:
  enum class LookType { target = 0, position = 1 };

  // Body for the crowd separation; its radius is the roamer's radius.
  engine::Ref<engine::CapsuleCollider> capsuleCollider;
  // Lighter bodies are pushed out of heavier ones.
  int bodyWeight = 100;
  // The knock-back speed falls by this many units per second, each second.
  float bodyStability = 1.f;
  // Walking speed in units per second, times speedScale.
  float speed = 3.f;
  float speedScale = 1.f;
  // Turn rate in degrees per second.
  float angularSpeed = 360.f;
  // Speed factor by facing (1 straight ahead, 0.5 sideways, 0 backwards),
  // used only when EnablePositive() is true.
  engine::ParticleSystem::Curve positiveFactor{{{0.f, 0.f}, {1.f, 1.f}}};
  LookType lookType = LookType::target;
  engine::Ref<Entity> lookTarget;
  engine::Vector3 lookPosition{};
  // Walking velocity, units per second. While not moving by itself the
  // roamer keeps whatever was written here (enemies get it from the world).
  engine::Vector3 velocity{};
  // Extra drift added to the motion (the hero's separation push).
  engine::Vector3 appendMovement{};
  // Knock-back velocity.
  engine::Vector3 forceMovement{};
  // Unit walking direction while moving.
  engine::Vector3 mMoveDirection{};
  // The turn rate is multiplied by this value clamped to [0, 1].
  float mAngularFadeFactor = 1.f;
  engine::Ref<engine::Transform> mSelfTrans;
  // The roamer's own transform once it has woken (mSelfTrans), without a
  // lookup: a transform lives as long as its object's components.
  engine::Transform* selfTransform() const { return mSelfTrans.id() ? transform() : nullptr; }
  // Where the world last found this body's tied capsule in its list: a hint
  // the world checks before it trusts it.
  uint32_t worldTie = UINT32_MAX;

  bool isMoving() const { return mIsMoving; }
  // Walks along the direction (normalised; zero walks along the facing).
  void StartMove(engine::Vector3 direction);
  // Stops walking; knock-back and drift go on.
  void StopMove();
  // Faces the entity (null: the walking direction). A new target restarts
  // the turn fade; the same target again does not.
  void LookAt(Entity* target);
  // Faces the point; the turn fade is not restarted.
  void LookAt(engine::Vector3 position);
  // Starts a knock-back along `forward` flattened to the ground, replacing
  // any running one. Nothing happens for force <= 0 or a zero direction.
  void Beatback(engine::Vector3 forward, float force);

  float radius() override;
  int weight() override { return bodyWeight; }
  // Whether walking drives the "Positive"/"L2R" blend and positiveFactor.
  virtual bool EnablePositive() { return false; }

  void Update() override;

  // The template fields of a roamer, for Roamer and the types built on it
  // (defined in battle/TemplateFields.h):
  //   SK_REGISTER_COMPONENT(Enemy, Skarnoth::Roamer::TemplateFields(t); ...)
  template <class T>
  static void TemplateFields(engine::ComponentTypeBuilder<T>& t);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  bool mIsMoving = false;
};

}  // namespace Skarnoth
