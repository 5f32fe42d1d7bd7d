/*
 * Runs the beam as a small state machine: idle, an optional charge, then shooting. Fire and Stop
 * only change the state, and SwitchState turns the effects, sounds and line fades on or off.
 * Update does the continuing work: it casts the beam, moves the hit effects to the touched points,
 * counts down to the next damage tick and redraws the lines. One countdown serves both the charge
 * and the ticks, so each state sets it on entry.
 */
#include "battle/Laser.h"

#include "battle/Entity.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/world/Animator.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "frame/SampleSound2D.h"

namespace Skarnoth {

namespace {

// The particle systems of an effect, collected once when the effect is made
// so that showing it every frame searches nothing.
std::vector<engine::Ref<engine::ParticleSystem>> SystemsOf(engine::Transform* t) {
  std::vector<engine::Ref<engine::ParticleSystem>> out;
  if (t)
    for (engine::ParticleSystem* ps : t->gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true))
      out.emplace_back(ps);
  return out;
}

void PlayParticles(const std::vector<engine::Ref<engine::ParticleSystem>>& systems) {
  for (const auto& ref : systems) {
    engine::ParticleSystem* ps = ref.get();
    // Systems already playing are left alone, because this is called every frame while the beam
    // touches something and must not restart them.
    if (!ps || ps->isPlaying()) continue;
    ps->Play(false);
  }
}

void StopParticles(const std::vector<engine::Ref<engine::ParticleSystem>>& systems) {
  for (const auto& ref : systems)
    if (engine::ParticleSystem* ps = ref.get()) ps->Stop(false);
}

}  // namespace

void Laser::Awake() {
  BuildAttributeSet({{attr_atk, static_cast<float>(atk)},
                     {attr_attackInterval, attackInterval},
                     {attr_triggerDuration, triggerDuration},
                     {attr_strikeMultiple, strikeMultiple},
                     {attr_strikeOdds, strikeOdds}});
  mMainLineRenderers.clear();
  for (engine::LineRenderer* line : gameObject()->GetComponentsInChildren<engine::LineRenderer>(true)) {
    // The lines start transparent because Update places them in every state, idle included; only
    // their alpha hides the beam. They use world space and two points to match the start and end
    // that Update writes.
    line->startColor = engine::Color(1.f, 1.f, 1.f, 0.f);
    line->endColor = engine::Color(1.f, 1.f, 1.f, 0.f);
    line->useWorldSpace = true;
    line->SetPositionCount(2);
    mMainLineRenderers.emplace_back(line);
  }
  mHitEffectBuffer.clear();
  mHitEffectPlaying.clear();
  mHitEffectSystems.clear();
  mMainEffect = GetComponent<engine::ParticleSystem>();
  if (engine::ParticleSystem* ps = mMainEffect.get()) ps->Stop(true);
  mMainAnimator = GetComponent<engine::Animator>();
  mEnd = transform()->TransformPoint({0.f, 0.f, sAttackRange});
}

void Laser::Fire() {
  // A beam that is already charging or shooting is not restarted. Cancelling the pending "Stop"
  // call keeps an earlier timed shot from ending this one.
  if (mState == State::idle) SwitchState(attackPrepare > 0.f ? State::prepare : State::shooting);
  CancelInvoke("Stop");
}

void Laser::Fire(float duration) { Emitter::Fire(duration); }

void Laser::Stop() { SwitchState(State::idle); }

void Laser::TriggerImmediate() { Fire(Stat(AttributeType::atk_trigger_duration, triggerDuration)); }

// Returns the first message found, checking the charge key before the required ones.
std::optional<std::string> Laser::DetectAttributes() {
  // The charge key is optional: weapons without one are never charged.
  if (!attr_minChargeTimes.empty())
    if (auto message = CheckAttributeKeys({{attr_minChargeTimes, AttributeType::atk_charge}})) return message;
  return CheckAttributeKeys({{attr_atk, AttributeType::atk},
                              {attr_attackInterval, AttributeType::atk_interval},
                              {attr_triggerDuration, AttributeType::atk_trigger_duration},
                              {attr_strikeMultiple, AttributeType::atk_strike_multiple},
                              {attr_strikeOdds, AttributeType::atk_strike_odds}});
}

