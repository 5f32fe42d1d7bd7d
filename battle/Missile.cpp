/*
 * Flies a projectile and turns what it touches into strikes. Start folds the stats and records the
 * launch heading; each Update then picks a heading and step for the mode, moves, sweeps the path
 * just covered and passes the contacts to Explode or HitTarget, which both end in Strike.
 * usableHitTimes is the shared signal for the end: the hit code lowers it and Update calls
 * EndFlight once it falls below 1 or the lifetime is over.
 */
#include "battle/Missile.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "battle/Emitter.h"
#include "battle/Entity.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/time/Time.h"
#include "frame/SampleSound2D.h"

namespace Skarnoth {

using engine::Vector3;

namespace {

// The entity on a struck collider's own object.
Entity* EntityOf(engine::Collider* c) { return c ? c->gameObject()->GetComponent<Entity>() : nullptr; }

}  // namespace

std::optional<std::string> Missile::DetectAttributes() {
  return CheckAttributeKeys({{attr_atk, AttributeType::atk},
                                       {attr_speed2, AttributeType::speed},
                                       {attr_usableHitTimes, AttributeType::atk_hit_times},
                                       {attr_atkForce, AttributeType::atk_force},
                                       {attr_strikeMultiple, AttributeType::atk_strike_multiple},
                                       {attr_strikeOdds, AttributeType::atk_strike_odds}});
}

float Missile::Stat(AttributeType type, const std::string& key, float base) const {
  return key.empty() ? base : StatOr(mAttributeSet.get(), type, base);
}

int Missile::StatInt(AttributeType type, const std::string& key, int base) const {
  return key.empty() ? base : StatIntOr(mAttributeSet.get(), type, base);
}

float Missile::atkStrikeMultiple() { return Stat(AttributeType::atk_strike_multiple, attr_strikeMultiple, strikeMultiple); }
float Missile::atkStrikeOdds() { return Stat(AttributeType::atk_strike_odds, attr_strikeOdds, strikeOdds); }

// Ramps linearly from speed to the folded top speed: from 1 to 30 over 2 seconds gives 15.5 after
// one second. Durations under 0.01 skip the ramp and with it a division by zero.
float Missile::currentSpeed() const {
  const float top = Stat(AttributeType::speed, attr_speed2, speed2);
  if (speedAccDuration < 0.01f) return top;
  return speed + (top - speed) * std::min(1.f, mTimeElapse / speedAccDuration);
}

void Missile::BuildAttributeSet() {
  std::vector<std::pair<std::string, float>> pairs;
  auto add = [&pairs](const std::string& key, float base) { pairs.emplace_back(key, base); };
  add(attr_atk, static_cast<float>(atk));
  add(attr_speed2, speed2);
  add(attr_atkForce, atkForce);
  add(attr_usableHitTimes, static_cast<float>(usableHitTimes));
  add(attr_strikeMultiple, strikeMultiple);
  add(attr_strikeOdds, strikeOdds);
  DropUnkeyedStats(pairs, gameObject()->name());
  if (mAttributeSet) mAttributeSet->Release();
  mAttributeSet = std::make_unique<AttributeSet>(gameObject()->name(), pairs);
}

void Missile::Start() {
  mSelfTrans = transform();
  // The heading must already be set by now, because acceleration mode measures from this value for
  // the whole flight.
  mInitialForward = mSelfTrans->forward();
  BuildAttributeSet();
  // Needs the set built just before. From here on the field is a countdown and no longer a
  // setting, so later changes of the stat do not refill it.
  usableHitTimes = StatInt(AttributeType::atk_hit_times, attr_usableHitTimes, usableHitTimes);
  mStarted = true;
}

void Missile::Update() {
  if (mEnded || !mStarted) return;
  const float dt = engine::Time::deltaTime();
  const float v = currentSpeed();
  const Vector3 origin = mSelfTrans->position();
  Vector3 d = mSelfTrans->forward();
  float s = dt * v;

  switch (mode) {
    case Mode::acceleration:
      if (dt > 0.f && !(acceleration == Vector3{})) {
        // The step is rebuilt from the launch heading each frame, so the pull grows with elapsed
        // time but does not compound. With speed 10, dt 0.1, 0.5 seconds elapsed and a sideways
        // acceleration of 20, both parts are 1: the missile moves 1.41 at 45 degrees.
        const Vector3 w = mInitialForward * s + acceleration * mTimeElapse * dt;
        s = w.magnitude();
        d = w.normalized();
        if (!(d == Vector3{})) mSelfTrans->SetForward(d);
      }
      break;
    case Mode::follow:
      if (Entity* target = followTarget.get()) {
        const float k = followCurve.Evaluate(mTimeElapse);
        if (k > 0.f) {
          const Vector3 at = target->transform()->position();
          // Height is ignored, so homing only adds a horizontal pull. With k = 1 and the target
          // square to the side, the heading turns 45 degrees in this frame.
          const Vector3 h{at.x - origin.x, 0.f, at.z - origin.z};
          const Vector3 turned = (d + h.normalized() * k).normalized();
          // Straight back at the target with full weight cancels out: keep
          // the heading rather than stall.
          if (!(turned == Vector3{})) {
            d = turned;
            mSelfTrans->SetForward(d);
          }
        }
      } else if (autoSearchFollowTarget) {
        // A target found here steers from the next frame on; this step keeps its heading.
        SearchFollowTarget();
      }
      break;
    default:
      break;
  }

  mSelfTrans->SetPosition(origin + d * s);

  // The hits are this call's own: a hit handler may run queries of its own
  // (a hero's retaliation, a death burst) that would overwrite a shared buffer.
  engine::RaycastHit hits[kBufferSize];
  // The sweep starts where the missile stood before the move, so a fast one cannot jump over a
  // thin target. At speed 30 and dt 0.02 with bodyLength 1 it reaches 1.6 units. searchMask
  // decides what the flight touches, targetMask whom blasts and target searches find.
  const int count = engine::Physics::SphereCastAll(origin, bodyRange, d, hits, kBufferSize, s + bodyLength, searchMask);
  if (count > 0 && damageRadius > 0.f) {
    Explode();
  } else {
    for (int i = 0; i < count && usableHitTimes > 0; ++i) HitTarget(hits[i]);
    if (Entity* last = mLastHitTarget.get()) {
      // Runs after all hits of the frame, so the search starts once and leaves out the last entity
      // struck.
      if (mode == Mode::follow && ejectionFollowTarget) Retarget(last);
      mLastHitTarget.Reset();
    }
  }

  if (usableHitTimes < 1 || mTimeElapse > lifeTime) {
    EndFlight();
    return;
  }
  mTimeElapse += dt;
}

void Missile::Explode() {
  const Vector3 at = mSelfTrans->position();
  PlayHitEffect(at);
  SampleSound2D::PlayEffectByInterval(hitSoundKey, kSoundInterval);
  // Spends the missile whatever hits were left, so Update ends the flight in this same frame.
  usableHitTimes = 0;
  // The blast is never smaller than the body's own reach: with bodyRange 0, bodyLength 1 and
  // damageRadius 0.5 the radius is 1.
  const float radius = std::max(bodyRange + bodyLength, damageRadius);
  engine::Collider* found[kBufferSize];
  const int n = engine::Physics::OverlapSphere(at, radius, found, kBufferSize, targetMask);
  // Held by reference: a strike may destroy a later victim.
  engine::Ref<Entity> victims[kBufferSize];
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (Entity* e = EntityOf(found[i])) victims[count++] = e;
  for (int i = 0; i < count; ++i)
    if (Entity* e = victims[i].get()) Strike(e, at);
}

void Missile::HitTarget(const engine::RaycastHit& hit) {
  if (!hit.collider) return;
  const uint64_t key = hit.collider->transform()->id().Packed();
  const float now = engine::Time::time();
  // The last hit time of this target, in a fixed table: a slot is found by
  // key, else a free one, else the one hit longest ago.
  HitRecord* record = nullptr;
  HitRecord* spare = nullptr;
  for (HitRecord& r : mHitTargetsTimes) {
    if (r.key == key) {
      record = &r;
      break;
    }
    // The first free slot sticks, since its key of 0 fails the test from then on. The loop still
    // runs on, because the target's own record may come later.
    if (!spare || (spare->key != 0 && (r.key == 0 || r.time < spare->time))) spare = &r;
  }
  const float last = record ? record->time : -99999.f;
  // A contact within the interval costs no hit and leaves the recorded time alone. With 0.1, a hit
  // at 1.00 blocks one at 1.05 and allows one at 1.15.
  if (!(now - last > hitInterval)) return;
  if (!record) {
    record = spare;
    record->key = key;
  }
  record->time = now;

  // For a contact at distance 0 the missile's position, already moved on by this frame's step,
  // stands in for the hit point.
  const Vector3 point = hit.distance > 0.f ? hit.point : mSelfTrans->position();
  PlayHitEffect(point);
  Entity* victim = EntityOf(hit.collider);
  mLastHitTarget = victim;
  if (!victim) {
    // Something without an Entity stops the missile: all remaining hits are spent, which also ends
    // the loop over this frame's other contacts.
    usableHitTimes = 0;
    return;
  }
  SampleSound2D::PlayEffectByInterval(hitSoundKey, kSoundInterval);
  Strike(victim, point);
  usableHitTimes -= 1;
}

void Missile::Strike(Entity* victim, Vector3 hitPoint) {
  victim->BeAttack(this, StatInt(AttributeType::atk, attr_atk, atk), hitPoint, mSelfTrans->forward(),
                   Stat(AttributeType::atk_force, attr_atkForce, atkForce));
}

void Missile::PlayHitEffect(Vector3 at) {
  if (hitEffect.empty()) return;
  if (engine::Transform* effect = GameManager::PlayEffect(hitEffect, nullptr, kHitEffectLife)) effect->SetPosition(at);
}

Vector3 Missile::SearchCentre() const {
  return mSelfTrans->position() + mSelfTrans->forward() * (scanFollowTargetRadius * scanFollowTargetOffset);
}

void Missile::SearchFollowTarget() {
  // Takes a single collider, not the nearest one. If it carries no Entity the target stays null
  // and Update searches again next frame.
  const int n = engine::Physics::OverlapSphere(SearchCentre(), scanFollowTargetRadius, sScanColliders, 1, targetMask);
  followTarget = n > 0 ? EntityOf(sScanColliders[0]) : nullptr;
}

// Picks the nearest entity by squared distance. If none but the excluded one is in range,
// followTarget becomes null and the missile flies on straight.
void Missile::Retarget(Entity* excluded) {
  const Vector3 here = mSelfTrans->position();
  const int n =
      engine::Physics::OverlapSphere(SearchCentre(), scanFollowTargetRadius, sScanColliders, kBufferSize, targetMask);
  Entity* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (int i = 0; i < n; ++i) {
    Entity* e = EntityOf(sScanColliders[i]);
    if (!e || e == excluded) continue;
    const float d = (e->transform()->position() - here).sqrMagnitude();
    if (d < bestDistance) {
      bestDistance = d;
      best = e;
    }
  }
  followTarget = best;
}

void Missile::EndFlight() {
  // The object may outlive this call by destroyNodeDelay, so the flag keeps Update from moving or
  // hitting again.
  mEnded = true;
  engine::Transform* node = delayDestroyNode.get();
  if (!node) {
    engine::Destroy(gameObject());
    return;
  }
  if (auto* ps = node->gameObject()->GetComponent<engine::ParticleSystem>()) ps->Stop(true, false);
  // When the part to leave behind is the missile's own object, only this component goes now and
  // the object follows after the delay.
  if (node == transform()) {
    SetEnabled(false);
    engine::Destroy(this);
    engine::Destroy(gameObject(), destroyNodeDelay);
    return;
  }
  // Detached first, because a child would be destroyed together with the missile's object.
  node->SetParent(nullptr, true);
  engine::Destroy(node->gameObject(), destroyNodeDelay);
  engine::Destroy(gameObject());
}

void Missile::OnDestroy() {
  if (mAttributeSet) mAttributeSet->Release();
}

}  // namespace Skarnoth
