/*
 * Checks hero stamina, the roster with its card slots, levels with their chests, and talents. Most
 * cases write stored settings, start the game services, act on a hero, level or talent, and then
 * compare the object with what was stored, what was reported to the recording platform and what
 * stands in the registry of modifiers. Stored values have to be written before Init or Restart,
 * because the managers take them up at the start. The stamina cases build their own hero objects
 * from rows parsed in the test and move the test's clock instead.
 */
#include "tests/data/ProgressionFixture.h"

#include <string>
#include <vector>

namespace {

// A hero whose stamina refills 1 per 600 s up to 5, and rows that recover nothing.
const char* kHeroFields = "%^%T%^%R%^%P%^%i%^%@12001%^%True%^%False%^%0%^%1%^%";
// Joins one record in column order. kHeroFields begins and ends with the separator, so the key
// goes directly before it and the maximum directly after it. The three numbers vary and the rest
// stays fixed, so cases differ in their stamina rule alone.
std::string HeroRow(const std::string& key, int maxStamina, int interval, int value) {
  return key + kHeroFields + std::to_string(maxStamina) + "%^%" + std::to_string(interval) + "%^%" +
         std::to_string(value) + "%^%m_hw_atk_plus,m_player_hp_plus%^%ranger_lv01,ranger_lv02%^%player_hp%^%100%^%%^%pc_armor_1";
}

// Stamina rules on hero objects built one by one, with round numbers (maximum 5, one point per 600
// s) that the cases can count by hand. The row keys begin with "h_", so their stored settings stay
// apart from those of the roster's "hero_" keys.
class StaminaTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    // The services start first because the rows below are parsed against the loaded tables.
    Init();
    rows = std::make_unique<FixtureRows<PlayerTemplate>>(std::vector<std::string>{
        HeroRow("h_test", 5, 600, 1), HeroRow("h_nointerval", 5, 0, 1), HeroRow("h_novalue", 5, 600, 0),
        HeroRow("h_negative", 5, -600, -1)});
  }
  // An unknown key fails the test but still returns null, and Hero reads the row's key, so a new
  // case needs its row added in SetUp.
  const PlayerTemplate* row(const std::string& key) const { return (*rows)[key]; }
  // A hero of that row with stamina `now` and its interval started at the clock's present.
  std::unique_ptr<PlayerData> Hero(const PlayerTemplate* row, int stamina) {
    // Both settings are written before the object is built, so that it starts from them. Calling
    // Hero again for the same row overwrites them, which gives a loop a fresh hero at each turn.
    Archive::SetInt("player_data_" + row->key + "CurrentStamina", stamina);
    Archive::SetString("player_data_" + row->key + "StaminaStartRecoverTime", std::to_string(GameManager::nowSeconds()));
    return std::make_unique<PlayerData>(row, 0);
  }
  // Built in SetUp rather than with the fixture, since parsing has to wait for Init. Heroes are
  // made from pointers to these rows, so the rows stay for the whole test.
  std::unique_ptr<FixtureRows<PlayerTemplate>> rows;
};

