#pragma once
#include <string>

#include "battle/BattleEvents.h"
#include "battle/Entity.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/res/Instantiate.h"

namespace engine {
class ParticleSystem;
class Transform;
}  // namespace engine

namespace Skarnoth {

// A pick-up lying in the arena. It waits until the hero's collection pass
// calls Collect, then bursts away from the hero, curves back and speeds
// toward it; on arrival it reports itself through onCollected and goes.
class SceneItem : public Entity {
  SK_COMPONENT(SceneItem, Entity)

 public:
  enum class Type { coin = 0, exp = 1, hp = 2, treasure = 3 };

  static constexpr float kArriveDistanceSqr = 0.03f;
  static constexpr float kAimHeight = 0.65f;
  static constexpr float kMaxStep = 0.03333f;
  static constexpr float kMaxSpeed = 18.f;
  static constexpr float kBurstSpeed = 16.f;

  // Raised when a pick-up reaches the hero, before it is destroyed.
  // One of the battle's class-wide events (battle/BattleEvents.h).
  static inline engine::EventView<SceneItem*>& onCollected = BattleEvents::collected;

  std::string gettedSoundKey;
  std::string getEffect;
  engine::Ref<engine::Transform> effectMountpoint;
  int count = 1;

  virtual Type type() const = 0;
  // count × the kind's factor of the game-wide set, truncated.
  virtual int value() const = 0;

  bool isCollecting() const { return mIsCollecting; }
  engine::Vector3 velocity() const { return mVelocity; }
  engine::Transform* target() const { return mTarget.get(); }
  // Starts the flight to `target`; ignored once it has started.
  void Collect(engine::Transform* target);

  void Update() override;

  // The template fields of a pick-up (defined in battle/TemplateFields.h).
  template <class T>
  static void TemplateFields(engine::ComponentTypeBuilder<T>& t);

 protected:
  int Value(int factorKind) const;

  bool mIsCollecting = false;
  engine::Vector3 mVelocity{};
  engine::Ref<engine::ParticleSystem> mGetEffect;
  engine::Ref<engine::Transform> mTarget;
  float mSpeed = 0.f;
  float mTimeElapse = 0.f;
};

class SceneItemCoin : public SceneItem {
  SK_COMPONENT(SceneItemCoin, SceneItem)
 public:
  Type type() const override { return Type::coin; }
  int value() const override;
};

class SceneItemExp : public SceneItem {
  SK_COMPONENT(SceneItemExp, SceneItem)
 public:
  Type type() const override { return Type::exp; }
  int value() const override;
};

class SceneItemHP : public SceneItem {
  SK_COMPONENT(SceneItemHP, SceneItem)
 public:
  Type type() const override { return Type::hp; }
  int value() const override;
};

// A chest: worth `count` coins (200 unless set), popping in when made.
class SceneItemTreasure : public SceneItem {
  SK_COMPONENT(SceneItemTreasure, SceneItem)
 public:
  SceneItemTreasure() { count = 200; }
  Type type() const override { return Type::treasure; }
  int value() const override;

 protected:
  void Awake() override;
};

}  // namespace Skarnoth