float Laser::atkStrikeMultiple() { return Stat(AttributeType::atk_strike_multiple, strikeMultiple); }
float Laser::atkStrikeOdds() { return Stat(AttributeType::atk_strike_odds, strikeOdds); }

int Laser::playingHitEffects() const {
  int n = 0;
  // The flag alone is not enough: an effect object may have been destroyed or never made, and then
  // it does not count.
  for (size_t i = 0; i < mHitEffectBuffer.size(); ++i) n += mHitEffectPlaying[i] && mHitEffectBuffer[i] ? 1 : 0;
  return n;
}

engine::GameObject* Laser::prepareEffectObject() const {
  engine::Transform* t = mPrepareEffect.get();
  return t ? t->gameObject() : nullptr;
}

void Laser::SwitchState(State state) {
  // Entering the current state again does nothing, so a repeated Stop does not replay the stop
  // animation or restart the fades.
  if (state == mState) return;
  mState = state;
  switch (state) {
    case State::shooting:
      // Damage waits for this first interval. With the default values a shot charges for 1 second
      // and then burns for 1 more before it first hurts.
      mCountDown = firstAttackInterval;
      PrepareEffectOff();
      FireEffect(true);
      break;
    case State::prepare:
      mCountDown = attackPrepare;
      PrepareEffectOn();
      break;
    case State::idle:
      PrepareEffectOff();
      FireEffect(false);
      break;
  }
}

void Laser::PrepareEffectOn() {
  // Made on the first charge and kept; later charges move the same effect back to the muzzle and
  // play it again.
  if (!mPrepareEffect && !prepareEffect.empty()) {
    mPrepareEffect = GameManager::PlayEffect(prepareEffect);
    mPrepareSystems = SystemsOf(mPrepareEffect.get());
  }
  engine::Transform* t = mPrepareEffect.get();
  if (!t) return;
  {
    t->SetPosition(transform()->position());
    t->SetRotation(transform()->rotation());
  }
  PlayParticles(mPrepareSystems);
}

void Laser::PrepareEffectOff() {
  if (mPrepareEffect.get()) StopParticles(mPrepareSystems);
}

void Laser::FireEffect(bool on) {
  if (engine::Animator* a = mMainAnimator.get()) a->Play(on ? "play" : "stop");
  if (engine::ParticleSystem* ps = mMainEffect.get()) {
    if (on) ps->Play(true);
    else ps->Stop(true);
  }
  if (on) SampleSound2D::PlayEffect(fireSoundKey);
  else StopHitEffects(0);
  const float alpha = on ? 1.f : 0.f;
  for (auto& ref : mMainLineRenderers) {
    engine::LineRenderer* line = ref.get();
    if (!line) continue;
    // Both fades below carry the line as their target, so this one call ends the pair from the
    // previous switch before the opposite fade starts.
    engine::Tween::Kill(line);
    engine::Ref<engine::LineRenderer> target(line);
    const engine::Color to(1.f, 1.f, 1.f, alpha);
    // The callbacks hold a Ref instead of the raw pointer, so a renderer destroyed during the fade
    // is skipped.
    engine::Tween::To([target]() { return target ? target->startColor : engine::Color(); },
                      [target](engine::Color c) {
                        if (engine::LineRenderer* l = target.get()) l->startColor = c;
                      },
                      to, kFadeSeconds)
        .SetTarget(line);
    engine::Tween::To([target]() { return target ? target->endColor : engine::Color(); },
                      [target](engine::Color c) {
                        if (engine::LineRenderer* l = target.get()) l->endColor = c;
                      },
                      to, kFadeSeconds)
        .SetTarget(line);
  }
}

void Laser::ShowHitEffect(size_t index, engine::Vector3 point) {
  if (index >= mHitEffectBuffer.size()) {
    if (hitEffect.empty()) return;
    // Made once per index; an effect that cannot be made stays a gap.
    while (mHitEffectBuffer.size() <= index) {
      engine::Transform* made = GameManager::PlayEffect(hitEffect);
      // The three vectors grow together and share one index. A failed effect is stored as null,
      // which keeps the indices aligned and avoids trying to make it again every frame.
      mHitEffectBuffer.emplace_back(made);
      mHitEffectSystems.push_back(SystemsOf(made));
      mHitEffectPlaying.push_back(false);
    }
  }
  engine::Transform* t = mHitEffectBuffer[index].get();
  if (!t) return;
  t->SetPosition(point);
  PlayParticles(mHitEffectSystems[index]);
  mHitEffectPlaying[index] = true;
}