// A step is taken while more than 600 s have passed since the stored start, and it moves that
// start on by 600 s. Exactly 600 s therefore gives nothing yet and a countdown of 0.
TEST_F(StaminaTest, RecoveryNeedsMoreThanOneIntervalPerStep) {
  struct Case {
    int away, stamina, countdown, gained;  // gained 0: no "recover" event
  };
  // For 2100 s, three steps use up 1800 s and leave 300 s, so the countdown is 600 - 300 = 300.
  // For 1800 s, two steps leave exactly 600 s, which is not more than one interval, so the third
  // waits.
  const Case cases[] = {
      {600, 0, 0, 0},     // exactly one interval: nothing yet
      {601, 1, 599, 1},   // one second more: one step
      {2100, 3, 300, 3},  // 3.5 intervals: three steps in one event, half the fourth left
      {1800, 2, 0, 2},    // exactly three intervals: the third needs one more second
      {100000, 5, 0, 5},  // a long absence stops at the maximum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.away);
    // The clock runs on from case to case, so every case needs a hero whose interval starts at the
    // present moment.
    auto hero = Hero(row("h_test"), 0);
    const int64_t start = GameManager::nowSeconds();
    platform->sent.clear();
    clock->AdvanceSeconds(c.away);
    // The hero is read before the events and stored values are checked, because these two reads
    // are the only calls here in which it can recover.
    EXPECT_EQ(hero->stamina(), c.stamina);
    EXPECT_EQ(hero->staminaRecoverCountdown(), c.countdown);
    const auto events = platform->Named("zq_get_health");
    if (c.gained == 0) {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(Archive::GetInt("player_data_h_testCurrentStamina"), 0);
    } else {
      // One event covers the whole absence, with the sum of its steps, rather than one event per
      // step.
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0]->Param("method"), "recover");
      EXPECT_EQ(events[0]->Param("health_num"), std::to_string(c.gained));
      EXPECT_EQ(events[0]->Param("health_left"), std::to_string(c.stamina));
      EXPECT_EQ(Archive::GetInt("player_data_h_testCurrentStamina"), c.stamina);
      // Below the maximum the start moves by whole intervals and not to the present, so the part
      // already waited still counts. After 2100 s it stands at start + 1800. The start time of a
      // full hero is not laid down here.
      if (c.stamina < 5) {
        EXPECT_EQ(Archive::GetString("player_data_h_testStaminaStartRecoverTime"),
                  std::to_string(start + 600 * c.gained));
      }
    }
  }
}

TEST_F(StaminaTest, AFullHeroReadsWithoutStoringAnything) {
  auto hero = Hero(row("h_test"), 5);
  // Deleted once the hero exists, and read below with -1 as the default, so that a write by either
  // read would show.
  Archive::DeleteKey("player_data_h_testCurrentStamina");
  clock->AdvanceSeconds(5000);
  EXPECT_EQ(hero->stamina(), 5);
  EXPECT_EQ(hero->staminaRecoverCountdown(), 0);
  EXPECT_EQ(Archive::GetInt("player_data_h_testCurrentStamina", -1), -1);
  EXPECT_TRUE(platform->sent.empty());
}

// A refill from an advert is not cut at the maximum as timed recovery is: 2 + 5 gives 7 of 5.
TEST_F(StaminaTest, RefillAboveTheMaximumThenASpendRestartsTheInterval) {
  auto hero = Hero(row("h_test"), 2);
  hero->RecoverStamina(5, "ad");
  EXPECT_EQ(hero->stamina(), 7);
  ASSERT_EQ(platform->Named("zq_get_health").size(), 1u);
  EXPECT_EQ(platform->Named("zq_get_health")[0]->Param("method"), "ad");
  clock->AdvanceSeconds(10000);
  EXPECT_EQ(hero->stamina(), 7);  // no recovery at or above the maximum
  EXPECT_EQ(hero->staminaRecoverCountdown(), 0);

  // The spend takes the hero from 7 to 2, across the maximum, so the interval has to start now.
  // With the old start, the 10000 s spent above the maximum would count as waiting time and refill
  // the hero at once.
  ASSERT_TRUE(hero->CostStamina(5, "startlevel"));
  EXPECT_EQ(hero->stamina(), 2);
  EXPECT_EQ(Archive::GetString("player_data_h_testStaminaStartRecoverTime"), std::to_string(GameManager::nowSeconds()));
  EXPECT_EQ(hero->staminaRecoverCountdown(), 600);
  const auto cost = platform->Named("zq_cost_health");
  ASSERT_EQ(cost.size(), 1u);
  EXPECT_EQ(cost[0]->Param("health_num"), "5");
  EXPECT_EQ(cost[0]->Param("health_left"), "2");

  // A spend below the maximum leaves the running interval alone.
  clock->AdvanceSeconds(300);
  ASSERT_TRUE(hero->CostStamina(1, "startlevel"));
  EXPECT_EQ(hero->staminaRecoverCountdown(), 300);
  // 300 s before the spend and 301 s after it make 601 s, just over one interval, so the point
  // spent has come back.
  clock->AdvanceSeconds(301);
  EXPECT_EQ(hero->stamina(), 2);
}

TEST_F(StaminaTest, ASpendBeyondTheStaminaIsRefused) {
  auto hero = Hero(row("h_test"), 3);
  // A spend is taken whole or not at all: with 3 left, asking for 4 changes neither the hero nor
  // the stored value and sends no event.
  EXPECT_FALSE(hero->CostStamina(4, "startlevel"));
  EXPECT_EQ(hero->stamina(), 3);
  EXPECT_EQ(Archive::GetInt("player_data_h_testCurrentStamina"), 3);
  EXPECT_TRUE(platform->Named("zq_cost_health").empty());
}

