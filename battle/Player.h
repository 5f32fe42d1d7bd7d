#pragma once
// Stand-in until the hero lands: only what the waves read.
#include "battle/Character.h"

namespace Skarnoth {
class Player : public Character {
  SK_COMPONENT(Player, Character)
 public:
  static inline Player* active = nullptr;
  int hpMax() override { return 100; }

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
