/*
 * Drives an enemy through a state machine: prepare builds its skills, action walks until the hero
 * is in view, pursue closes in, attack strikes, sprint dashes and death ends it. Awake sets up
 * stats, hit points and states, then requests prepare. Each Update moves the body first and ticks
 * the machine second, and movement() picks the velocity from the current state. Attacks take turns
 * through mActionIndex; mCurrentAction carries the chosen one from EnterAttack to OnTriggerAttack
 * and UpdateSprint. Hits come in through OnNotifyBeAttack, which requests death at 0 hit points.
 */
#include "battle/Enemy.h"

#include <cmath>

#include "battle/Player.h"
#include "battle/Skill.h"
#include "data/Attribute.h"
#include "data/GameManagerTexts.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/world/Animator.h"
#include "engine/world/Renderer.h"
#include "frame/ResourcesManager.h"
#include "frame/SampleSound2D.h"

using namespace engine;

namespace Skarnoth {

void Enemy::RegisterMethods(MethodBuilder<Enemy>& b) {
  b.Add("OnTriggerAttack", &Enemy::OnTriggerAttack);
  b.Add("OnTriggerPlaySoundEffect", &Enemy::OnTriggerPlaySoundEffect);
}

Skill* Enemy::SkillSetting::Create(Transform* enemyTransform) {
  Transform* mount = mountPoint.get();
  if (!mount) {
    // The fallback is written back to the setting, so later skills made from it mount on the enemy
    // as well.
    mount = enemyTransform;
    mountPoint = enemyTransform;
  }
  // The caller stores this null as an empty Ref, which the loops over skills skip.
  if (!skillRes) return nullptr;
  return Skill::Create(skillRes, mount, Skill::Camp::enemy);
}

Enemy::ActionGroup::ActionGroup(ActionNode& node, Transform* enemyTransform)
    : state(node.state),
      watting(node.watting),
      sprintSpeed(node.sprintSpeed),
      sprintDuration(node.sprintDuration),
      lookAtPlayer(node.lookAtPlayer) {
  for (SkillSetting& s : node.skills) skills.emplace_back(s.Create(enemyTransform));
}

void Enemy::Awake() {
  Character::Awake();
  const std::string name = gameObject() ? gameObject()->name() : std::string("Enemy");
  // A key without a row is skipped by the set (with a log line); the stat
  // then reads its base value here.
  mAttributeSet = std::make_unique<AttributeSet>(
      name, std::vector<std::pair<std::string, float>>{{attr_maxHp, static_cast<float>(maxHp)},
                                                       {attr_atk, static_cast<float>(atk)}});
  if (!(*mAttributeSet)[AttributeType::hp])
    Log::Warning("enemy '", name, "': no hp row '", attr_maxHp, "'; its base ", maxHp, " is used");
  if (!(*mAttributeSet)[AttributeType::atk])
    Log::Warning("enemy '", name, "': no atk row '", attr_atk, "'; its base ", atk, " is used");
  transform()->SetLocalScale(Vector3::one() * 0.01f);
  Tween::DOScale(transform(), 1.f, 0.3f).SetEase(Ease::InOutSine).SetTarget(gameObject());
  // Needs the attribute set, which hpMax reads, and comes after Character::Awake, so a life bar
  // made there gets the full value through onHPChanged.
  SetHp(hpMax());
  // The field now holds the folded value instead of the base; OnTriggerAttack deals this number.
  if (AttributeSlot* s = (*mAttributeSet)[AttributeType::atk]) atk = s->valueInt();

  mStates.Add(State::prepare, [this](LiteFSMState*) { EnterPrepare(); },
              [this](LiteFSMState*) { RequestState(State::action); });
  mStates.Add(State::action, nullptr, [this](LiteFSMState* st) { UpdateAction(st); });
  mStates.Add(State::pursue, [this](LiteFSMState*) { LookAt(Player::active); },
              [this](LiteFSMState* st) { UpdatePursue(st); });
  mStates.Add(State::attack, [this](LiteFSMState*) { EnterAttack(); }, [this](LiteFSMState*) { UpdateAttack(); });
  // Death has no update step, so nothing in the machine leads out of it.
  mStates.Add(State::death, [this](LiteFSMState*) { EnterDeath(); });
  mStates.Add(
      State::sprint,
      [this](LiteFSMState*) {
        if (Animator* a = animator()) a->SetBool("Sprinting", true);
        mSprintSpeed = speed;
      },
      [this](LiteFSMState* st) { UpdateSprint(st); },
      [this](LiteFSMState*) {
        if (Animator* a = animator()) a->SetBool("Sprinting", false);
      });
  RequestState(State::prepare);
}

int Enemy::hpMax() { return StatIntOr(mAttributeSet.get(), AttributeType::hp, maxHp); }

void Enemy::RequestState(State s) {
  mStates.Request(s);
}

// Sprinting goes straight ahead whatever the look target, and an attack stands still. Otherwise
// the enemy heads for its look point at a speed that doesn't depend on the distance: with the
// point at (3, 0, 4) from it and speed 5, the result is (3, 0, 4); at twice that distance it is
// the same.
Vector3 Enemy::movement() {
  Transform* self = selfTransform();
  if (!self) return Vector3::zero();
  if (state() == State::sprint) return self->forward() * mSprintSpeed;
  if (state() == State::attack) return Vector3::zero();
  Vector3 to;
  if (lookType == LookType::position) {
    to = lookPosition;
  } else if (Entity* t = lookTarget.get()) {
    to = t->transform()->position();
  } else {
    return Vector3::zero();
  }
  return (to - self->position()).normalized() * speed;
}

float Enemy::GetDistance2Player() {
  Player* p = Player::active;
  // Infinity fails every "closer than" test, so callers need no check of their own for a missing
  // hero.
  if (!p) return std::numeric_limits<float>::infinity();
  return (p->transform()->position() - transform()->position()).magnitude();
}

void Enemy::EnterPrepare() {
  if (actionMode == ActionMode::follow) {
    LookAt(Player::active);
  } else {
    Transform* self = transform();
    // So far ahead that the direction hardly changes while the enemy walks: it keeps to a straight
    // line.
    LookAt(self->position() + self->forward() * 99999.f);
  }
  Transform* self = transform();
  if (!autoSkills.empty()) {
    mAutoSkills.clear();
    for (SkillSetting& s : autoSkills) mAutoSkills.emplace_back(s.Create(self));
  }
  if (!deathSkills.empty()) {
    mDeathSkills.clear();
    for (SkillSetting& s : deathSkills) mDeathSkills.emplace_back(s.Create(self));
  }
  if (enableAttackActions && !attackActions.empty()) {
    // EnterAttack keeps a pointer into this list, so it must not be rebuilt or grown while an
    // attack or sprint is using it.
    mActions.clear();
    mActions.reserve(attackActions.size());
    for (ActionNode& n : attackActions) mActions.emplace_back(n, self);
    mActionsBuilt = true;
  }
}

void Enemy::UpdateAction(LiteFSMState* st) {
  Player* hero = Player::active;
  if (hero) {
    if (actionMode == ActionMode::follow && !lookTarget.get()) LookAt(hero);
    // The distance is measured on every eighth tick only.
    if (st->LoopTimes % 8 == 0 && GetDistance2Player() < attackViewRadius) RequestState(State::pursue);
  }
  // Also the way auto skills stop: when the hero is gone, pursue and attack return to this state,
  // and it switches them off.
  EnableAutoSkills(hero != nullptr);
}

void Enemy::UpdatePursue(LiteFSMState* st) {
  if (!Player::active) {
    RequestState(State::action);
    return;
  }
  if (st->LoopTimes % 8 != 0) return;
  float w = 0.f;
  // mActionIndex already points at the coming attack, so this is the wait before that one. With 3
  // actions and index 4 it is action 1. Without actions the wait is 0.
  if (mActionsBuilt && !mActions.empty()) w = mActions[static_cast<size_t>(mActionIndex) % mActions.size()].watting;
  if (st->TickTime > w && GetDistance2Player() < attackRadius) RequestState(State::attack);
}

void Enemy::EnterAttack() {
  Animator* a = animator();
  if (!mActionsBuilt || mActions.empty()) {
    // With no current action, OnTriggerAttack hits the hero directly instead of triggering skills.
    mCurrentAction = nullptr;
    if (a) a->CrossFade("attack", 0.15f);
    return;
  }
  const size_t i = static_cast<size_t>(mActionIndex) % mActions.size();
  ++mActionIndex;
  mCurrentAction = &mActions[i];
  if (a) a->CrossFade(mCurrentAction->state, 0.15f);
  // The cast selects the Entity overload. The hero becomes the target again on entering pursue.
  if (!mCurrentAction->lookAtPlayer) LookAt(static_cast<Entity*>(nullptr));
}

void Enemy::UpdateAttack() {
  if (!Player::active) {
    RequestState(State::action);
    return;
  }
  // The attack is over once the animator is back in "move". During the cross-fade out of "move"
  // that can still be the current state, so a running transition must not count as the end.
  Animator* a = animator();
  // Without a controller there is no animation to wait for.
  if (!a || (!a->IsInTransition(0) && a->GetCurrentAnimatorStateInfo(0).IsName("move"))) RequestState(State::pursue);
}

void Enemy::UpdateSprint(LiteFSMState* st) {
  const float target = mCurrentAction ? mCurrentAction->sprintSpeed : speed;
  const float duration = mCurrentAction ? mCurrentAction->sprintDuration : 0.f;
  // The blend factor grows with the time in the state and reaches 1 at 0.125 s. At 0.05 s it is
  // 0.4, which takes a speed of 2 with target 10 to 5.2.
  mSprintSpeed = Mathf::Lerp(mSprintSpeed, target, st->TickTime * 8.f);
  if (st->TickTime > duration) RequestState(State::pursue);
}

void Enemy::OnTriggerAttack() {
  // A trigger that arrives after the state has changed, for instance through death, has no effect.
  if (state() != State::attack) return;
  if (mCurrentAction) {
    for (const Ref<Skill>& s : mCurrentAction->skills)
      if (Skill* skill = s.get()) skill->TriggerImmediate();
    if (mCurrentAction->sprintDuration > 0.f) RequestState(State::sprint);
    return;
  }
  Player* hero = Player::active;
  if (!hero) return;
  const Vector3 h = hero->transform()->position();
  // u points from the hero to the enemy. With the hero at the origin and the enemy at (4, 0, 0),
  // the hit point is (0.5, 1, 0) and the hit direction (-1, 0, 0).
  const Vector3 u = (transform()->position() - h).normalized();
  const Vector3 hitPoint = h + u * 0.5f + Vector3{0.f, 1.f, 0.f};
  if (!attackEffect.empty())
    if (Transform* fx = GameManagerTexts::PlayEffect(attackEffect, nullptr, 2.f)) fx->SetPosition(hitPoint);
  if (!attackSoundKey.empty()) SampleSound2D::PlayEffectByInterval(attackSoundKey, 0.085f);
  hero->BeAttack(this, atk, hitPoint, u * -1.f, 0.f);
}

void Enemy::OnTriggerPlaySoundEffect(const std::string& key) {
  if (!key.empty()) SampleSound2D::PlayEffectByInterval(key, 0.085f);
}

void Enemy::EnableAutoSkills(bool enable) {
  // UpdateAction calls this on each tick; the flag lets only a change through, so skills aren't
  // fired anew every time.
  if (mAutoSkills.empty() || enable == mIsAutoSkillFiring) return;
  mIsAutoSkillFiring = enable;
  for (const Ref<Skill>& s : mAutoSkills)
    if (Skill* skill = s.get()) enable ? skill->Fire() : skill->Stop();
}

void Enemy::StopAllSkill() {
  for (const Ref<Skill>& s : mAutoSkills)
    if (Skill* skill = s.get()) skill->Stop();
  for (ActionGroup& g : mActions)
    for (const Ref<Skill>& s : g.skills)
      if (Skill* skill = s.get()) skill->Stop();
}

std::optional<std::string> Enemy::DetectAttributes() {
  return CheckAttributeKeys({{attr_atk, AttributeType::atk}, {attr_maxHp, AttributeType::hp}});
}

bool Enemy::OnNotifyBeAttack(Component*, int damage, Vector3, Vector3) {
  // Refusing hits here keeps a dying enemy from entering death twice and dropping a second item.
  if (state() == State::death) return false;
  // SetHp clamps, so 8 damage on 5 hit points leaves 0, not -3.
  SetHp(hp() - damage);
  if (hp() <= 0) RequestState(State::death);
  return true;
}

void Enemy::EnterDeath() {
  // The order matters: death skills aren't among those stopped, and they and the drop need the
  // enemy's pose, so both come before any destruction.
  StopAllSkill();
  for (const Ref<Skill>& s : mDeathSkills)
    if (Skill* skill = s.get()) skill->TriggerImmediate();
  if (!dropExpItems.empty()) {
    const int i = Platform::Random().Range(0, static_cast<int>(dropExpItems.size()));
    if (i >= 0 && i < static_cast<int>(dropExpItems.size()))
      if (const auto& drop = dropExpItems[static_cast<size_t>(i)]) {
        // A null entry in the list is a valid pick and drops nothing.
        if (GameObject* go = engine::Instantiate(drop, nullptr)) {
          go->transform()->SetPosition(transform()->position());
          go->transform()->SetRotation(transform()->rotation());
        }
      }
  }
  GameObject* go = gameObject();
  if (destroyImmediate) {
    // The enemy goes with its object, so no member may be touched after this call.
    if (go) engine::DestroyImmediate(go);
    return;
  }
  if (Animator* a = animator()) {
    a->CrossFade("dead", 0.15f);
    a->fireEvents = false;
  }
  // The body stays for another 2 s and must not be hit or block anything meanwhile.
  if (Collider* c = GetComponent<Collider>()) c->SetEnabled(false);
  if (Renderer* body = mainRenderer.get()) {
    if (auto m = ResourcesManager::Load<Material>(kDeathMaterial)) {
      body->SetSharedMaterial(m);
      body->material();  // its own copy, so the flash stays on this body
      const std::shared_ptr<Material>& own = body->sharedMaterial();
      // Six legs of 0.15 s make 0.9 s, and the even count ends on the starting colour before the
      // body begins to sink at 1 s.
      Tween::DOColor(own, "_Color", Color::white(), 0.15f).SetLoops(6, LoopType::Yoyo);
    }
  }
  if (go) {
    // The wait of 1 s and the sinking of 1 s end together with the object's removal at 2 s.
    Tween::DOMoveY(transform(), -1.f, 1.f).SetDelay(1.f);
    engine::Destroy(go, 2.f);
  }
  // Removes only this component, while the object plays out its death. The engine:: prefix is
  // needed because the member Destroy hides the free function.
  engine::Destroy(this);
}

void Enemy::Destroy() {
  StopAllSkill();
  Entity::Destroy();
}

void Enemy::Update() {
  // The machine's active state is read only after the walk and the turn:
  // its line is fetched meanwhile.
  __builtin_prefetch(mStates.machine().activeState());
  // The walk uses the state left by earlier ticks; a state entered in the tick below shapes the
  // next frame's movement.
  Character::Update();
  mStates.Update(Time::deltaTime());
}

void Enemy::OnDestroy() {
  Character::OnDestroy();
  if (mAttributeSet) mAttributeSet->Release();
}

}  // namespace Skarnoth
