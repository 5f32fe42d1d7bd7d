/*
 * Checks one run through a level: experience, the run timer, the modifiers a run adds and removes,
 * the cards taken, and the draws that offer new ones. Cards come from rows made for these cases
 * and are put straight into the run's pool. A scripted random source answers each request and
 * records its bounds, which show the weights and the order of a draw. A draw first admits cards
 * from the pool, one request per entry, then picks up to three of the admitted, and sorts the
 * offer by the cards' order.
 */
#include "tests/data/ProgressionFixture.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/time/Time.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;

// The last three arguments are the keys of the cards that join the pool afterwards, the modifier
// and its value. Left empty, the card changes neither the pool's supply nor the registry.
std::string Card(const std::string& key, const std::string& group, const std::string& slot, int star, int order,
                 int weight, const std::string& subsequent = "", const std::string& attribute = "",
                 const std::string& values = "") {
  return key + "%^%" + group + "%^%" + slot + "%^%" + std::to_string(star) + "%^%" + std::to_string(order) + "%^%" +
         std::to_string(weight) + "%^%@14001%^%card_power%^%card_bg_1%^%card_frame_1%^%" + subsequent + "%^%%^%" +
         attribute + "%^%" + values;
}

class RunStateTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    // Written before Init so that the first two levels, the ones used here, are within reach.
    Archive::SetInt("max_level_index", 1);
    Init();
    // Borrowed from the level, which owns it, so it must not be used once TearDown has reset the
    // managers.
    run = levels().levels[0]->levelData.get();
    rows = std::make_unique<FixtureRows<CardTemplate>>(kCards);
  }
  void TearDown() override {
    // Restored here and not at the end of the test, because a failed ASSERT leaves the body early
    // and would let the stopped time reach the next test.
    engine::Time::SetTimeScale(1.f);
    ProgressionTest::TearDown();
  }
  // Marks `count` groups of a kind as held, from G35 on.
  void Hold(std::map<cardGroup, const CardTemplate*>& held, int count) {
    // The same card stands for every group, so the map's keys and size are what counts. The first
    // group is that card's own.
    for (int i = 0; i < count; ++i) held[static_cast<cardGroup>(10 + i)] = card("held");
  }

  const CardTemplate* card(const std::string& key) const { return (*rows)[key]; }

  LevelData* run = nullptr;
  std::unique_ptr<FixtureRows<CardTemplate>> rows;
  // The weights 1, 0 and 3 of a, b and c tell the picks of a draw apart by the bounds of its
  // requests. Changing a weight, star or order here changes the scripts and expected calls below.
  const std::vector<std::string> kCards{
      Card("a", "G25", "attribute", 1, 1, 1), Card("b", "G26", "attribute", 1, 2, 0),
      Card("c", "G27", "attribute", 1, 3, 3), Card("z1", "G25", "attribute", 1, 3, 0),
      Card("z2", "G26", "attribute", 1, 1, 0), Card("z3", "G27", "attribute", 1, 2, 0),
      Card("neg", "G25", "attribute", 1, 1, -5), Card("held", "G35", "attribute", 1, 9, 1),
      Card("p", "G25", "attribute", 1, 1, 1), Card("q", "G26", "attribute", 1, 2, 1),
      Card("sp", "G25", "skill", 1, 1, 1), Card("sq", "G26", "skill", 1, 2, 1),
      Card("e1", "G28", "attribute", 1, 7, 1), Card("e2", "G29", "attribute", 1, 7, 1),
      Card("t1", "G40", "skill", 3, 5, 1), Card("t2", "G41", "skill", 3, 6, 1),
      Card("low", "G25", "attribute", 1, 4, 1), Card("high", "G26", "attribute", 1, 2, 1),
      Card("src", "G30", "attribute", 2, 1, 1, "c_power_2,,c_rapid_1,nope", "m_pw_atk_up", "0.1"),
  };
};

// A null entry becomes text, so a wrong draw fails the comparison instead of crashing the test.
std::vector<std::string> Keys(const std::vector<const CardTemplate*>& list) {
  std::vector<std::string> out;
  for (const CardTemplate* c : list) out.push_back(c ? c->key : "<null>");
  return out;
}

// --- experience and timer --------------------------------------------------------------------------

