#pragma once
#include <array>
#include <memory>
#include <vector>

#include "battle/Character.h"
#include "data/Attribute.h"
#include "data/Enums.h"
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"
#include "frame/EnumStateMachine.h"

struct PlayerTemplate;
struct SkillTemplate;
class PlayerIndicator;

namespace engine {
class Collider;
class Renderer;
}  // namespace engine

namespace Skarnoth {

class Skill;

// The hero of a run: the one character the player steers. It carries the
// hero row's stats as an attribute set, owns its skills by type, takes hits
// through the damage entry and runs six states: waiting, walking under the
// finger, the charged-attack pose, death, victory and revival. `active`
// points at the living hero (also while its death state plays).
class Player : public Character {
  SK_COMPONENT(Player, Character)

 public:
  enum class State { idle = 0, play = 1, skill = 2, death = 3, win = 4, reborn = 5 };
  static constexpr const char* kStateNames[] = {"idle", "play", "skill", "death", "win", "reborn"};

  static inline Player* active = nullptr;

  static constexpr int kScanCapacity = 64;
  static constexpr int kCollectCapacity = 32;
  static constexpr float kCollectInterval = 0.15f;
  static constexpr const char* kDeathSound = "3001";
  static constexpr const char* kChargeHintTag = "charge";
  static constexpr const char* kChargeHintText = "@3008";

  // Template settings.
  engine::Vector2 speedScaleRange{1.f, 1.f};
  float minSkillDuration = 8.f;
  bool autoFire = false;
  bool autoChargeFire = false;
  bool autoChargeFireSkipSkillState = true;
  bool deathImmediateDestroy = false;
  bool magnetic = false;

  // Instantiates the row's template under `parent` and sets the hero up.
  // Null (logged) when the row is missing or its template cannot be made.
  static Player* Create(const PlayerTemplate* playerTemplate, engine::Transform* parent, bool reborn);
  Player* Init(const PlayerTemplate* playerTemplate, bool reborn);

  const PlayerTemplate* template_() const { return mTemplate; }
  AttributeSet* attributeSet() const { return mAttributeSet.get(); }
  State state() const { return mStates.requested(); }
  int hpMax() override;

  // Adds a skill of the row's type; a missing row, or one of no known type,
  // is skipped (the latter with a log line).
  void AddSkill(const SkillTemplate* skillTemplate);
  // The skills of one type in order of adding (empty for an unknown type).
  const std::vector<engine::Ref<Skill>>& skills(SkillType type) const;

  void Fire(SkillType type);
  void Stop(SkillType type);
  void TriggerSkillImmediate(SkillType type);
  void StartCharge();
  bool TriggerCharge();
  void StopAll();
  void Against() { TriggerSkillImmediate(SkillType::against); }
  void OnNotifyGetAttackTarget(Entity* target);
  void OnNotifyLostAttackTarget();

  // Steering from the touch area.
  void Play();
  void MoveInScreen(engine::Vector2 offset, float force);
  void EndPlay();
  bool isPlaying() const { return mIsPlaying; }
  void SetSpeedScale(float force);

  Entity* attackTarget() const { return mAttackTarget.get(); }
  void SetAttackTarget(Entity* target);

  void Win();
  void EnableInvincible(float duration);
  float invincibleRemaining() const { return mInvincibleRemainingTimes; }
  // Sends every pick-up found on the mask within the radius flying to the
  // hero, at most kCollectCapacity per call.
  void CollectSceneItem(float radius, int layerMask);

  bool OnNotifyBeAttack(engine::Component* attacker, int atk, engine::Vector3 hitPoint,
                        engine::Vector3 hitForward) override;
  bool EnablePositive() override { return true; }

  void Update() override;

  int reloadingCounter() const { return mReloadingCounter; }
  int chargeCounter() const { return mChargeCounter; }
  bool chargeCompleted() const { return mChargeCompleted; }
  bool upperLayerEnabled() const { return mUpperLayerEnable; }
  const LiteFSM& fsm() const { return mStates.machine(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static constexpr int kSkillTypes = 5;
  static int SlotOf(SkillType type);
  void RequestState(State s);
  float Stat(AttributeType type, float fallback) const;
  template <class F>
  void ForeachSkill(SkillType type, F&& action);
  void OnHPMaxChanged(float lastValue, AttributeSlot& slot);
  void OnReloadStart(float duration);
  void OnReloadEnd();
  void OnChargeStart();
  void OnChargeComplete();
  void ScanTarget();
  void UpdateUpperLayer();
  void UpdateInvincible(float dt);
  void EnterDeath();
  void EnterReborn();
  void EnterWin();

  const PlayerTemplate* mTemplate = nullptr;
  std::unique_ptr<AttributeSet> mAttributeSet;
  std::array<std::vector<engine::Ref<Skill>>, kSkillTypes> mSkills;
  engine::Ref<Entity> mAttackTarget;
  bool mHasAttackTarget = false;
  bool mIsPlaying = false;
  bool mUpperLayerEnable = false;
  int mReloadingCounter = 0;
  int mChargeCounter = 0;
  bool mChargeCompleted = false;
  engine::Vector3 mPlayingDirection{};
  float mPlayingForce = 0.f;
  EnumStateMachine<State, 6> mStates{kStateNames, State::idle};
  engine::Ref<PlayerIndicator> mPlayerIndicator;
  bool mHpDirty = false;
  float mHpChange = 0.f;
  float mLastCollectTime = 0.f;
  float mInvincibleRemainingTimes = 0.f;
  std::vector<engine::Ref<engine::Renderer>> mBodyRenderers;
  std::array<engine::Collider*, kScanCapacity> mScanColliders{};
  std::array<engine::Collider*, kCollectCapacity> mCollectColliders{};
  engine::Tweener mUpperLayerTween;
  bool mHasUpperLayerTween = false;
  engine::Event<float, AttributeSlot&>::Handle mHpSlotHandle{};
};

}  // namespace Skarnoth