// After the clock goes back 5000 s the stored start lies in the future. Kept as it was, it would
// make the player wait 5600 s for the next point, so it is moved to the present and the countdown
// is a full 600.
TEST_F(StaminaTest, AClockSetBackRestartsTheIntervalAtNow) {
  auto hero = Hero(row("h_test"), 1);
  clock->AdvanceSeconds(-5000);
  EXPECT_EQ(hero->stamina(), 1);
  EXPECT_EQ(hero->staminaRecoverCountdown(), 600);
  EXPECT_EQ(Archive::GetString("player_data_h_testStaminaStartRecoverTime"), std::to_string(GameManager::nowSeconds()));
  clock->AdvanceSeconds(601);
  EXPECT_EQ(hero->stamina(), 2);
  EXPECT_EQ(hero->staminaRecoverCountdown(), 599);
}

// With these rows a step would use up no time, gain no stamina, or run backwards in both, so
// stepping until the time is used up or the hero is full might never end. The stamina has to stay
// at 1 with no countdown.
TEST_F(StaminaTest, RowsThatRecoverNothingNeverLoop) {
  for (const char* key : {"h_nointerval", "h_novalue", "h_negative"}) {
    SCOPED_TRACE(key);
    auto hero = Hero(row(key), 1);
    clock->AdvanceSeconds(100000);
    EXPECT_EQ(hero->stamina(), 1);
    EXPECT_EQ(hero->staminaRecoverCountdown(), 0);
  }
}

TEST_F(StaminaTest, AStartTimeThatIsNotANumberStartsNow) {
  Archive::SetString("player_data_h_testStaminaStartRecoverTime", "soon");
  Archive::SetInt("player_data_h_testCurrentStamina", 0);
  // Built directly, because Hero would replace the unreadable start time with a valid one.
  PlayerData hero(row("h_test"), 0);
  EXPECT_EQ(hero.staminaStartRecoverTime(), GameManager::nowSeconds());
  EXPECT_EQ(hero.staminaRecoverCountdown(), 600);
}

// --- roster, levels of heroes, hero cards ---------------------------------------------------------

TEST_F(ProgressionTest, TheRosterSelectsTheStoredHeroAndAppliesOnlyItsLevelBonus) {
  // A hero's level is stored under its own key, apart from the choice of hero, and both have to be
  // there before Init.
  Archive::SetString("selected_player_key", "hero_guardian");
  Archive::SetInt("player_data_hero_guardianLevel", 3);
  Init();
  ASSERT_EQ(heroes().players.size(), 3u);
  EXPECT_EQ(heroes().selected()->key(), "hero_guardian");
  EXPECT_EQ(heroes().checkedPlayer(), heroes().selected());
  // guardian_lv03: 3, 40
  const auto& units = AttributeNotifier::attributeUnits();
  // The hero's units stand first in the registry, two for this hero level. The list is bound by
  // reference, so the checks after Select see the registry as it is then.
  ASSERT_GE(units.size(), 2u);
  EXPECT_EQ(units[0], heroes().selected()->incrementUnits[0]);
  EXPECT_FLOAT_EQ(units[0]->value, 3.f);
  EXPECT_FLOAT_EQ(units[1]->value, 40.f);

  int changes = 0;
  // This list of listeners is static and outlives the test body, while the lambda refers to a
  // local. Forget clears the list in TearDown.
  PlayerManager::onSelectChanged.Add([&] { ++changes; });
  heroes().selected()->Select();
  // Choosing the hero who is already selected raises nothing.
  EXPECT_EQ(changes, 0);
  heroes().players[0]->Select();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Archive::GetString("selected_player_key"), "hero_ranger");
  EXPECT_EQ(units[0], heroes().players[0]->incrementUnits[0]);
  // Still two units: the guardian's have left the registry and the ranger's have taken their
  // place.
  EXPECT_EQ(units.size(), 2u);
}

