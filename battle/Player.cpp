/*
 * Drives the hero from touch steering, frame ticks and hits through a state machine. Create
 * instantiates the object and Init gives it skills, stats and a first state, which Awake must have
 * registered before. Play, MoveInScreen and EndPlay only store steering input; the state callbacks
 * read it when they tick, and there walk, scan for a target and start or release charges. Skills
 * report back through callbacks that keep the reload and charge counters. Hits lower hp and may
 * request death, whose entry callback tears the hero down.
 */
#include "battle/Player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/CharacterFollower.h"
#include "battle/FollowCamera.h"
#include "battle/Layer.h"
#include "battle/SceneItem.h"
#include "battle/Skill.h"
#include "battle_ui/GuideTips.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/time/Time.h"
#include "engine/world/Animator.h"
#include "engine/world/Camera.h"
#include "engine/world/Renderer.h"
#include "frame/SampleSound2D.h"

using namespace engine;

namespace Skarnoth {

namespace {
using engine::Mathf::TruncateToInt;
}  // namespace

Player* Player::Create(const PlayerTemplate* playerTemplate, Transform* parent, bool reborn) {
  if (!playerTemplate) {
    Log::Error("Player.Create: no hero row");
    return nullptr;
  }
  Player* p = Entity::Create<Player>(playerTemplate->resPath, parent);
  return p ? p->Init(playerTemplate, reborn) : nullptr;
}

// Turns a skill type into an index of mSkills, or -1 outside 0 to 4. Callers test the sign before
// casting to size_t, where -1 would become a huge index.
int Player::SlotOf(SkillType type) {
  const int i = static_cast<int>(type);
  return i >= 0 && i < kSkillTypes ? i : -1;
}

const std::vector<Ref<Skill>>& Player::skills(SkillType type) const {
  static const std::vector<Ref<Skill>> none;
  const int i = SlotOf(type);
  return i < 0 ? none : mSkills[static_cast<size_t>(i)];
}

void Player::Awake() {
  Character::Awake();
  active = this;
  for (auto& list : mSkills) list.clear();
  // Each state takes its callbacks in the order enter, tick, leave. Idle waits for Play to set
  // mIsPlaying; it scans for no target, so entering it fires the main skills only under autoFire.
  mStates.Add(State::idle,
              [this](LiteFSMState*) {
                if (autoFire) Fire(SkillType::main);
                if (Animator* a = animator()) a->CrossFade("idle", 0.15f);
              },
              [this](LiteFSMState*) {
                if (mIsPlaying) RequestState(State::play);
              });
  mStates.Add(
      State::play,
      [this](LiteFSMState*) {
        if (Animator* a = animator()) a->CrossFade("move", 0.15f);
        StartCharge();
      },
      [this](LiteFSMState*) {
        if (mIsPlaying) {
          ScanTarget();
          StartMove(mPlayingDirection);
          SetSpeedScale(mPlayingForce);
          // Automatic release while still walking. Either the skill pose follows, and entering
          // play again starts the next charge, or the next charge starts here at once.
          if (autoChargeFire && mChargeCompleted) {
            TriggerCharge();
            if (!autoChargeFireSkipSkillState && minSkillDuration > 0.f) RequestState(State::skill);
            else StartCharge();
          }
        } else {
          // EndPlay only clears the flag, so the charge is let go here. The skill pose follows
          // only if at least one skill reports a release.
          const bool released = TriggerCharge();
          RequestState(released && minSkillDuration > 0.f ? State::skill : State::idle);
        }
      },
      [this](LiteFSMState*) {
        GuideTips::Hide(kChargeHintTag);
        if (Animator* a = animator()) a->SetFloat("SpeedScale", 1.f);
        SetAttackTarget(nullptr);
        StopMove();
      });
  mStates.Add(
      State::skill,
      [this](LiteFSMState*) {
        if (Animator* a = animator()) a->CrossFade("skill", 0.15f);
      },
      [this](LiteFSMState* st) {
        // Progress counts only once the crossfade is over; without an animator the state ends on
        // its first tick. Steering may cut the pose short once TickTime passes minSkillDuration.
        bool done = false;
        if (Animator* a = animator()) {
          done = !a->IsInTransition(0) && a->GetCurrentAnimatorStateInfo(0).normalizedTime > 0.999f;
        } else {
          done = true;
        }
        if (done) RequestState(mIsPlaying ? State::play : State::idle);
        else if (mIsPlaying && st->TickTime > minSkillDuration) RequestState(State::play);
      });
  mStates.Add(State::death, [this](LiteFSMState*) { EnterDeath(); });
  mStates.Add(State::win, [this](LiteFSMState*) { EnterWin(); });
  mStates.Add(State::reborn, [this](LiteFSMState*) { EnterReborn(); });
}

Player* Player::Init(const PlayerTemplate* playerTemplate, bool reborn) {
  mTemplate = playerTemplate;
  if (reborn) EnableInvincible(3.f);
  if (playerTemplate)
    for (const SkillTemplate* s : playerTemplate->commonSkillList) AddSkill(s);
  const std::string name = gameObject() ? gameObject()->name() : std::string("Player");
  if (playerTemplate)
    mAttributeSet = std::make_unique<AttributeSet>(name, playerTemplate->attributeSetList,
                                                   playerTemplate->attributeSetValues);
  else
    mAttributeSet = std::make_unique<AttributeSet>(name, std::vector<AttributeUnit>{});
  // A row that lacks one of the stats the hero reads gets its default below;
  // say so once here rather than on every read.
  for (AttributeType t : {AttributeType::hp, AttributeType::damage_reduction, AttributeType::speed,
                          AttributeType::view_radius, AttributeType::collect_radius}) {
    if (!(*mAttributeSet)[t])
      Log::Warning("hero '", name, "' has no ", EnumName(t), " stat; the default is used");
  }
  if (AttributeSlot* slot = (*mAttributeSet)[AttributeType::hp]) {
    mHpSlotHandle = slot->onValueChanged.Add(this, [this](float last, AttributeSlot& s) { OnHPMaxChanged(last, s); });
  }
  mHpDirty = true;
  SetHp(hpMax());
  mPlayerIndicator = PlayerIndicator::Create(this);
  RequestState(reborn ? State::reborn : State::idle);
  return this;
}

float Player::Stat(AttributeType type, float fallback) const { return StatOr(mAttributeSet.get(), type, fallback); }

// Before Init the hero has no stats at all; a row without hp gets 100.
int Player::hpMax() { return mAttributeSet ? StatIntOr(mAttributeSet.get(), AttributeType::hp, 100) : 0; }

// Only books the change; Update applies it. Changes add up: a maximum going from 100 to 120 to 130
// books 20 and then 10, so a hero at 60 hp is set to 90.
void Player::OnHPMaxChanged(float lastValue, AttributeSlot&) {
  mHpDirty = true;
  mHpChange += static_cast<float>(TruncateToInt(static_cast<float>(hpMax()) - lastValue));
}

void Player::RequestState(State s) {
  mStates.Request(s);
}

void Player::AddSkill(const SkillTemplate* skillTemplate) {
  if (!skillTemplate) return;
  const int slot = SlotOf(skillTemplate->type);
  if (slot < 0) {
    Log::Warning("hero skill '", skillTemplate->key, "' has no known type; skipped");
    return;
  }
  Skill* skill = Skill::Create(skillTemplate, transform(), Skill::Camp::player);
  if (!skill) return;
  mSkills[static_cast<size_t>(slot)].emplace_back(skill);
  // The callbacks hold a Ref instead of a bare this, so a skill reporting after the hero is gone
  // does nothing.
  Ref<Player> self(this);
  switch (skillTemplate->type) {
    case SkillType::auto_: skill->Fire(); break;
    case SkillType::charge:
      skill->RegistChargeEvent(
          [self] {
            if (Player* p = self.get()) p->OnChargeStart();
          },
          [self] {
            if (Player* p = self.get()) p->OnChargeComplete();
          });
      break;
    case SkillType::main:
      skill->RegistReloadingEvent(
          [self](float d) {
            if (Player* p = self.get()) p->OnReloadStart(d);
          },
          [self] {
            if (Player* p = self.get()) p->OnReloadEnd();
          });
      break;
    default: break;
  }
}

// Walks by index and reads the size on each round, so an action that adds a skill of the same type
// leaves no invalid iterator behind.
template <class F>
void Player::ForeachSkill(SkillType type, F&& action) {
  const int slot = SlotOf(type);
  if (slot < 0) return;
  auto& list = mSkills[static_cast<size_t>(slot)];
  for (size_t i = 0; i < list.size(); ++i) {
    // A skill whose object is gone is skipped.
    if (Skill* s = list[i].get()) action(s);
  }
}

void Player::Fire(SkillType type) {
  ForeachSkill(type, [](Skill* s) { s->Fire(); });
}
void Player::Stop(SkillType type) {
  ForeachSkill(type, [](Skill* s) { s->Stop(); });
}
void Player::TriggerSkillImmediate(SkillType type) {
  ForeachSkill(type, [](Skill* s) { s->TriggerImmediate(); });
}
// The counter is cleared before the skills start, because each start callback raises it by one.
void Player::StartCharge() {
  mChargeCounter = 0;
  mChargeCompleted = false;
  ForeachSkill(SkillType::charge, [](Skill* s) { s->StartCharge(); });
}
bool Player::TriggerCharge() {
  bool any = false;
  // The call stands left of the || so that each skill is triggered; the other way round, the first
  // success would skip the rest.
  ForeachSkill(SkillType::charge, [&any](Skill* s) { any = s->TriggerCharge() || any; });
  return any;
}
void Player::StopAll() {
  for (SkillType t : {SkillType::main, SkillType::against, SkillType::charge, SkillType::auto_, SkillType::reborn})
    Stop(t);
}

void Player::OnNotifyGetAttackTarget(Entity*) { Fire(SkillType::main); }
void Player::OnNotifyLostAttackTarget() {
  if (!autoFire) Stop(SkillType::main);
}

void Player::OnReloadStart(float duration) {
  ++mReloadingCounter;
  if (PlayerIndicator* i = mPlayerIndicator.get()) i->Reloading(duration);
}
void Player::OnReloadEnd() { --mReloadingCounter; }
void Player::OnChargeStart() { ++mChargeCounter; }
// Only the last running charge completes the set: with two skills the counter goes from 2 to 1
// without effect, then the second call sees before == 1. The hint shows while the stored count is
// at most 2, so three times starting from 0.
void Player::OnChargeComplete() {
  const int before = mChargeCounter;
  --mChargeCounter;
  if (before == 1) {
    const int shown = GameManager::guideChargeSkillTimes();
    if (shown <= 2) {
      GameManager::SetGuideChargeSkillTimes(shown + 1);
      GuideTips::Show(kChargeHintTag, GameManager::GetText(kChargeHintText));
    }
    mChargeCompleted = true;
  }
}

// Clears the steering of an earlier touch. Until MoveInScreen sets a direction, StartMove gets a
// zero vector and walks along the facing.
void Player::Play() {
  if (mIsPlaying) return;
  mPlayingDirection = Vector3::zero();
  mPlayingForce = 0.f;
  mIsPlaying = true;
}

// Turns the offset by the camera's yaw, so that up on the screen leads away from the camera. At a
// yaw of 90 degrees, offset (0, 1) becomes (1, 0, 0).
void Player::MoveInScreen(Vector2 offset, float force) {
  if (!mIsPlaying) return;
  float yaw = 0.f;
  if (Camera* cam = Camera::main()) yaw = cam->transform()->eulerAngles().y;
  mPlayingDirection = Quaternion::Euler(0.f, yaw, 0.f) * Vector3{offset.x, 0.f, offset.y};
  mPlayingForce = force;
}

void Player::EndPlay() { mIsPlaying = false; }

// The stat scales both ends of the range and force picks between them: stat 2, range (0.5, 1) and
// force 0.5 give Lerp(1, 2, 0.5) = 1.5. Roamer multiplies this by its speed field, so 3 becomes
// 4.5 units per second before the facing factor.
void Player::SetSpeedScale(float force) {
  const float s = Stat(AttributeType::speed, speed);
  speedScale = Mathf::Lerp(s * speedScaleRange.x, s * speedScaleRange.y, force);
  if (Animator* a = animator()) a->SetFloat("SpeedScale", speedScale);
}

// The flag is kept beside the Ref because a destroyed target turns the Ref null while aim and fire
// still have to be undone. Passing the held target again returns early, so calling this every tick
// does not fire the main skills anew.
void Player::SetAttackTarget(Entity* target) {
  if (target) {
    if (target == mAttackTarget.get()) return;
    mHasAttackTarget = true;
    mAttackTarget = target;
    LookAt(target);
    Fire(SkillType::main);
    return;
  }
  if (!mHasAttackTarget) return;
  mHasAttackTarget = false;
  mAttackTarget.Reset();
  LookAt(static_cast<Entity*>(nullptr));
  if (!autoFire) Stop(SkillType::main);
}

// Picks the nearest of at most kScanCapacity hits. Squared distances are enough, since only their
// order matters.
void Player::ScanTarget() {
  const Vector3 p = transform()->position();
  const float radius = Stat(AttributeType::view_radius, 10.f);
  const int n = Physics::OverlapSphere(p, radius, mScanColliders.data(), kScanCapacity, Layer::Mask_Enemy);
  Collider* nearest = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (int i = 0; i < n; ++i) {
    Collider* c = mScanColliders[static_cast<size_t>(i)];
    const float d = (c->transform()->position() - p).sqrMagnitude();
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  Entity* target = nearest ? nearest->GetComponent<Entity>() : nullptr;
  // A held target that the scan no longer sees is dropped, as is one whose
  // object has gone.
  if (!target && mHasAttackTarget) {
    SetAttackTarget(nullptr);
    return;
  }
  SetAttackTarget(target);
}

void Player::CollectSceneItem(float radius, int layerMask) {
  const int n = Physics::OverlapSphere(transform()->position(), radius, mCollectColliders.data(), kCollectCapacity,
                                       layerMask);
  for (int i = 0; i < n; ++i) {
    Collider* c = mCollectColliders[static_cast<size_t>(i)];
    // Overlap queries skip a disabled collider, so an item is sent off once and leaves room for
    // others in the next call.
    c->SetEnabled(false);
    if (SceneItem* item = c->GetComponentInParent<SceneItem>()) item->Collect(transform());
  }
}

void Player::EnableInvincible(float duration) {
  mInvincibleRemainingTimes = duration;
  mBodyRenderers.clear();
  if (GameObject* go = gameObject())
    for (Renderer* r : go->GetComponentsInChildren<Renderer>(false)) mBodyRenderers.emplace_back(r);
}

// Blinks by the parity of the sixths of a second left: 0.5 s gives 3 and hides the body, 0.4 s
// gives 2 and shows it. The clamp makes the last step give 0, which is even, so the renderers end
// up enabled.
void Player::UpdateInvincible(float dt) {
  if (!(mInvincibleRemainingTimes > 0.f)) return;
  mInvincibleRemainingTimes = std::max(0.f, mInvincibleRemainingTimes - dt);
  const int k = TruncateToInt(mInvincibleRemainingTimes * 6.f);
  for (const auto& r : mBodyRenderers)
    if (Renderer* renderer = r.get()) renderer->SetEnabled(k % 2 == 0);
}

// state() returns the requested state, so further hits are refused as soon as one has requested
// death, even before that state is entered. The stat is the share of damage let through: atk 15 at
// 0.5 gives 7.5, truncated to 7, and the default of 1 lets it all pass.
bool Player::OnNotifyBeAttack(Component*, int atk, Vector3, Vector3) {
  if (mInvincibleRemainingTimes > 0.f || state() == State::death) return false;
  TriggerSkillImmediate(SkillType::against);
  const float reduction = Stat(AttributeType::damage_reduction, 1.f);
  SetHp(hp() - TruncateToInt(reduction * static_cast<float>(atk)));
  if (hp() <= 0) RequestState(State::death);
  GameManager::Taptic(TapticImpactType::Heavy, 0.085f);
  return true;
}

// Fades animator layer 1 in or out only when the condition flips. The running tween is killed
// first, so that two tweens do not write the weight at once, and the new one starts from the
// weight reached so far.
void Player::UpdateUpperLayer() {
  const bool on = (state() == State::idle || state() == State::play) &&
                  (autoFire || mReloadingCounter > 0 || mAttackTarget.get() != nullptr);
  Animator* a = animator();
  if (on && a) a->SetBool("Reloading", mReloadingCounter > 0);
  if (on == mUpperLayerEnable) return;
  mUpperLayerEnable = on;
  if (mHasUpperLayerTween) mUpperLayerTween.Kill();
  mHasUpperLayerTween = false;
  if (!a) return;
  Ref<Animator> ra(a);
  mUpperLayerTween = Tween::To(
                         [ra] {
                           Animator* an = ra.get();
                           return an && an->layerCount() > 1 ? an->GetLayerWeight(1) : 0.f;
                         },
                         [ra](float w) {
                           if (Animator* an = ra.get(); an && an->layerCount() > 1) an->SetLayerWeight(1, w);
                         },
                         on ? 1.f : 0.f, 0.15f)
                         .SetTarget(a);
  mHasUpperLayerTween = true;
}

void Player::Update() {
  Character::Update();
  const float dt = Time::deltaTime();
  mStates.Update(dt);
  UpdateUpperLayer();
  if (mHpDirty) {
    SetHp(hp() + TruncateToInt(mHpChange));
    mHpDirty = false;
    mHpChange = 0.f;
  }
  if (state() != State::death) {
    const float now = Time::time();
    if (now - mLastCollectTime > kCollectInterval) {
      CollectSceneItem(Stat(AttributeType::collect_radius, 2.f), Layer::Mask_SceneItem | Layer::Mask_SceneItemMagnet);
      if (magnetic) CollectSceneItem(9999.f, Layer::Mask_SceneItemMagnet);
      mLastCollectTime = now;
    }
  }
  UpdateInvincible(dt);
}

void Player::Win() {
  RequestState(State::win);
  // A charge under way at the win would complete before the win state is
  // entered; the winner releases nothing more.
  Stop(SkillType::charge);
}

// The sinking waits 2 s and lasts 2 s, which matches the 4 s until the object is destroyed. The
// component is destroyed separately, without that delay, so the body stays visible while the
// hero's logic ends; OnDestroy then clears active.
void Player::EnterDeath() {
  if (PlayerIndicator* i = mPlayerIndicator.get()) i->Hide();
  mPlayerIndicator.Reset();
  if (Animator* a = animator()) a->CrossFade("dead", 0.15f);
  SampleSound2D::PlayEffect(kDeathSound);
  if (Collider* c = GetComponent<Collider>()) c->SetEnabled(false);
  StopAll();
  GameObject* go = gameObject();
  if (deathImmediateDestroy) {
    if (go) engine::Destroy(go);
    return;
  }
  if (go) {
    Tween::DOMoveY(transform(), -1.f, 2.f).SetDelay(2.f);
    engine::Destroy(go, 4.f);
  }
  engine::Destroy(this);
}

void Player::EnterWin() {
  StopAll();
  if (active == this) active = nullptr;
  if (Animator* a = animator()) a->CrossFade("idle", 0.15f);
}

// A pass-through state that requests idle at once. The revival's invincibility was already started
// in Init.
void Player::EnterReborn() {
  FollowCamera::DoShakeCamera(true);
  GameManager::Taptic(TapticImpactType::Heavy, 0.085f);
  TriggerSkillImmediate(SkillType::reborn);
  RequestState(State::idle);
}

// The hp handler captures this, so it is removed before the set is released. Comparing active
// first keeps a newer hero's entry intact.
void Player::OnDestroy() {
  Character::OnDestroy();
  if (mHasUpperLayerTween) mUpperLayerTween.Kill();
  if (mAttributeSet) {
    if (AttributeSlot* slot = (*mAttributeSet)[AttributeType::hp]) slot->onValueChanged.Remove(mHpSlotHandle);
    mAttributeSet->Release();
  }
  if (active == this) active = nullptr;
}

}  // namespace Skarnoth
