/*
 * Paces a launcher's volleys and spawns their missiles. Awake folds the stats and wires the
 * states; Update measures the distance travelled and then ticks the machine, whose fire state
 * calls TriggerFire while autoFire is set. TriggerFire lays out each missile through MuzzleIndex
 * and MuzzlePose, hands it to Launch and requests cooling or reloading, which closes the cycle.
 * mShootTimes and mClipTimes link the two sides: volleys raise them and entering the reload clears
 * them.
 */
#include "battle/MissileEmitter.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "battle/Entity.h"
#include "battle/Missile.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/world/ParticleSystem.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

namespace Skarnoth {

using engine::Vector3;

namespace {

// The particle system of an effect object: on its root, else below it.
engine::ParticleSystem* ParticlesOf(engine::GameObject* go) {
  if (!go) return nullptr;
  if (auto* ps = go->GetComponent<engine::ParticleSystem>()) return ps;
  return go->GetComponentInChildren<engine::ParticleSystem>(true);
}

// An effect under `parent`, made once and kept while it lives.
engine::GameObject* EffectUnder(engine::Ref<engine::GameObject>& kept, const std::string& name,
                                engine::Transform* parent) {
  if (kept.get() || name.empty()) return kept.get();
  engine::Transform* t = GameManager::PlayEffect(name, parent);
  kept = t ? t->gameObject() : nullptr;
  return kept.get();
}

}  // namespace

void MissileEmitter::Awake() {
  std::vector<std::pair<std::string, float>> pairs;
  auto add = [&pairs](const std::string& key, float base) { pairs.emplace_back(key, base); };
  add(attr_fireCooling, fireCooling);
  add(attr_clipSize, static_cast<float>(clipSize));
  add(attr_fireReloading, fireReloading);
  add(attr_countPerFire, static_cast<float>(countPerFire));
  // The base depends on the shape at this moment, so with a range key set the shape has to be
  // chosen before Awake.
  add(attr_shapeRange, shapeRangeBase());
  add(attr_shapeMuzzleCount, static_cast<float>(shapeMuzzleCount));
  add(attr_triggerDuration, triggerDuration);
  BuildAttributeSet(std::move(pairs));

  mStates.Add(
      State::reloading,
      [this](LiteFSMState*) {
        // Clearing the missile count restarts the yoyo and loop patterns at muzzle 0 after each
        // reload.
        mShootTimes = 0;
        mClipTimes = 0;
        StartReloading(reloadTime());
      },
      [this](LiteFSMState* s) {
        // The time is read again on each tick, so a changed stat affects a reload already running.
        // Cooling follows the reload: 1 second of each means more than 2 seconds until the next
        // volley.
        if (s->TickTime > reloadTime()) mStates.Request(State::cooling);
      },
      [this](LiteFSMState*) { EndReloading(); });
  mStates.Add(State::cooling, nullptr, [this](LiteFSMState* s) {
    if (s->TickTime > cooling()) mStates.Request(firePrepare > 0.f ? State::prepare : State::fire);
  });
  mStates.Add(
      State::prepare, [this](LiteFSMState*) { EnterPrepare(); },
      [this](LiteFSMState* s) {
        if (s->TickTime > firePrepare) mStates.Request(State::fire);
      });
  // The state has no timeout. It is left when a volley requests the next state, so a stopped
  // launcher, or one held back by the distance gate, stays here and tries again each update.
  mStates.Add(State::fire, nullptr, [this](LiteFSMState*) {
    if (autoFire) TriggerFire();
  });
  // Starting in cooling makes the first volley wait a full cooling time.
  mStates.Request(State::cooling);
}

void MissileEmitter::Update() {
  if (fireDistanceInterval > 0.f) {
    const Vector3 here = transform()->position();
    // Sums the path travelled, not the straight distance from the last volley, and does so in
    // every state. It runs before the machine so that this frame's movement counts for the gate.
    // mLastFirePosition holds the position at the previous update.
    mMovementDistance += Vector3::Distance(here, mLastFirePosition);
    mLastFirePosition = here;
  }
  mStates.Update(engine::Time::deltaTime());
}

void MissileEmitter::Fire() {
  autoFire = true;
  // Drops a pending delayed Stop, which would otherwise cut this new firing short.
  CancelInvoke("Stop");
}

void MissileEmitter::Stop() { autoFire = false; }

void MissileEmitter::TriggerImmediate() {
  if (triggerType == TriggerType::attackOnce) {
    // A single attack is not queued: outside the fire state the call does nothing.
    if (state() == State::fire) TriggerFire();
    return;
  }
  Fire(triggerDurationStat());
}

void MissileEmitter::SetFollowTarget(Entity* target) { followTarget = target; }

std::optional<std::string> MissileEmitter::DetectAttributes() {
  return CheckAttributeKeys({{attr_minChargeTimes, AttributeType::atk_charge},
                              {attr_fireCooling, AttributeType::atk_interval},
                              {attr_clipSize, AttributeType::atk_clip_size},
                              {attr_fireReloading, AttributeType::atk_reloading},
                              {attr_countPerFire, AttributeType::atk_count_per_fire},
                              {attr_shapeRange, AttributeType::atk_range_size},
                              {attr_shapeMuzzleCount, AttributeType::atk_range_muzzle},
                              {attr_triggerDuration, AttributeType::atk_trigger_duration}});
}

MissileEmitter::State MissileEmitter::state() const { return mStates.active().value_or(State::none); }

void MissileEmitter::SetState(State s) { mStates.Request(s); }  // "none" names no state of the machine

float MissileEmitter::StatOf(AttributeType type, const std::string& key, float base) const {
  return key.empty() ? base : Stat(type, base);
}

// The unit differs by shape: degrees of arc for the circle, width for the flat row, and for the
// cone the largest sideways offset per unit forward.
float MissileEmitter::shapeRangeBase() const {
  switch (shape) {
    case Shape::cone: return shapeConeRange;
    case Shape::circle: return shapeCircleAngle;
    default: return shapeFlatWidth;
  }
}

float MissileEmitter::cooling() const { return StatOf(AttributeType::atk_interval, attr_fireCooling, fireCooling); }
float MissileEmitter::reloadTime() const {
  return StatOf(AttributeType::atk_reloading, attr_fireReloading, fireReloading);
}
int MissileEmitter::clipStat() const {
  return attr_clipSize.empty() ? clipSize : StatInt(AttributeType::atk_clip_size, clipSize);
}
int MissileEmitter::countStat() const {
  return attr_countPerFire.empty() ? countPerFire : StatInt(AttributeType::atk_count_per_fire, countPerFire);
}
float MissileEmitter::rangeStat() const {
  return StatOf(AttributeType::atk_range_size, attr_shapeRange, shapeRangeBase());
}
int MissileEmitter::muzzleStat() const {
  return attr_shapeMuzzleCount.empty() ? shapeMuzzleCount
                                       : StatInt(AttributeType::atk_range_muzzle, shapeMuzzleCount);
}
float MissileEmitter::triggerDurationStat() const {
  return StatOf(AttributeType::atk_trigger_duration, attr_triggerDuration, triggerDuration);
}

void MissileEmitter::EnterPrepare() {
  engine::GameObject* effect = EffectUnder(mPrepareEffect, firePrepareEffect, transform());
  if (engine::ParticleSystem* ps = ParticlesOf(effect)) ps->Play();
}

int MissileEmitter::MuzzleIndex(Loop loop, int k, int n) {
  // At least two muzzles, since n - 1 is a divisor below.
  if (n < 2) n = 2;
  if (k < 0) k = 0;
  // Odd passes run backwards and the end muzzles are not repeated: with n = 4, k from 0 to 6 gives
  // 0, 1, 2, 3, 2, 1, 0.
  if (loop == Loop::yoyo) {
    const int q = k / (n - 1);
    const int r = k % (n - 1);
    return (q % 2 == 1) ? (n - 1) - r : r;
  }
  if (loop == Loop::loop) return k % n;
  return engine::Platform::Random().Range(0, n);
}

void MissileEmitter::MuzzlePose(Shape shape, float range, float circleRadius, int m, int n, Vector3& position,
                                Vector3& direction) {
  if (n < 2) n = 2;
  position = Vector3{};
  direction = Vector3{0.f, 0.f, 1.f};
  // Spreads the muzzles evenly and symmetrically around 0: a range of 60 with 3 muzzles gives -30,
  // 0 and 30.
  const float along = range * static_cast<float>(m) / static_cast<float>(n - 1) - range / 2.f;
  switch (shape) {
    case Shape::circle: {
      // Adding 90 degrees turns the middle of the arc to local +z, so those three muzzles point at
      // 60, 90 and 120 degrees. With a range of 360 the first and last muzzle point the same way.
      const float a = (along + 90.f) * 0.017453292f;
      direction = Vector3{std::cos(a), 0.f, std::sin(a)};
      position = direction * circleRadius;
      break;
    }
    // Ignores the muzzle number and draws a direction at random. An offset rho of 1 leans 45
    // degrees off forward; the vector is longer than 1 unless rho is 0.
    case Shape::cone: {
      engine::RandomSource& random = engine::Platform::Random();
      const float phi = random.Range(0.f, 6.2831855f);
      const float rho = random.Range(0.f, range);
      direction = Vector3{rho * std::cos(phi), rho * std::sin(phi), 1.f};
      break;
    }
    default:
      position = Vector3{along, 0.f, 0.f};
      break;
  }
}

void MissileEmitter::TriggerFire() {
  // Returns without requesting a state, so the volley is delayed and not lost.
  if (mMovementDistance < fireDistanceInterval) return;
  const int n = std::max(muzzleStat(), 2);
  shapeMuzzleCount = n;
  const float range = rangeStat();
  const int c = countStat();
  countPerFire = c;

  for (int i = 0; i < c; ++i) {
    // The count runs on across volleys: with yoyo, 4 muzzles and 3 missiles per volley, the first
    // volley uses 0, 1, 2 and the second 3, 2, 1.
    const int m = MuzzleIndex(loop, mShootTimes, n);
    Vector3 p, d;
    MuzzlePose(shape, range, shapeCircleRadius, m, n, p, d);
    // Shifts each missile forward or back along its own direction, so a volley does not leave in
    // one clean line.
    if (fireStepFactor > 0.01f) p += d * engine::Platform::Random().Range(-fireStepFactor, fireStepFactor);
    if (!missileRes.empty()) Launch(p, d);
    ++mShootTimes;
  }

  if (engine::ParticleSystem* ps = ParticlesOf(EffectUnder(mFireEffect, fireEffect, transform()))) ps->Play();
  SampleSound2D::PlayEffectByInterval(fireSoundKey, kSoundInterval);
  if (engine::ParticleSystem* ps = ParticlesOf(mPrepareEffect.get())) ps->Stop(true, false);
  mMovementDistance = 0.f;

  clipSize = clipStat();
  const float reload = reloadTime();
  bool reloading = false;
  // With a clip of 3, the first two volleys lead to cooling and the third to reloading. A clip
  // below 1 or a reload time of 0 turns reloading off, and the muzzle count then keeps running.
  if (reload > 0.f && clipSize >= 1) {
    ++mClipTimes;
    reloading = mClipTimes >= clipSize;
  }
  mStates.Request(reloading ? State::reloading : State::cooling);
}

void MissileEmitter::Launch(Vector3 localPosition, Vector3 localDirection) {
  // Created without a parent, so missiles in flight do not move with the launcher.
  engine::GameObject* go = VoskUtils::Instantiate(missileRes, nullptr);
  if (!go) {
    engine::Log::Error("missile launcher '", gameObject()->name(), "': no missile template '", missileRes, "'");
    return;
  }
  engine::Transform* t = go->transform();
  t->SetPosition(transform()->TransformPoint(localPosition));
  const Vector3 forward = transform()->TransformVector(localDirection);
  // A zero vector gives no heading, so the template's own is kept. It must be set here, before
  // Missile::Start records it as the launch heading.
  if (forward.sqrMagnitude() > 0.f) t->SetForward(forward);
  Missile* missile = go->GetComponent<Missile>();
  if (!missile) {
    // Nothing would ever end such an object.
    engine::Log::Error("missile template '", missileRes, "' carries no Missile");
    engine::Destroy(go);
    return;
  }
  // Replaces the target and masks set in the template, even when this launcher has no target.
  missile->followTarget = followTarget.get();
  missile->targetMask = targetMask;
  missile->searchMask = searchMask;
}

}  // namespace Skarnoth