TEST_F(RunStateTest, ExperienceLevelsAndProgress) {
  run->Start();  // level 1: rows at 0, 4, 11, 21, 34, 50 ...
  EXPECT_EQ(run->playerExpLevel, 1);
  EXPECT_EQ(run->cardPool.size(), 11u);
  int expEvents = 0;
  run->onExpChanged.Add([&] { ++expEvents; });
  struct Case {
    int add;
    bool canUpgrade;
    float progress;
  };
  // The amounts add up to 0, 2, 3 and 4, measured against the 4 needed for level 2. Adding 0
  // raises the event as well, so four are expected.
  const Case cases[] = {{0, false, 0.f}, {2, false, 0.5f}, {1, false, 0.75f}, {1, true, 1.f}};
  for (const Case& c : cases) {
    run->AddExp(c.add);
    EXPECT_EQ(run->canUpgradeGameLevel(), c.canUpgrade) << run->expCount;
    EXPECT_FLOAT_EQ(run->playerExpLevelProgress(), c.progress) << run->expCount;
  }
  EXPECT_EQ(expEvents, 4);
  // Experience alone does not raise the level; the caller has to ask. Progress then counts from
  // the new level's own threshold, so 4 reads as 0 of the 7 up to 11.
  run->UpgradeGameLevel();
  EXPECT_EQ(run->playerExpLevel, 2);
  EXPECT_FLOAT_EQ(run->playerExpLevelProgress(), 0.f);
  EXPECT_EQ(run->playerExpLevelDescription(), "2");

  // One pick-up across three thresholds: the levels follow one by one.
  run->AddExp(30);  // 34
  int ups = 0;
  // With 34, the thresholds 11, 21 and 34 are reached and 50 is not, so the loop ends after three
  // levels.
  while (run->canUpgradeGameLevel()) {
    run->UpgradeGameLevel();
    ++ups;
  }
  EXPECT_EQ(ups, 3);
  EXPECT_EQ(run->playerExpLevel, 5);
  EXPECT_EQ(run->cardPool.size(), 14u);  // slam and nova at 3, aura at 5
  EXPECT_FLOAT_EQ(run->playerExpLevelProgress(), 0.f);

  run->playerExpLevel = 20;  // the top row
  EXPECT_TRUE(run->isMaxPlayerExpLevel());
  EXPECT_FALSE(run->canUpgradeGameLevel());
  EXPECT_FLOAT_EQ(run->playerExpLevelProgress(), 1.f);
  EXPECT_EQ(run->playerExpLevelDescription(), StringTemplate::Tem("@5022")->text);

  run->playerExpLevel = 5;
  // The level is back at 5, so the number of cards decides alone: 50 are still allowed, and the
  // 51st ends the levelling.
  for (int i = 0; i < 50; ++i) run->allCards.push_back(card("a"));
  EXPECT_FALSE(run->isMaxPlayerExpLevel());
  run->allCards.push_back(card("a"));
  EXPECT_TRUE(run->isMaxPlayerExpLevel());
  run->Clear();
}

TEST_F(RunStateTest, TheRunTimerLeavesOutPausesAndStoppedTime) {
  run->StartRecord();
  Step(40, 1.f);
  EXPECT_NEAR(run->gameTime(), 40.f, 1e-3);
  run->PauseRecord();  // the hero died
  Step(8, 1.f);
  EXPECT_NEAR(run->gameTime(), 40.f, 1e-3);
  run->ResumeRecord();  // revived
  run->ResumeRecord();  // a second resume changes nothing
  Step(5, 1.f);
  EXPECT_NEAR(run->gameTime(), 45.f, 1e-3);
  engine::Time::SetTimeScale(0.f);  // a card panel is open
  Step(10, 1.f);
  EXPECT_NEAR(run->gameTime(), 45.f, 1e-3);
  engine::Time::SetTimeScale(1.f);
  run->PauseRecord();
  // Pausing twice must not add the last stretch a second time.
  run->PauseRecord();
  EXPECT_NEAR(run->gameTime(), 45.f, 1e-3);
}