void Laser::StopHitEffects(size_t from) {
  for (size_t i = from; i < mHitEffectBuffer.size(); ++i) {
    // The flag limits the stop to effects that were showing, so calling this every frame costs
    // little.
    if (!mHitEffectPlaying[i]) continue;
    mHitEffectPlaying[i] = false;
    if (mHitEffectBuffer[i].get()) StopParticles(mHitEffectSystems[i]);
  }
}

void Laser::Update() {
  const engine::Vector3 start = transform()->position();
  engine::Vector3 end = transform()->TransformPoint({0.f, 0.f, sAttackRange});
  if (mState == State::shooting) {
    const engine::Vector3 direction = (end - start).normalized();
    int n = 0;
    if (attackAcross) {
      // The beam passes through, so every hit gets its own effect and the drawn end stays at full
      // range. In the other branch the first hit shortens the beam.
      n = engine::Physics::RaycastAll(start, direction, mRaycastHits.data(), kMaxHits, sAttackRange, searchMask);
      for (int i = 0; i < n; ++i) ShowHitEffect(static_cast<size_t>(i), mRaycastHits[i].point);
    } else if (engine::Physics::Raycast(start, direction, mRaycastHits[0], sAttackRange, searchMask)) {
      n = 1;
      end = mRaycastHits[0].point;
      ShowHitEffect(0, end);
    }
    // One more effect marks the beam's end. With 3 hits, effects 0 to 2 sit on the hits, 3 sits on
    // the end, and any from 4 up are stopped.
    ShowHitEffect(static_cast<size_t>(n), end);
    StopHitEffects(static_cast<size_t>(n) + 1);

    mCountDown -= engine::Time::deltaTime();
    if (mCountDown <= 0.f) {
      if (n > 0) {
        // The cast to int drops the fraction, so an attack of 7.9 deals 7.
        const int damage = static_cast<int>(Stat(AttributeType::atk, static_cast<float>(atk)));
        const engine::Vector3 forward = transform()->forward();
        for (int i = 0; i < n; ++i) {
          engine::Collider* c = mRaycastHits[i].collider;
          if (!c) continue;
          if (Entity* entity = c->gameObject()->GetComponent<Entity>())
            entity->BeAttack(this, damage, mRaycastHits[i].point, forward, 0.f);
        }
        // Played once per tick, however many colliders were hit.
        SampleSound2D::PlayEffectByInterval(hitSoundKey, kSoundInterval);
      }
      // The interval restarts even when nothing was hit, and time overshot is dropped. A 0.25
      // second frame with a 0.1 second interval therefore deals one tick, not two.
      mCountDown = Stat(AttributeType::atk_interval, attackInterval);
    }
  } else if (mState == State::prepare) {
    mCountDown -= engine::Time::deltaTime();
    // The shooting branch has already been passed this frame, so the first cast comes with the
    // next Update.
    if (mCountDown <= 0.f) SwitchState(State::shooting);
  }
  if (engine::Transform* t = mPrepareEffect.get())
    {
    t->SetPosition(transform()->position());
    t->SetRotation(transform()->rotation());
  }
  mEnd = end;
  // The lines are moved in idle too, so a beam that is fading out stays attached to the moving
  // object.
  for (auto& ref : mMainLineRenderers) {
    if (engine::LineRenderer* line = ref.get()) {
      line->SetPosition(0, start);
      line->SetPosition(1, end);
    }
  }
}

void Laser::OnDestroy() {
  Emitter::OnDestroy();
  for (auto& ref : mMainLineRenderers)
    if (engine::LineRenderer* line = ref.get()) engine::Tween::Kill(line);
  // The charge and hit effects were made without this object as parent, so they are destroyed here
  // by hand.
  if (engine::Transform* t = mPrepareEffect.get()) engine::Destroy(t->gameObject());
  for (auto& ref : mHitEffectBuffer)
    if (engine::Transform* t = ref.get()) engine::Destroy(t->gameObject());
  mHitEffectBuffer.clear();
  mHitEffectPlaying.clear();
}

}  // namespace Skarnoth