TEST_F(ProgressionTest, AnUnknownStoredHeroSelectsTheFirst) {
  Archive::SetString("selected_player_key", "hero_gone");
  // Level 99 is above the last row, so the hero starts at level 10, the top. The unknown hero key
  // is also replaced in the stored settings, not just passed over in memory.
  Archive::SetInt("player_data_hero_rangerLevel", 99);
  Init();
  EXPECT_EQ(heroes().selected()->key(), "hero_ranger");
  EXPECT_EQ(heroes().selected()->level, 10);
  EXPECT_EQ(Archive::GetString("selected_player_key"), "hero_ranger");
}

// Getting an owned hero and upgrading one at the top still store, report
// and raise their events; the answer tells the caller nothing changed.
TEST_F(ProgressionTest, HeroOperationsWithNothingLeftToChangeStillStoreAndReport) {
  Init();
  PlayerData& guardian = *heroes().players[1];
  int gets = 0, upgrades = 0;
  guardian.onGetted.Add([&](PlayerData&) { ++gets; });
  guardian.onUpgrade.Add([&](PlayerData&) { ++upgrades; });
  EXPECT_TRUE(guardian.Get("coin"));
  // Removing the stored flag makes the second Get show whether it writes again, although the hero
  // is already owned in memory.
  Archive::DeleteKey("player_data_hero_guardianGetted");
  EXPECT_FALSE(guardian.Get("ad"));
  EXPECT_EQ(gets, 2);
  EXPECT_EQ(platform->Named("zq_get_hero").size(), 2u);
  EXPECT_TRUE(Archive::GetBool("player_data_hero_guardianGetted")) << "stored again";

  // Nine upgrades lead from level 1 to level 10. The tenth call, below, is refused but still
  // raises its event, which makes ten in all.
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(guardian.Upgrade());
  EXPECT_EQ(guardian.level, 10);
  Archive::DeleteKey("player_data_hero_guardianLevel");
  EXPECT_FALSE(guardian.Upgrade());
  EXPECT_EQ(guardian.level, 10);
  EXPECT_EQ(Archive::GetInt("player_data_hero_guardianLevel"), 10) << "stored again";
  EXPECT_EQ(upgrades, 10);

  // A ranger owned by its row is reported too.
  EXPECT_FALSE(heroes().players[0]->Get("ad"));
  EXPECT_EQ(platform->Named("zq_get_hero").size(), 3u);
}

// An upgrade of the selected hero takes the old level's units out of the registry before the new
// ones count, so the size stays at 2 instead of growing to 4.
TEST_F(ProgressionTest, UpgradingTheSelectedHeroReappliesItsBonus) {
  Init();
  PlayerData& ranger = *heroes().selected();
  ASSERT_TRUE(ranger.Upgrade());
  EXPECT_EQ(Archive::GetInt("player_data_hero_rangerLevel"), 2);
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), 2u);
  EXPECT_FLOAT_EQ(ranger.incrementUnits[1]->value, 12.f);
  // Not selected: the bonus stays out of the registry.
  ASSERT_TRUE(heroes().players[1]->Upgrade());
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), 2u);
}

// Level indices count from 0 and unlockLevel from 1, so a furthest index of 1 opens a hero with
// unlockLevel 2. Winning that level moves the index to 2, and the third hero opens without a
// restart.
TEST_F(ProgressionTest, HeroesUnlockByTheFurthestLevel) {
  Archive::SetInt("max_level_index", 1);
  Init();
  EXPECT_FALSE(heroes().players[1]->locked());  // unlockLevel 2
  EXPECT_TRUE(heroes().players[2]->locked());   // unlockLevel 3
  levels().Select(1);
  levels().Complete();
  EXPECT_FALSE(heroes().players[2]->locked());
}

