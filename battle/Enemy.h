#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/Character.h"
#include "data/Attribute.h"
#include "battle/DamageHandle.h"
#include "engine/res/Instantiate.h"
#include "frame/EnumStateMachine.h"


namespace Skarnoth {

class Skill;

// Every enemy of a run. It prepares its skills, walks (straight on or
// toward the hero) until the hero is in view, pursues it, attacks when
// close enough after a wait, may sprint after an attack, and dies leaving
// one pick-up template behind. Its attacks are a plain melee hit on an
// animation event, or a cycle of attack actions that fire skills.
class Enemy : public Character, public IDamageHandle {
  SK_COMPONENT(Enemy, Character)

 public:
  enum class State { prepare = 0, action = 1, pursue = 2, attack = 3, death = 4, sprint = 5 };
  static constexpr const char* kStateNames[] = {"prepare", "action", "pursue", "attack", "death", "sprint"};
  enum class ActionMode { march = 0, follow = 1 };

  static constexpr const char* kDeathMaterial = "Entities/Misc/death";

  // A skill to mount: its template and where below the enemy (empty: the
  // enemy itself).
  struct SkillSetting {
    std::shared_ptr<const engine::Template> skillRes;
    engine::Ref<engine::Transform> mountPoint;
    Skill* Create(engine::Transform* enemyTransform);
  };

  // One attack of the cycle.
  struct ActionNode {
    std::string state = "attack";
    std::vector<SkillSetting> skills;
    float watting = 0.f;
    float sprintSpeed = 0.f;
    float sprintDuration = 0.f;
    bool lookAtPlayer = true;
  };

  struct ActionGroup {
    std::string state;
    std::vector<engine::Ref<Skill>> skills;
    float watting = 0.f;
    float sprintSpeed = 0.f;
    float sprintDuration = 0.f;
    bool lookAtPlayer = true;
    ActionGroup(ActionNode& node, engine::Transform* enemyTransform);
  };

  std::string attr_maxHp;
  std::string attr_atk;
  int maxHp = 8;
  bool destroyImmediate = false;
  std::vector<SkillSetting> autoSkills;
  std::vector<SkillSetting> deathSkills;
  bool enableAttackActions = false;
  std::vector<ActionNode> attackActions;
  std::string attackEffect;
  std::string attackSoundKey;
  int atk = 1;
  engine::Color damageColor{1.f, 1.f, 0.f, 1.f};
  std::vector<std::shared_ptr<const engine::Template>> dropExpItems;
  // Read by the states' updates every frame: last among the fields, next to
  // the enemy's own state fields below (a crowd's frame reads few lines of
  // each enemy).
  ActionMode actionMode = ActionMode::march;
  float attackRadius = 5.f;
  float attackViewRadius = 8.f;

  AttributeSet* attributeSet() const { return mAttributeSet.get(); }
  State state() const { return mStates.requested(); }
  int actionIndex() const { return mActionIndex; }
  const ActionGroup* currentAction() const { return mCurrentAction; }
  bool autoSkillsFiring() const { return mIsAutoSkillFiring; }
  const std::vector<engine::Ref<Skill>>& autoSkillObjects() const { return mAutoSkills; }

  // What the world steers the enemy by this frame.
  engine::Vector3 movement();
  void OnTriggerAttack();
  void OnTriggerPlaySoundEffect(const std::string& key);
  float GetDistance2Player();
  void EnableAutoSkills(bool enable);
  void StopAllSkill();
  // Content check: the first attribute key that has no row of its kind.
  std::optional<std::string> DetectAttributes();

  void Destroy() override;
  Enemy* enemy() override { return this; }
  int hpMax() override;
  engine::Color color() override { return damageColor; }
  float atkStrikeMultiple() override { return 1.f; }
  float atkStrikeOdds() override { return 0.f; }
  bool OnNotifyBeAttack(engine::Component* attacker, int atk, engine::Vector3 hitPoint,
                        engine::Vector3 hitForward) override;

  void Update() override;
  const LiteFSM& fsm() const { return mStates.machine(); }
  static void RegisterMethods(engine::MethodBuilder<Enemy>& b);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void RequestState(State s);
  void EnterPrepare();
  void UpdateAction(LiteFSMState* st);
  void UpdatePursue(LiteFSMState* st);
  void EnterAttack();
  void UpdateAttack();
  void UpdateSprint(LiteFSMState* st);
  void EnterDeath();

  // What the frame reads, together and just before the machine, whose
  // active state and request come first in it.
  bool mIsAutoSkillFiring = false;
  bool mActionsBuilt = false;
  int mActionIndex = 0;
  float mSprintSpeed = 0.f;
  std::vector<engine::Ref<Skill>> mAutoSkills;
  std::vector<ActionGroup> mActions;
  EnumStateMachine<State, 6> mStates{kStateNames, State::prepare};
  ActionGroup* mCurrentAction = nullptr;
  std::vector<engine::Ref<Skill>> mDeathSkills;
  std::unique_ptr<AttributeSet> mAttributeSet;
};

}  // namespace Skarnoth