TEST_F(RunStateTest, StartAndClearLeaveTheRegistryAsItWas) {
  LevelData& second = *levels().levels[1]->levelData;  // level bonus m_enemy_hp_up 0.3
  // A copy and not a reference, because it has to keep the state from before the run.
  const std::vector<AttributeUnitRef> before = AttributeNotifier::attributeUnits();
  second.Start();
  // The armour card of the ranger (the only unlocked slot at hero level 1), then the level's bonus.
  ASSERT_EQ(second.playerCards.size(), 1u);
  EXPECT_EQ(second.playerCards[0]->key, "pc_armor_1");
  auto keys = RegistryKeys();
  ASSERT_EQ(keys.size(), before.size() + 2);
  EXPECT_EQ(keys[before.size()], "m_player_hp_plus");
  EXPECT_EQ(keys[before.size() + 1], "m_enemy_hp_up");
  const AttributeUnitRef levelUnit = second.levelAttIncrementUnits.at(0);

  second.AddKillNumber(3);
  second.AddCoin(7);
  second.TriggerReborn();
  second.AddNewCard(card("src"), "1in3");
  // The card taken brings one modifier on top of the armour's and the level's.
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), before.size() + 3);
  second.Clear();
  // Both content and order have to match: Clear removes the run's own units and leaves the
  // permanent ones untouched.
  EXPECT_EQ(AttributeNotifier::attributeUnits(), before);
  EXPECT_EQ(second.killNumber, 0);
  EXPECT_EQ(second.coinCount, 0);
  EXPECT_EQ(second.rebornTimes, 0);
  EXPECT_TRUE(second.cardPool.empty());
  EXPECT_TRUE(second.allCards.empty());
  EXPECT_TRUE(second.attributeCards.empty());

  // The next run starts from zero with the same level bonus objects.
  second.Start();
  EXPECT_EQ(second.levelAttIncrementUnits.at(0), levelUnit);
  EXPECT_EQ(second.cardPool.size(), 11u);
  second.Start();  // started again without a Clear: nothing twice
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), before.size() + 2);
  second.Clear();
  EXPECT_EQ(AttributeNotifier::attributeUnits(), before);
}

TEST_F(RunStateTest, TakingACard) {
  run->Start();
  std::vector<std::string> taken;
  run->onAddNewCard.Add([&](const CardTemplate* c) { taken.push_back(c->key); });
  // Put in twice to show that taking a card removes one entry and not every entry of that card.
  run->cardPool.push_back(card("src"));
  run->cardPool.push_back(card("src"));
  const size_t pool = run->cardPool.size();
  platform->sent.clear();
  run->AddGetallCardTimes();
  run->AddNewCard(card("src"), "openbox");
  // One of the two entries leaves; c_power_2 and c_rapid_1 join, the empty part and the unknown key are skipped.
  EXPECT_EQ(run->cardPool.size(), pool - 1 + 2);
  EXPECT_EQ(std::count(run->cardPool.begin(), run->cardPool.end(), card("src")), 1);
  EXPECT_EQ(Keys(run->cardPool).back(), "c_rapid_1");
  // Cards of the attribute slot are held by group, so this one is found under its own.
  EXPECT_EQ(run->attributeCards.at(cardGroup::G30), card("src"));
  EXPECT_EQ(taken, (std::vector<std::string>{"src"}));
  const auto sent = platform->Named("zq_get_card");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->Param("id"), "src");
  EXPECT_EQ(sent[0]->Param("method"), "openbox");
  run->AddCard2Pool({nullptr, card("a")});
  EXPECT_EQ(run->cardPool.back(), card("a"));
  EXPECT_EQ(std::count(run->cardPool.begin(), run->cardPool.end(), nullptr), 0);
  run->Clear();
}

// --- the one-in-three draw -------------------------------------------------------------------------