TEST_F(ProgressionTest, HeroCardSlotsChainStoreAndLock) {
  // The setting's name holds the hero, the slot's index and the first card of the chain. The
  // stored 7 is above the five cards of this chain and is read as 5.
  Archive::SetInt("player_data_hero_ranger_1_pc_weapon_1_Level", 7);
  Init();
  PlayerData& ranger = *heroes().selected();
  ASSERT_EQ(ranger.playerCards.size(), 4u);
  PlayerCardData& weapon = *ranger.playerCards[1];
  EXPECT_EQ(weapon.dataKeyLevel(), "player_data_hero_ranger_1_pc_weapon_1_Level");
  EXPECT_EQ(weapon.maxLevel(), 5);
  EXPECT_EQ(weapon.level, 5);
  EXPECT_TRUE(weapon.isMaxLevel());
  EXPECT_EQ(weapon.nextCard(), nullptr);
  // At the top the level stays; it is stored, raised and reported again.
  int weaponUpgrades = 0;
  weapon.onUpgrade.Add([&](PlayerCardData&) { ++weaponUpgrades; });
  // Removed so that the refused upgrade shows that it stores the level again.
  Archive::DeleteKey(weapon.dataKeyLevel());
  EXPECT_FALSE(weapon.Upgrade());
  EXPECT_EQ(weapon.level, 5);
  EXPECT_EQ(Archive::GetInt(weapon.dataKeyLevel()), 5);
  EXPECT_EQ(weaponUpgrades, 1);
  ASSERT_EQ(platform->Named("zq_upgrade_playercard").size(), 1u);
  // Cleared so that the armour's report below is the only one of its name.
  platform->sent.clear();

  PlayerCardData& armor = *ranger.playerCards[0];
  EXPECT_EQ(armor.currentCard()->key, "pc_armor_1");
  EXPECT_EQ(armor.nextCard()->key, "pc_armor_2");
  EXPECT_TRUE(armor.Upgrade());
  EXPECT_EQ(armor.currentCard()->key, "pc_armor_2");
  // The name keeps pc_armor_1 although the slot now shows pc_armor_2. Naming it after the current
  // card would lose the stored level at the next start. The report likewise gives the first card
  // and the level separately.
  EXPECT_EQ(Archive::GetInt("player_data_hero_ranger_0_pc_armor_1_Level"), 2);
  const auto sent = platform->Named("zq_upgrade_playercard");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->Param("playercard_key"), "pc_armor_1");
  EXPECT_EQ(sent[0]->Param("playercard_lev"), "2");

  // Weapon Mod unlocks at hero level 2.
  EXPECT_FALSE(armor.locked());
  EXPECT_TRUE(weapon.locked());
  ASSERT_TRUE(ranger.Upgrade());
  // The lock follows the hero's current level, so the same slot object opens as soon as the hero
  // is upgraded.
  EXPECT_FALSE(weapon.locked());
}

TEST_F(ProgressionTest, AChainOfOneIsAtItsTopFromTheStart) {
  Init();
  // This one row has no card after it, so the slot is full at level 1. The rows are declared
  // before the slot and so are destroyed after it.
  FixtureRows<PlayerCardTemplate> cards{{"pc_single%^%@13001%^%@13002%^%@13003%^%pcard_armor%^%%^%0%^%3%^%%^%%^%%^%0"}};
  PlayerCardData slot(heroes().selected(), cards["pc_single"], 2);
  EXPECT_EQ(slot.maxLevel(), 1);
  EXPECT_TRUE(slot.isMaxLevel());
  EXPECT_TRUE(slot.locked());  // hero level 1 < 3
}

// --- levels and chests -----------------------------------------------------------------------------

TEST_F(ProgressionTest, FirstStartAndWinningLevels) {
  Init();
  ASSERT_EQ(levels().levels.size(), 5u);
  Level& first = *levels().levels[0];
  EXPECT_EQ(levels().max(), &first);
  EXPECT_EQ(levels().selected(), &first);
  EXPECT_FALSE(first.isLocked());
  EXPECT_FALSE(first.isPassed());
  EXPECT_TRUE(levels().levels[1]->isLocked());
  // Index and level key stand together in the name with nothing between them. Players' counts are
  // found by this exact text, so a change to it would lose them.
  EXPECT_EQ(first.dataKeyPlayTimes(), "level_data_0level_01PlayTimes");

  struct Case {
    int select;             // -1: keep the selection
    int maxBefore, maxAfter, selectedAfter;
  };
  const Case cases[] = {
      {-1, 0, 1, 1},  // winning the furthest level unlocks the next and selects it
      {0, 1, 1, 0},   // winning a passed level changes nothing
  };
  // The cases form a sequence on the same managers: the second one starts from the furthest level
  // that the first one unlocked, so their order matters.
  for (const Case& c : cases) {
    if (c.select >= 0) {
      ASSERT_TRUE(levels().Select(c.select));
    }
    EXPECT_EQ(levels().max()->index, c.maxBefore);
    levels().Complete();
    EXPECT_EQ(levels().max()->index, c.maxAfter);
    EXPECT_EQ(levels().selected()->index, c.selectedAfter);
    EXPECT_EQ(Archive::GetInt("max_level_index"), c.maxAfter);
  }
  EXPECT_TRUE(first.isPassed());

  // The last level: winning it changes nothing, and it never counts as passed.
  levels().UnlockAll();
  // Unlocking all levels moves the furthest one and leaves the selection at 0, where the last case
  // put it.
  EXPECT_EQ(levels().selected()->index, 0);
  ASSERT_TRUE(levels().Select(4));
  levels().Complete();
  EXPECT_EQ(levels().max()->index, 4);
  EXPECT_EQ(levels().selected()->index, 4);
  EXPECT_FALSE(levels().levels[4]->isPassed());
  EXPECT_TRUE(levels().levels[4]->isMax());
}

