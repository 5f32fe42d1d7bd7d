#pragma once
// Stand-in until the hero lands: only what the run reads, doing nothing.
#include "battle/Character.h"
#include "engine/core/Math.h"

struct PlayerTemplate;
struct SkillTemplate;

namespace Skarnoth {
class Player : public Character {
  SK_COMPONENT(Player, Character)
 public:
  static inline Player* active = nullptr;
  bool deathImmediateDestroy = false;
  bool magnetic = false;
  int hpMax() override { return 100; }
  static Player* Create(const PlayerTemplate*, engine::Transform*, bool) { return nullptr; }
  void AddSkill(const SkillTemplate*) {}
  void Play() {}
  void MoveInScreen(engine::Vector2, float) {}
  void EndPlay() {}
  void Win() {}

 protected:
  void Awake() override {
    Character::Awake();
    active = this;
  }
  void OnDestroy() override {
    Character::OnDestroy();
    if (active == this) active = nullptr;
  }
};
}  // namespace Skarnoth
