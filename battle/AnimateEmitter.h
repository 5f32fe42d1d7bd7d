#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "battle/Animate.h"
#include "battle/Emitter.h"
#include "engine/core/Math.h"
#include "engine/res/Instantiate.h"

namespace engine {
class Collider;
class Transform;
}  // namespace engine

namespace Skarnoth {

// The weapon that makes area attacks from an object template: while it
// spawns, it makes a group of them each time enough time has passed or its
// owner has moved far enough, spreads the group evenly around its vertical
// axis, places them at itself, at cycling spawn points or on a target it
// found, and triggers each one. It deals no damage itself.
class AnimateEmitter : public Emitter {
  SK_COMPONENT(AnimateEmitter, Emitter)

 public:
  enum class SpawnType { time = 0, distance = 1, any = 2, both = 3 };
  enum class AnimateEmitterTriggerType { times = 0, duration = 1 };

  static constexpr float kLargest = 3.4028235e38f;

  bool autoSpawn = true;
  SpawnType spawnType = SpawnType::distance;
  float spawnDistanceInterval = 1.f;
  float spawnTimeInterval = 1.f;
  Animate::Follow followType = Animate::Follow::none;
  float searchTargetRadius = 8.f;
  // The area attack's template (read from a resource path).
  std::shared_ptr<const engine::Template> animateRes;
  int countPerSpawn = 1;
  std::string spawnSoundKey;
  engine::Ref<engine::Transform> spawnPointsNode;
  Loop loop = Loop::random;
  AnimateEmitterTriggerType animateEmitterTriggerType = AnimateEmitterTriggerType::times;
  float triggerDuration = 3.f;
  int triggerTimes = 1;
  std::string attr_spawnTimeInterval;
  std::string attr_triggerDuration;
  std::string attr_triggerTimes;
  std::string attr_countPerSpawn;

  using Emitter::Fire;
  bool isFiring() override { return autoSpawn; }
  void Fire() override;
  void Fire(float duration) override;
  void Stop() override;
  void TriggerImmediate() override;
  std::optional<std::string> DetectAttributes() override;

  int remainingTriggerTimes() const { return mRemainingTriggerTimes; }
  float spawnDistance() const { return mSpawnDistance; }
  float spawnTimes() const { return mSpawnTimes; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  bool SpawnTest();
  void Spawn();
  void SpawnOne(float fraction);
  // The child of spawnPointsNode the next attack stands on, or null.
  engine::Transform* NextSpawnPoint();

  std::array<engine::Collider*, 1> mSearchTargets{};
  engine::Vector3 mLastPosition;
  int mRemainingTriggerTimes = 0;
  int mTriggerTimes = 0;
  float mSpawnDistance = kLargest;
  float mSpawnTimes = kLargest;
};

}  // namespace Skarnoth