TEST_F(ProgressionTest, StoredIndicesAreClampedAndSelectTakesAnyLevelOfTheList) {
  struct Case {
    int storedMax, storedSelected, max, selected;
  };
  // With five levels the highest index is 4. A stored 9 is read as 4, a selection of 5 is held at
  // the furthest level 2, and negative values become 0.
  const Case cases[] = {{2, 5, 2, 2}, {9, 3, 4, 3}, {-3, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedSelected);
    Archive::SetInt("max_level_index", c.storedMax);
    Archive::SetInt("selected_level_index", c.storedSelected);
    // Stored indices are read at the start, so each pair needs a new one.
    Restart();
    EXPECT_EQ(levels().max()->index, c.max);
    EXPECT_EQ(levels().selected()->index, c.selected);
  }
  Archive::SetInt("max_level_index", 2);
  Archive::SetInt("selected_level_index", 1);
  Restart();
  // An index outside the list is refused, and both the selection and its stored value stay as they
  // were.
  EXPECT_FALSE(levels().Select(-1));
  EXPECT_FALSE(levels().Select(99));
  EXPECT_EQ(levels().selected()->index, 1);
  EXPECT_EQ(Archive::GetInt("selected_level_index"), 1);
  // A locked level is not compared with the furthest one.
  EXPECT_TRUE(levels().Select(3));
  EXPECT_EQ(levels().selected()->index, 3);
  EXPECT_EQ(Archive::GetInt("selected_level_index"), 3);
  EXPECT_EQ(levels().max()->index, 2);
  // Read back at the next start, it is held at the furthest level.
  Restart();
  EXPECT_EQ(levels().selected()->index, 2);
}

TEST_F(ProgressionTest, ChestConditions) {
  Init();
  Level& first = *levels().levels[0];
  ASSERT_EQ(first.chestRewards.size(), 2u);
  LevelChestRewards& survive = *first.chestRewards[0];  // gameTimes 120
  LevelChestRewards& clear = *first.chestRewards[1];    // pass
  struct Case {
    float best;
    bool open;
  };
  // The best time has to be above 120 s: at exactly 120 the chest stays shut, and at 120.5 it
  // opens. The time is set directly, so no run has to be played.
  for (const Case& c : {Case{0.f, false}, Case{120.f, false}, Case{120.5f, true}}) {
    first.maxGameTime = c.best;
    EXPECT_EQ(survive.hasOpened(), c.open) << c.best;
  }
  EXPECT_FALSE(clear.hasOpened());
  EXPECT_FALSE(first.canGetChestRewards() && !survive.hasOpened());
  // Winning the furthest level makes the first level passed, and that is the condition of the
  // second chest.
  levels().Complete();
  EXPECT_TRUE(clear.hasOpened());
  EXPECT_TRUE(first.canGetChestRewards());
}

