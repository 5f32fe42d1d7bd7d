/*
 * Decides when a group of area attacks is due and creates it. Update adds up the time and the
 * distance moved, SpawnTest compares them with the intervals, and Spawn resets both and lets
 * SpawnOne build each attack. Fire and Stop only switch autoSpawn, while TriggerImmediate chooses
 * between a timed run, a counted run and a single group made within the call. SpawnTest has to
 * come right before Spawn, since it leaves the target it found in mSearchTargets for SpawnOne.
 */
#include "battle/AnimateEmitter.h"

#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

namespace Skarnoth {

void AnimateEmitter::Awake() {
  BuildAttributeSet({{attr_spawnTimeInterval, spawnTimeInterval},
                     {attr_triggerDuration, triggerDuration},
                     {attr_triggerTimes, static_cast<float>(triggerTimes)},
                     {attr_countPerSpawn, static_cast<float>(countPerSpawn)}});
  // Only a warning: SpawnTest refuses each spawn while the template is missing.
  if (!animateRes) engine::Log::Warning("area-attack emitter '", gameObject()->name(), "' has no animateRes");
}

// Nothing is spawned here; the next Update whose SpawnTest passes does that. The time and distance
// gathered so far are kept, so firing again does not cut an interval short.
void AnimateEmitter::Fire() {
  mTriggerTimes = 0;
  autoSpawn = true;
  CancelInvoke("Stop");
  mRemainingTriggerTimes = std::numeric_limits<int>::max();
}

void AnimateEmitter::Fire(float duration) { Emitter::Fire(duration); }

void AnimateEmitter::Stop() { autoSpawn = false; }

void AnimateEmitter::TriggerImmediate() {
  if (animateEmitterTriggerType == AnimateEmitterTriggerType::duration) {
    Fire(Stat(AttributeType::atk_trigger_duration, triggerDuration));
    return;
  }
  triggerTimes = StatInt(AttributeType::atk_trigger_times, triggerTimes);
  if (triggerTimes < 2) {
    autoSpawn = false;
    mTriggerTimes = 0;
    // A single group still has to pass the intervals. If it does not, the call has no effect later
    // either, because autoSpawn is off.
    if (SpawnTest()) Spawn();
  } else {
    Fire();
    // Must follow Fire, which sets the count to the largest int. With 3, Update spawns three
    // groups, counting 2, 1, 0, and then stops.
    mRemainingTriggerTimes = triggerTimes;
  }
}

std::optional<std::string> AnimateEmitter::DetectAttributes() {
  // The charge key is optional: weapons without one are never charged.
  if (!attr_minChargeTimes.empty())
    if (auto message = CheckAttributeKeys({{attr_minChargeTimes, AttributeType::atk_charge}})) return message;
  return CheckAttributeKeys({{attr_spawnTimeInterval, AttributeType::atk_interval},
                              {attr_triggerDuration, AttributeType::atk_trigger_duration},
                              {attr_triggerTimes, AttributeType::atk_trigger_times},
                              {attr_countPerSpawn, AttributeType::atk_count_per_fire}});
}

void AnimateEmitter::Update() {
  const engine::Vector3 position = transform()->position();
  mSpawnDistance += engine::Vector3::Distance(position, mLastPosition);
  mLastPosition = position;
  mSpawnTimes += engine::Time::deltaTime();
  if (autoSpawn && SpawnTest()) {
    Spawn();
    if (--mRemainingTriggerTimes <= 0) Stop();
  }
}

bool AnimateEmitter::SpawnTest() {
  if (!animateRes) return false;
  // Both counters start at the largest float, so the first test passes on time and distance.
  const bool t = mSpawnTimes >= Stat(AttributeType::atk_interval, spawnTimeInterval);
  const bool d = mSpawnDistance >= spawnDistanceInterval;
  bool pass = false;
  switch (spawnType) {
    case SpawnType::time: pass = t; break;
    case SpawnType::distance: pass = d; break;
    case SpawnType::any: pass = t || d; break;
    default: pass = t && d; break;
  }
  // The search runs only once the intervals have passed. When it finds nobody the counters are not
  // reset, so the group comes as soon as a target is in reach.
  if (pass && followType == Animate::Follow::searchTarget) {
    mSearchTargets[0] = nullptr;
    pass = engine::Physics::OverlapSphere(transform()->position(), searchTargetRadius, mSearchTargets.data(),
                                          static_cast<int>(mSearchTargets.size()), targetMask) > 0;
  }
  return pass;
}

void AnimateEmitter::Spawn() {
  mSpawnTimes = 0.f;
  mSpawnDistance = 0.f;
  const int c = StatInt(AttributeType::atk_count_per_fire, countPerSpawn);
  countPerSpawn = c;
  // The fraction becomes a share of a full turn: four attacks face 0, 90, 180 and 270 degrees from
  // the emitter's heading. A count of zero or less makes none, yet still resets the counters and
  // plays the sound.
  for (int i = 0; i < c; ++i) SpawnOne(static_cast<float>(i) / static_cast<float>(c));
  SampleSound2D::PlayEffect(spawnSoundKey);
}

engine::Transform* AnimateEmitter::NextSpawnPoint() {
  engine::Transform* node = spawnPointsNode.get();
  if (!node || node->childCount() < 1) return nullptr;
  const int k = node->childCount();
  const int n = ++mTriggerTimes;
  int index = 0;
  switch (loop) {
    case Loop::loop: index = n % k; break;
    // Odd rounds run backwards, so the end points come up twice in a row: with 3 children and n
    // from 1 to 7 the indexes are 1, 2, 2, 1, 0, 0, 1.
    case Loop::yoyo: {
      const int q = n / k, r = n % k;
      index = (q % 2 == 1) ? k - 1 - r : r;
      break;
    }
    case Loop::random:
    default: index = engine::Platform::Random().Range(0, k); break;
  }
  return node->GetChild(index);
}

void AnimateEmitter::SpawnOne(float fraction) {
  engine::GameObject* go = engine::Instantiate(animateRes, nullptr);
  if (!go) return;
  Animate* attack = go->GetComponent<Animate>();
  if (!attack) {
    engine::Log::Error("area-attack emitter '", gameObject()->name(), "': template '", animateRes->path,
                       "' carries no Animate");
    // The copy already exists in the scene, so it has to be destroyed before giving up.
    engine::Destroy(go);
    return;
  }
  attack->searchMask = searchMask;
  attack->targetMask = targetMask;
  attack->targetLayer = targetLayer;
  attack->SetAutoRelease(true);
  attack->followType = followType;
  attack->followTarget = transform();

  engine::Transform* t = go->transform();
  t->SetRotation(transform()->rotation() * engine::Quaternion::AngleAxis(fraction * 360.f, engine::Vector3::up()));
  engine::Vector3 position = transform()->position();
  if (followType == Animate::Follow::none) {
    if (engine::Transform* point = NextSpawnPoint()) position = point->position();
  } else if (followType == Animate::Follow::searchTarget) {
    // The buffer holds one collider, so all attacks of a group land on the same target.
    if (engine::Collider* found = mSearchTargets[0]) position = found->transform()->position();
  }
  t->SetPosition(position);
  // Comes last because it can switch the trigger volumes on; by then the masks, the layer and the
  // position must be set.
  attack->TriggerImmediate();
}

}  // namespace Skarnoth
