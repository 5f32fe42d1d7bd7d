#include <string>

#include "data/Attribute.h"
#include "data/Tables.h"
#include "tests/data/ProgressionFixture.h"

namespace {

using AttributeTextsTest = ProgressionTest;

// Once the game services start, attribute values are written with the rows'
// texts and the short number form rather than as bare numbers.
TEST_F(AttributeTextsTest, TheServicesInstallTheRowTextsForAttributeValues) {
  Init();
  auto row = [](const char* key) {
    const AttributeUnitTemplate* r = AttributeUnitTemplate::Tem(key);
    EXPECT_NE(r, nullptr) << key;
    return r;
  };
  const struct {
    const char* row;
    float value;
    const char* text;
  } increments[] = {
      {"m_reborn_plus", 1.f, "Revives +1"},
      {"m_reborn_plus", 2500.f, "Revives +2.5K"},     // plus: the short form
      {"m_coin_factor_up", 0.5f, "Coin gain +50%"},   // scaled: a percentage
      {"m_player_armor", 0.125f, "Damage taken -12%"},  // truncated to whole percents
  };
  for (const auto& c : increments) {
    EXPECT_EQ(MakeAttributeUnit(row(c.row), c.value)->incrementDescription(), c.text) << c.row;
    EXPECT_EQ(AttributeTextFormat::IncrementDescription(row(c.row), c.value), c.text) << c.row;
  }

  AttributeSlot coins(AttributeUnit(row("game_coin_factor"), 1.f));
  ASSERT_TRUE(coins.Add(MakeAttributeUnit(row("m_coin_factor_up"), 0.5f)));
  EXPECT_EQ(coins.description(), "Coin gain: x1.5");
  EXPECT_EQ(coins.details(), "Coin gain: x1.5 (1+<b><color=#00AF00FF>0.5</color></b>)");
  EXPECT_EQ(AttributeTextFormat::ShortNumber(25000.f), "25K");
  EXPECT_EQ(AttributeTextFormat::ShortNumber(1250000.f), "1.25M");
}

}  // namespace
