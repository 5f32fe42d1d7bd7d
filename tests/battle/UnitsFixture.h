#pragma once
#include "battle/Player.h"
#include "tests/battle/BattleTest.h"

namespace battle_test {

// Heroes and enemies from the shipped templates: the entity and effect
// templates are copied in, and no hero is alive before or after a test.
class UnitsTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    CopyAssets("Entities");
    CopyAssets("Effect");
    Skarnoth::Player::active = nullptr;
  }
  void TearDown() override {
    BattleTest::TearDown();
    Skarnoth::Player::active = nullptr;
  }
};

}  // namespace battle_test