TEST_F(RunStateTest, WeightedDrawsWalkTheCandidatesInOrder) {
  struct Case {
    int r;
    Calls draws;  // after the admission
  };
  // The weights add up to 4. The answer 0 falls to a, and 1 to 3 fall to c, since b takes no
  // share. With a gone, 3 is left for c, and b alone has no weight, so it is drawn by count as {0,
  // 1}.
  const Case cases[] = {
      {0, {{0, 4}, {0, 3}, {0, 1}}},  // the first card; then c by weight, b by the fallback
      {1, {{0, 4}, {0, 1}, {0, 1}}},  // the third card; then a, then b
      {2, {{0, 4}, {0, 1}, {0, 1}}},
      {3, {{0, 4}, {0, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    run->cardPool = {card("a"), card("b"), card("c")};
    // The first three answers admit the cards in pool order, and the last three draw them.
    auto random = Script({0, 0, 0, c.r, 0, 0});
    EXPECT_EQ(Keys(run->Random3Cards()), (std::vector<std::string>{"a", "b", "c"}));
    Calls expected = {{0, 3}, {0, 2}, {0, 1}};
    expected.insert(expected.end(), c.draws.begin(), c.draws.end());
    // The offer is sorted and reads the same in every case, so the recorded bounds are what shows
    // which card was drawn.
    EXPECT_EQ(random->calls, expected);
    EXPECT_EQ(run->cardPool.size(), 3u);
  }
}

TEST_F(RunStateTest, WeightlessCandidatesAreDrawnUniformly) {
  run->cardPool = {card("z1"), card("z2"), card("z3")};
  // With no weight at all the number of cards is the bound. The answer 2 takes z3, then come z1
  // and z2, and their orders 2, 3 and 1 sort them to z2, z3, z1.
  auto random = Script({0, 0, 0, 2, 0, 0});
  EXPECT_EQ(Keys(run->Random3Cards()), (std::vector<std::string>{"z2", "z3", "z1"}));
  EXPECT_EQ(random->calls, (Calls{{0, 3}, {0, 2}, {0, 1}, {0, 3}, {0, 2}, {0, 1}}));

  // A negative weight counts as nothing.
  run->cardPool = {card("neg"), card("c")};
  random = Script({0, 0, 0, 0});
  EXPECT_EQ(Keys(run->Random3Cards()), (std::vector<std::string>{"neg", "c"}));
  // The bound of 3 is the weight of c alone. Had -5 been added in, the sum would be below zero and
  // the draw would go wrong.
  EXPECT_EQ(random->calls, (Calls{{0, 2}, {0, 1}, {0, 3}, {0, 1}}));
}

TEST_F(RunStateTest, AtMostSixGroupsOfEachKind) {
  struct Case {
    bool skill;
    int held;
    std::vector<std::string> offer;
  };
  const Case cases[] = {
      {false, 5, {"p", "held"}},  // the first new group drawn out fills the sixth place
      {false, 6, {"held"}},
      {true, 5, {"sp"}},
      {true, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skill) + " " + std::to_string(c.held));
    // All cases share one run, so the groups held in the case before have to go first.
    run->attributeCards.clear();
    run->skillCards.clear();
    Hold(c.skill ? run->skillCards : run->attributeCards, c.held);
    if (c.skill) run->cardPool = {card("sp"), card("sq")};
    else run->cardPool = {card("p"), card("q"), card("held")};
    // With p as the sixth group, q would be a seventh and is turned away, while the card whose
    // group is already held still gets in.
    Script({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Keys(run->Random3Cards()), c.offer);
  }
  // Nothing admitted and every star at 1: the treasure has no card to give.
  run->cardPool = {card("sp"), card("sq")};
  // Two answers are enough: both cards are turned away on admission, so no pick follows.
  Script({0, 0});
  EXPECT_EQ(run->RandomMaxStarCard(), nullptr);
}

TEST_F(RunStateTest, ACardTwiceInThePoolCanBeOfferedTwice) {
  run->cardPool = {card("a"), card("a")};
  // Two answers for admission and two for the picks. The draw works on entries of the pool, so the
  // same card can win twice, and taking it leaves the other entry.
  Script({1, 0, 1, 0});
  EXPECT_EQ(Keys(run->Random3Cards()), (std::vector<std::string>{"a", "a"}));
  run->AddNewCard(card("a"), "1in3");
  EXPECT_EQ(Keys(run->cardPool), (std::vector<std::string>{"a"}));
  run->Clear();
}

TEST_F(RunStateTest, TheOfferIsSortedByOrderKeepingTheDrawOrderOfEqualOrders) {
  run->cardPool = {card("e1"), card("e2"), card("high")};
  // Admission e1, e2, high; draws: e2 (r 1 of 3), high (r 1 of 2), e1.
  Script({0, 0, 0, 1, 1, 0});
  // The pool has e1 before e2, so the reverse here shows that equal orders keep the order of
  // drawing. A sort that is not stable could break this.
  EXPECT_EQ(Keys(run->Random3Cards()), (std::vector<std::string>{"high", "e2", "e1"}));
}

TEST_F(RunStateTest, TheTreasureCard) {
  // Highest star 3, twice: one of the two with equal chance, whatever the group limits.
  Hold(run->skillCards, 6);
  run->cardPool = {card("low"), card("t1"), card("t2")};
  for (int pick : {0, 1}) {
    auto random = Script({pick});
    EXPECT_EQ(run->RandomMaxStarCard(), pick ? card("t2") : card("t1"));
    // A single request over two cards: the lower star is left out beforehand, and no admission
    // takes place.
    EXPECT_EQ(random->calls, (Calls{{0, 2}}));
  }
  // Every star at 1: the lowest order of a normal draw.
  run->skillCards.clear();
  run->cardPool = {card("low"), card("high")};
  // With no higher star the full draw runs, two answers to admit and two to pick. The card with
  // order 2 comes before the one with order 4.
  Script({0, 0, 0, 0});
  EXPECT_EQ(run->RandomMaxStarCard(), card("high"));
  run->cardPool.clear();
  // An empty script makes any request fail the test, so an empty pool has to return null without
  // drawing.
  Script({});
  EXPECT_EQ(run->RandomMaxStarCard(), nullptr);
}

}  // namespace
