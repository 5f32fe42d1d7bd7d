#pragma once
// Stand-in until the enemies land.
#include "battle/Character.h"
namespace Skarnoth {
class Enemy : public Character {
  SK_COMPONENT(Enemy, Character)
 public:
  int hpMax() override { return 1; }
};
}  // namespace Skarnoth
