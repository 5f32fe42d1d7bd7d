/*
 * Checks how entities take a hit and how the world keeps track of them. A Striker supplies
 * critical odds and a multiple, BeAttack turns them and a scripted random draw into a damage
 * value, and a Target records what its two hooks receive. The fixture also logs the shared
 * Entity::onBeAttack event, so a test can tell an accepted hit from a refused one. Removals are
 * checked against the static state of World, where a deferred Destroy shows up only after Step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "battle/DamageHandle.h"
#include "battle/Entity.h"
#include "battle/Layer.h"
#include "battle/World.h"
#include "engine/world/Animator.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::Entity;
using Skarnoth::World;

namespace {

// An attacker with damage traits.
class Striker : public Component, public IDamageHandle {
  SK_COMPONENT(Striker, Component)

 public:
  float odds = 0.f;
  float multiple = 1.f;
  Color tint{1, 0, 0, 1};
  Color color() override { return tint; }
  float atkStrikeMultiple() override { return multiple; }
  float atkStrikeOdds() override { return odds; }
};

// A victim that records what reaches its hooks and may refuse hits.
class Target : public Entity {
  SK_COMPONENT(Target, Entity)

 public:
  bool refuse = false;
  bool actsAsEnemy = false;
  std::vector<int> damage;
  std::vector<float> multiples;
  std::vector<Vector3> points, forwards;
  // Refuses before recording anything, so damage, points and forwards hold accepted hits only and
  // share one index per hit.
  bool OnNotifyBeAttack(Component*, int atk, Vector3 hitPoint, Vector3 hitForward) override {
    if (refuse) return false;
    damage.push_back(atk);
    points.push_back(hitPoint);
    forwards.push_back(hitForward);
    return true;
  }
  // Runs after a hit is accepted, so multiples stays in step with damage: entry 0 of both belongs
  // to the same hit. A multiple of 1 is what an ordinary hit reports.
  void OnNotifyBeAttackSucceed(Component*, int, Vector3, Vector3, float, float strikeMultiple) override {
    multiples.push_back(strikeMultiple);
  }
  // The world only keeps and compares the pointer; it never uses it as an
  // enemy, so any distinct address stands in for one.
  Skarnoth::Enemy* enemy() override { return actsAsEnemy ? reinterpret_cast<Skarnoth::Enemy*>(this) : nullptr; }
};

class EntityTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    striker = GameObject::Create("striker")->AddComponent<Striker>();
    Entity::onBeAttack.Add([this](Component* attacker, Entity* victim) {
      events.push_back({attacker, victim});
    });
  }
  // The object is inactive while the component is added, which holds back the creation step until
  // SetActive(true). By then actsAsEnemy is set, so enemy() already gives its final answer when
  // the world asks.
  Target* MakeTarget(const char* name, bool enemy = false) {
    auto* go = GameObject::Create(name);
    go->SetActive(false);  // the flag must be set before the creation step
    auto* t = go->AddComponent<Target>();
    t->actsAsEnemy = enemy;
    go->SetActive(true);
    return t;
  }
  Striker* striker = nullptr;
  std::vector<std::pair<Component*, Entity*>> events;
};

// The masks run from 1 << 8 = 256 to 1 << 14 = 16384. Mask_All is -1 because that sets every bit
// of a two's complement int.
TEST(LayerTest, MasksAreOneBitPerLayer) {
  EXPECT_EQ(Layer::Mask_Player, 256);
  EXPECT_EQ(Layer::Mask_Enemy, 512);
  EXPECT_EQ(Layer::Mask_AnimateTrigger, 1024);
  EXPECT_EQ(Layer::Mask_SceneItem, 2048);
  EXPECT_EQ(Layer::Mask_Obstacle, 4096);
  EXPECT_EQ(Layer::Mask_ObstacleIgnoreHit, 8192);
  EXPECT_EQ(Layer::Mask_SceneItemMagnet, 16384);
  EXPECT_EQ(Layer::Mask_All, -1);
}

TEST_F(EntityTest, CriticalHitsFollowTheOddsAgainstTheDraw) {
  // A hit is critical when the draw is strictly below the odds: at 50, draw 49 is critical and 50
  // is not. The 0.5 rows show that the odds keep their fraction, since rounding down to 0 would
  // make draw 0 an ordinary hit.
  struct Case {
    float odds;
    int draw;
    bool critical;
  } cases[] = {{0.f, 0, false}, {100.f, 99, true}, {50.f, 49, true}, {50.f, 50, false}, {0.5f, 0, true}, {0.5f, 1, false}};
  for (const Case& c : cases) {
    Target* t = MakeTarget("victim");
    auto random = ScriptRandom({c.draw});
    striker->odds = c.odds;
    striker->multiple = 2.f;
    t->BeAttack(striker, 10, {1, 0, 2}, {0, 0, 1}, 0.f);
    SCOPED_TRACE(testing::Message() << "odds " << c.odds << " draw " << c.draw);
    EXPECT_EQ(random->intDraws, 1u);
    ASSERT_EQ(t->damage.size(), 1u);
    EXPECT_EQ(t->damage[0], c.critical ? 20 : 10);
    EXPECT_EQ(t->multiples[0], c.critical ? 2.f : 1.f);
  }
}

TEST_F(EntityTest, CriticalDamageIsTruncatedAndZeroStillCounts) {
  ScriptRandom({0});
  striker->odds = 100.f;
  Target* t = MakeTarget("victim");
  // 7 * 1.5 = 10.5 loses its fraction and gives 10; below, 1 * 0.5 gives 0.
  striker->multiple = 1.5f;
  t->BeAttack(striker, 7, {}, {}, 0.f);
  striker->multiple = 0.5f;
  t->BeAttack(striker, 1, {}, {}, 0.f);
  striker->multiple = 1e12f;  // beyond the int range: held at its end
  t->BeAttack(striker, 5, {}, {}, 0.f);
  striker->multiple = std::numeric_limits<float>::quiet_NaN();  // no number: no critical hit
  t->BeAttack(striker, 6, {}, {}, 0.f);
  EXPECT_EQ(t->damage, (std::vector<int>{10, 0, std::numeric_limits<int>::max(), 6}));
  // The multiple is reported as the attacker gave it, even when the damage was capped at the int
  // limit. The NaN hit reports 1 like an ordinary hit.
  EXPECT_EQ(t->multiples, (std::vector<float>{1.5f, 0.5f, 1e12f, 1.f}));
  ASSERT_EQ(events.size(), 4u) << "a hit of 0 is still an accepted hit";
  EXPECT_EQ(events[1].first, striker);
  EXPECT_EQ(events[1].second, t);
}

TEST_F(EntityTest, AnAttackerWithoutTraitsDrawsNothingAndNeverCrits) {
  auto random = ScriptRandom({0});
  auto* plain = GameObject::Create("rock")->AddComponent<Entity>();
  Target* t = MakeTarget("victim");
  t->BeAttack(plain, 9, {}, {}, 0.f);
  t->BeAttack(nullptr, 4, {}, {}, 0.f);
  EXPECT_EQ(random->intDraws, 0u);
  EXPECT_EQ(t->damage, (std::vector<int>{9, 4}));
  EXPECT_EQ(t->multiples, (std::vector<float>{1.f, 1.f}));
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(EntityTest, ARefusedHitHasNoFeedbackAndNoEvent) {
  Target* t = MakeTarget("victim");
  t->refuse = true;
  t->BeAttack(striker, 5, {}, {}, 3.f);
  EXPECT_TRUE(t->multiples.empty());
  EXPECT_TRUE(events.empty());
  // A bare entity (grave, obstacle, pick-up) accepts every hit and changes nothing.
  auto* bare = GameObject::Create("stone")->AddComponent<Entity>();
  bare->BeAttack(striker, 5, {}, {}, 3.f);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, bare);
}

TEST_F(EntityTest, TheAreaFormHitsAtTheVictimAlongTheUnnormalisedOffset) {
  Target* t = MakeTarget("victim");
  t->transform()->SetPosition({3, 0, 4});
  // The vector argument is the attacker's position, not a hit point. With the victim at (3, 0, 4),
  // an attacker at (1, 0, 1) gives the forward (2, 0, 3), left at its full length.
  t->BeAttack(striker, 6, Vector3{1, 0, 1}, 2.f);
  t->BeAttack(striker, 6, Vector3{3, 0, 4}, 2.f);
  ASSERT_EQ(t->points.size(), 2u);
  EXPECT_EQ(t->points[0], Vector3(3, 0, 4));
  EXPECT_EQ(t->forwards[0], Vector3(2, 0, 3));
  EXPECT_EQ(t->forwards[1], Vector3::zero()) << "standing on the attacker gives no direction";
}

TEST_F(EntityTest, TheWorldKeepsOnlyEnemiesAndReportsEveryRemoval) {
  std::vector<std::string> removed;
  World::onEntityRemoved.Add([&](Entity* e) { removed.push_back(e->gameObject()->name()); });
  Target* a = MakeTarget("a", true);
  Target* pickup = MakeTarget("pickup");
  Target* b = MakeTarget("b", true);
  // The pickup's enemy() is null, so it is left out, while a and b stay in creation order.
  ASSERT_EQ(World::enemies.size(), 2u);
  EXPECT_EQ(World::enemies[0], a->enemy());
  EXPECT_EQ(World::enemies[1], b->enemy());

  // Only the component goes: the entity leaves at once, its object stays.
  GameObject* aObject = a->gameObject();
  // The component is gone after this call, so its object was fetched beforehand. The removal is
  // reported inside the call, without a Step.
  DestroyImmediate(a);
  EXPECT_EQ(World::enemies.size(), 1u);
  EXPECT_EQ(removed, (std::vector<std::string>{"a"}));
  EXPECT_NE(Object::Find(aObject->id()), nullptr);

  pickup->Destroy();
  EXPECT_EQ(removed.size(), 1u) << "the object goes at the end of the frame";
  Step();
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "pickup"})) << "non-enemies are reported too";
  EXPECT_EQ(World::enemies.size(), 1u);
  b->Destroy();
  Step();
  EXPECT_TRUE(World::enemies.empty());
  // Removing an enemy no longer kept only raises the event.
  Target* stray = MakeTarget("stray", true);
  // The first call takes the stray off the list and the second finds nothing to take, yet both
  // raise the event, hence the count of 2. The null call must raise none, since the listener
  // dereferences its argument.
  World::Remove(stray);
  World::Remove(stray);
  World::Remove(nullptr);
  EXPECT_TRUE(World::enemies.empty());
  EXPECT_EQ(std::count(removed.begin(), removed.end(), "stray"), 2);
}

TEST_F(EntityTest, TheWorldObjectIsMadeOnceAndClearedWithItsScene) {
  EXPECT_EQ(World::active(), nullptr);
  World* w = World::EnsureCreation();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->gameObject()->name(), "__WORLD__");
  EXPECT_EQ(World::EnsureCreation(), w);
  engine::Destroy(w->gameObject());
  Step();
  EXPECT_EQ(World::active(), nullptr);
  World* again = World::EnsureCreation();
  EXPECT_NE(again, nullptr);
  engine::Destroy(again->gameObject());
  Step();
}

TEST_F(EntityTest, CreateReturnsTheTemplatesComponentOrAddsOne) {
  Entity* hero = Entity::Create<Entity>("Entities/Test/Hero", nullptr);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->gameObject()->GetComponents<Entity>().size(), 1u) << "the template's own entity, none added";
  Target* plain = Entity::Create<Target>("Entities/Test/Plain", hero->transform());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->transform()->parent(), hero->transform());
  // A missing template gives null rather than a bare object, and the path appears in the log.
  EXPECT_EQ(Entity::Create<Target>("Entities/Test/Missing", nullptr), nullptr);
  EXPECT_GE(logs->Count("Entities/Test/Missing"), 1u);
}

TEST_F(EntityTest, TheAnimatorIsLookedUpUntilOneExists) {
  Target* t = MakeTarget("victim");
  EXPECT_EQ(t->animator(), nullptr);
  auto* child = GameObject::Create("child", t->transform());
  child->AddComponent<Animator>();
  EXPECT_EQ(t->animator(), nullptr) << "only the entity's own object counts";
  Animator* a = t->gameObject()->AddComponent<Animator>();
  EXPECT_EQ(t->animator(), a);
  // The found animator is not held past its life, so the next lookup gives null instead of a dead
  // pointer.
  DestroyImmediate(a);
  EXPECT_EQ(t->animator(), nullptr);
}

}  // namespace