TEST_F(ProgressionTest, ChestRewardsArePaidOnceAndTheFlagIsStoredFirst) {
  Init();
  Level& first = *levels().levels[0];
  LevelChestRewards& chest = *first.chestRewards[0];  // 100 coins, 200 for an advert with m_pw_atk_up 0.02
  const int coins = GameManager::coin();
  std::vector<bool> flagAtPayment;
  // The listener runs in the middle of the payment and notes whether the matching flag is stored
  // by then. A game closed right after the coins arrive must not find the chest unpaid at its next
  // start.
  GameManager::onCoinChanged.Add([&](int) {
    flagAtPayment.push_back(chest.hasGetfreeRewardsGetted ? Archive::GetBool(chest.dataKeyGetfree())
                                                          : Archive::GetBool(chest.dataKeyNormal()));
  });
  int getted = 0;
  LevelChestRewards::onGetted.Add([&] { ++getted; });

  // Each kind of reward pays on its first call and refuses the second: 100 coins, then 200 more,
  // so the total rises by 300 and the event is raised twice for four calls.
  EXPECT_TRUE(chest.GetNormalRewards());
  EXPECT_FALSE(chest.GetNormalRewards());
  EXPECT_EQ(GameManager::coin(), coins + 100);
  const size_t before = AttributeNotifier::attributeUnits().size();
  EXPECT_TRUE(chest.GetGetfreeRewards());
  EXPECT_FALSE(chest.GetGetfreeRewards());
  EXPECT_EQ(GameManager::coin(), coins + 300);
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), before + 1);
  EXPECT_EQ(getted, 2);
  EXPECT_EQ(flagAtPayment, (std::vector<bool>{true, true}));
  EXPECT_TRUE(chest.hasGetAll());
  EXPECT_EQ(Archive::GetBool("level_01_l1_survive_2_HasGetfreeRewardsGetted"), true);

  const auto boxes = platform->Named("zq_get_chapterbox");
  ASSERT_EQ(boxes.size(), 2u);
  // Compared through TrackValue so that the test does not depend on how a truth value is written
  // out.
  EXPECT_EQ(boxes[0]->Param("ad"), TrackValue(false).ToString());
  EXPECT_EQ(boxes[1]->Param("ad"), TrackValue(true).ToString());
}

TEST_F(ProgressionTest, PermanentBonusesEnterTheRegistryHeroThenChestsThenTalents) {
  // The later level's flag is written first on purpose. The registry has to follow the order of
  // the levels, not the order in which the settings were stored.
  Archive::SetBool("level_02_l2_clear_HasGetfreeRewardsGetted", true);
  Archive::SetBool("level_01_l1_survive_2_HasGetfreeRewardsGetted", true);
  Archive::SetInt("talentfield_tf_mightUpgradeTimes", 2);
  Init();
  const auto keys = RegistryKeys();
  // Two units from the hero, one from each of the two chests and one from the talent line.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0], "m_hw_atk_plus");
  EXPECT_EQ(keys[1], "m_player_hp_plus");
  EXPECT_EQ(AttributeNotifier::attributeUnits()[2], levels().levels[0]->chestRewards[0]->attributeUnits[0]);
  EXPECT_EQ(AttributeNotifier::attributeUnits()[3], levels().levels[1]->chestRewards[2]->attributeUnits[0]);
  EXPECT_EQ(keys[4], "m_pw_atk_up");
  EXPECT_FLOAT_EQ(AttributeNotifier::attributeUnits()[4]->value, 0.1f);
  // "zq_init_info" reports the levels through the managers.
  platform->sent.clear();
  // The list was cleared just before, so entry 0 is the first event this call sends.
  GameManager::Track("x");
  EXPECT_EQ(platform->sent.at(0).Param("play_max_lev"), "1");
}

TEST_F(ProgressionTest, PlayCountsAndBestTime) {
  Init();
  Level& first = *levels().levels[0];
  first.AddPlayTimes();
  first.AddFailTimes();
  first.AddFailTimes();
  EXPECT_EQ(Archive::GetInt("level_data_0level_01PlayTimes"), 1);
  EXPECT_EQ(Archive::GetInt("level_data_0level_01FailTimes"), 2);
  // A new recording starts from zero. The second one reaches 10 s, which does not beat 30, so the
  // best time stays; had the timer run on, it would be 40.
  first.levelData->StartRecord();
  Step(30, 1.f);
  first.levelData->PauseRecord();
  first.RefreshMaxGameTime();
  EXPECT_NEAR(first.maxGameTime, 30.f, 1e-3);
  first.levelData->StartRecord();
  Step(10, 1.f);
  first.RefreshMaxGameTime();
  EXPECT_NEAR(Archive::GetFloat("level_data_0level_01MaxGameTime"), 30.f, 1e-3);
  Restart();
  // The level is fetched again, because the reference taken earlier belongs to the managers from
  // before the restart.
  EXPECT_EQ(levels().levels[0]->failTimes, 2);
  EXPECT_NEAR(levels().levels[0]->maxGameTime, 30.f, 1e-3);
}

// --- talents ---------------------------------------------------------------------------------------

TEST(TalentPrices, CurveAndRefund) {
  const std::vector<int> costs = {100, 200, 400};
  struct Case {
    int bought, price, refund;
  };
  // Past the end of the list the last price repeats, and the refund adds up the prices of all
  // steps bought. Six steps cost 100 + 200 + 400 and three more times 400, which is 1900.
  const Case cases[] = {{0, 100, 0}, {1, 200, 100}, {2, 400, 300}, {3, 400, 700}, {4, 400, 1100}, {6, 400, 1900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bought);
    EXPECT_EQ(TalentManager::UpgradeCostAt(costs, c.bought), c.price);
    EXPECT_EQ(TalentManager::RefundOf(costs, c.bought), c.refund);
  }
}

TEST_F(ProgressionTest, TalentLinesApplyTheirLevelAndResetRefundsWhatWasPaid) {
  // Nine is more than this line has, so it starts full at 5. Those five steps count towards the
  // price of every other line.
  Archive::SetInt("talentfield_tf_toughnessUpgradeTimes", 9);
  Init();
  ASSERT_EQ(talents().talentFields.size(), 5u);
  TalentField& might = *talents().talentFields[0];
  TalentField& toughness = *talents().talentFields[1];
  EXPECT_EQ(toughness.upgradeTimes, 5);
  EXPECT_TRUE(toughness.isMax());
  EXPECT_FALSE(toughness.Upgrade());

  int paid = 0;
  for (int i = 0; i < 3; ++i) {
    // The price is read before the upgrade, which raises it. It depends on the steps bought in all
    // lines together, so the first step of this line costs the sixth price, 410.
    paid += talents().currentUpgradeCost();
    ASSERT_TRUE(might.Upgrade());
  }
  EXPECT_EQ(Archive::GetInt("talentfield_tf_mightUpgradeTimes"), 3);
  ASSERT_EQ(might.attributeUnits().size(), 1u);
  EXPECT_FLOAT_EQ(might.attributeUnits()[0]->value, 0.15f);  // row 3 alone, not a sum
  const auto sent = platform->Named("zq_upgrade_talent");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]->Param("talent_lev"), "3");

  // The five levels bought before were paid at the first five prices.
  EXPECT_EQ(paid, 410 + 500 + 600);
  EXPECT_EQ(talents().totalUpgradeCost(), 100 + 150 + 200 + 260 + 330 + paid);
  int resets = 0;
  for (auto& f : talents().talentFields) f->onReset.Add([&] { ++resets; });
  const size_t registryBefore = AttributeNotifier::attributeUnits().size();
  talents().Reset();
  // Two of the five lines had steps, and only these raise the event, give up their unit and store
  // a 0. The untouched lines are not written, which the default of -1 shows.
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(talents().totalUpgradeTimes(), 0);
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), registryBefore - 2);
  EXPECT_EQ(Archive::GetInt("talentfield_tf_mightUpgradeTimes", -1), 0);
  EXPECT_EQ(Archive::GetInt("talentfield_tf_insightUpgradeTimes", -1), -1);  // never stored
}

TEST_F(ProgressionTest, TalentSelection) {
  Init();
  TalentField& first = *talents().talentFields[0];
  TalentField& second = *talents().talentFields[1];
  EXPECT_TRUE(first.selected());
  std::vector<std::string> order;
  // Three listeners write into one list, so that it shows the order: the line left, the line
  // chosen, then the manager.
  first.onSelectChanged.Add([&] { order.push_back("old"); });
  second.onSelectChanged.Add([&] { order.push_back("new"); });
  talents().onSelectChanged.Add([&] { order.push_back("manager"); });
  first.Select();
  EXPECT_TRUE(order.empty());
  second.Select();
  EXPECT_EQ(order, (std::vector<std::string>{"old", "new", "manager"}));
}

}  // namespace
