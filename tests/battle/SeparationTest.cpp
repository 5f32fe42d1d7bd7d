/*
 * Checks the push that keeps overlapping bodies apart: its size and direction, who may push whom,
 * and how it is blended into an enemy's velocity or the hero's drift. World::Disperse answers for
 * one body through the physics query, while a frame's own pass handles the whole crowd, and many
 * tests use the first as the yardstick for the second. They build a crowd, often run a frame of
 * zero time, note what Disperse gives, then step one real frame and compare. The expected values
 * have to be taken before that step, because the frame changes the velocities they start from.
 * Rows of a table share one world, so each row removes its bodies before the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "battle/Enemy.h"
#include "battle/HeadStone.h"
#include "battle/Layer.h"
#include "battle/Obstacle.h"
#include "battle/Player.h"
#include "battle/Roamer.h"
#include "battle/World.h"
#include "data/Tables.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/tween/Tween.h"
#include "frame/VoskUtils.h"
#include "tests/battle/UnitsFixture.h"

using namespace engine;
using Skarnoth::Enemy;
using Skarnoth::Player;
using Skarnoth::Roamer;
using Skarnoth::World;

namespace {

// Gives the tests the world and builders for bodies that stay put by themselves, so that a change
// in velocity can be put down to the push.
class SeparationTest : public battle_test::UnitsTest {
 protected:
  void SetUp() override {
    UnitsTest::SetUp();
    // Made after the base set-up; the tests call Disperse on this world directly.
    world = World::EnsureCreation();
  }
  // A plain body on the enemy layer.
  static Roamer* Body(Vector3 at, float radius, int weight) {
    auto* go = GameObject::Create("body");
    // Disperse is asked with a layer mask, so the layer decides whether this body is found as a
    // neighbour.
    go->SetLayer(Layer::Enemy);
    go->transform()->SetPosition(at);
    go->AddComponent<CapsuleCollider>()->SetRadius(radius);
    auto* r = go->AddComponent<Roamer>();
    r->bodyWeight = weight;
    return r;
  }
  // A standing enemy (speed 0, so its own movement is zero), at full size:
  // the pop-in is cut short.
  static Enemy* StandingEnemy(Vector3 at) {
    GameObject* go = VoskUtils::Instantiate("Entities/Test/Grunt", nullptr);
    go->transform()->SetPosition(at);
    // The true finishes the pop-in at its end value. A scale still growing would change the
    // capsule's size between the prediction and the frame.
    Tween::Kill(go, true);
    Enemy* e = go->GetComponent<Enemy>();
    e->speed = 0.f;
    return e;
  }
  // The ranger with no skills of its own, so nothing but the crowd moves it.
  static Player* HeroWithoutSkills() {
    // Works on a copy, so the table's own row keeps its skills.
    PlayerTemplate row = *PlayerTemplate::Tem("hero_ranger");
    row.commonSkillList.clear();
    return Player::Create(&row, nullptr, false);
  }
  // n standing enemies on a spiral round the origin: the i-th at angle
  // i * turn, distance first + i * step.
  static std::vector<Enemy*> SpiralOfEnemies(int n, float turn, float first, float step) {
    std::vector<Enemy*> crowd;
    for (int i = 0; i < n; ++i) {
      // With turn 0.7, first 0.3 and step 0.06, enemy 2 stands at angle 1.4 and distance 0.42;
      // enemy 0 is on the x axis at 0.3.
      const float a = static_cast<float>(i) * turn, r = first + step * static_cast<float>(i);
      crowd.push_back(StandingEnemy({r * std::cos(a), 0.f, r * std::sin(a)}));
    }
    return crowd;
  }
  // Every enemy's velocity and the hero's drift after a frame of dt equal,
  // bit for bit, what their own Disperse (the physics world's query) gives.
  void ExpectTheFramesPassEqualsDisperse(const std::vector<Enemy*>& crowd, Player* hero, float dt) {
    std::vector<Vector3> expected;
    for (Enemy* e : crowd) {
      // A start other than zero makes the old velocity's share of the blend count too. At dt 1/30
      // the target's share is 8/30, about 0.27, and the old velocity keeps the rest.
      e->velocity = Vector3{0.1f, 0.f, 0.f};
      expected.push_back(Vector3::Lerp(e->velocity, e->movement() + world->Disperse(e, World::kEnemyDisperseMask), dt * 8.f));
    }
    // The hero's drift starts from zero and its target is the push alone, without a movement term
    // as the enemies have.
    hero->appendMovement = Vector3::zero();
    const Vector3 heroExpected =
        Vector3::Lerp(Vector3::zero(), world->Disperse(hero, World::kPlayerDisperseMask), dt * 8.f);
    // Everything expected is worked out by now; asking Disperse after this step would read the
    // crowd as the frame left it.
    Step(1, dt);
    for (size_t i = 0; i < crowd.size(); ++i) EXPECT_TRUE(SameBits(crowd[i]->velocity, expected[i])) << i;
    EXPECT_TRUE(SameBits(hero->appendMovement, heroExpected));
  }
  // Equal bit for bit: a zero's sign and a NaN count too.
  static ::testing::AssertionResult SameBits(Vector3 got, Vector3 want) {
    // Comparing floats would take -0 for 0 and would fail a NaN against the same NaN, which an
    // overflowing push may produce.
    if (std::memcmp(&got, &want, sizeof got) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") against (" << want.x
                                         << ", " << want.y << ", " << want.z << ")";
  }
  World* world = nullptr;
};

// A body gives way only to a neighbour at least as heavy as itself. At 150 against 100 the heavier
// gets zero while the lighter still gets the whole 3.2, not a share of it.
TEST_F(SeparationTest, OnlyBodiesOfEqualOrGreaterWeightPush) {
  struct Case {
    const char* what;
    int weightA, weightB;
    bool aPushed, bPushed;
  };
  const Case cases[] = {
      {"equal weights push each other", 100, 100, true, true},
      {"the heavier moves only the lighter", 150, 100, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Roamer* a = Body({0, 0, 0}, 0.5f, c.weightA);
    Roamer* b = Body({0.6f, 0, 0}, 0.5f, c.weightB);
    // Both pushes are read with no frame in between, so neither answer depends on the other having
    // moved.
    const Vector3 pa = world->Disperse(a, Layer::Mask_Enemy);
    const Vector3 pb = world->Disperse(b, Layer::Mask_Enemy);
    // Overlap 0.4: a push of 0.4 × 8 straight apart.
    EXPECT_EQ(pa != Vector3::zero(), c.aPushed);
    EXPECT_EQ(pb != Vector3::zero(), c.bPushed);
    if (c.aPushed) {
      EXPECT_NEAR(pa.x, -3.2f, 1e-4f);
    }
    if (c.bPushed) {
      EXPECT_NEAR(pb.x, 3.2f, 1e-4f);
    }
    // Left in place, these two would overlap the next row's pair and add to its pushes.
    DestroyImmediate(a->gameObject());
    DestroyImmediate(b->gameObject());
  }
}

// Centres at distance 0 overlap by the full sum of the radii, so the push is 0.8 × 8 = 6.4 long.
// Without an offset to follow, its direction is drawn at random in the ground plane and brought to
// length 1.
TEST_F(SeparationTest, CoincidentCentresArePushedTheFullLengthSideways) {
  ScriptRandom({0});  // float draws give their lower bound: direction (-1, 0, -1)
  Roamer* a = Body({2, 0, 2}, 0.5f, 100);
  Roamer* b = Body({2, 0, 2}, 0.3f, 100);
  const Vector3 p = world->Disperse(a, Layer::Mask_Enemy);
  EXPECT_NEAR(p.magnitude(), (0.5f + 0.3f) * 8.f, 1e-3f);
  EXPECT_NEAR(p.y, 0.f, 1e-6f);
  (void)b;
}

TEST_F(SeparationTest, TheFrameTimeBlendsVelocityTowardThePush) {
  struct Case {
    const char* what;
    float dt;
    float blend;  // share of the target taken
  };
  const Case cases[] = {
      {"dt 0 freezes it", 0.f, 0.f},
      {"dt 1/16 takes half", 1.f / 16.f, 0.5f},
      {"dt 0.125 replaces it", 0.125f, 1.f},
      {"dt 0.5 replaces it", 0.5f, 1.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Enemy* a = StandingEnemy({0, 0, 0});
    Enemy* b = StandingEnemy({0.8f, 0, 0});
    // A frame of zero time lets the new enemies go through their first update without moving them.
    Step(1, 0.f);
    // Lies along z while the push lies along x, so the old velocity and the target show up in
    // separate components. At half, z falls to 0.5 and x reaches half the push.
    const Vector3 start{0, 0, 1};
    a->velocity = start;
    const Vector3 target = a->movement() + world->Disperse(a, World::kEnemyDisperseMask);
    // With a zero target the rows could not show that the push is taken up.
    ASSERT_NE(target, Vector3::zero());
    Step(1, c.dt);
    // The shares in the table already lie between 0 and 1, so the expected value does not lean on
    // the clamp under test.
    const Vector3 expected = Vector3::LerpUnclamped(start, target, c.blend);
    EXPECT_NEAR(a->velocity.x, expected.x, 1e-3f);
    EXPECT_NEAR(a->velocity.z, expected.z, 1e-3f);
    DestroyImmediate(a->gameObject());
    DestroyImmediate(b->gameObject());
  }
}

// The frame's pass reads the crowd once before the pushes; every enemy and
// the hero must end as their own Disperse says, weights changed after
// creation, an enemy without its capsule and an obstacle included.
TEST_F(SeparationTest, TheFramesPassGivesEachUnitItsOwnPush) {
  Player* hero = HeroWithoutSkills();
  std::vector<Enemy*> crowd = SpiralOfEnemies(40, 0.7f, 0.3f, 0.06f);
  // Enemies 0, 3, 6 and so on weigh 200 and ignore the 100s around them, so the pass has to
  // compare weights for each pair.
  for (size_t i = 0; i < crowd.size(); ++i) crowd[i]->bodyWeight = i % 3 == 0 ? 200 : 100;
  DestroyImmediate(crowd[7]->capsuleCollider.get());  // pushes nobody, still pushed by nothing
  auto* block = GameObject::Create("block");
  block->SetLayer(Layer::Obstacle);
  // About 0.85 from the origin, inside a spiral that runs from 0.3 to 2.64, so the obstacle has
  // enemies round it.
  block->transform()->SetPosition({0.6f, 0.f, 0.6f});
  block->AddComponent<CapsuleCollider>()->SetRadius(0.5f);
  block->AddComponent<Obstacle>();
  Step(1, 0.f);
  const float dt = 1.f / 30.f;
  std::vector<Vector3> expected;
  int pushed = 0;
  for (Enemy* e : crowd) {
    e->velocity = Vector3{0.1f, 0.f, 0.f};
    const Vector3 push = world->Disperse(e, World::kEnemyDisperseMask);
    // The comparison counts as 1 or 0, so this is the number of enemies with a push.
    pushed += push != Vector3::zero();
    expected.push_back(Vector3::Lerp(e->velocity, e->movement() + push, dt * 8.f));
  }
  EXPECT_GT(pushed, 20) << "the crowd is tight enough to push most of it";
  hero->appendMovement = Vector3::zero();
  const Vector3 heroExpected =
      Vector3::Lerp(Vector3::zero(), world->Disperse(hero, World::kPlayerDisperseMask), dt * 8.f);
  // Were the hero not pushed, its check below would compare zero with zero and prove nothing.
  ASSERT_NE(heroExpected, Vector3::zero());
  Step(1, dt);
  for (size_t i = 0; i < crowd.size(); ++i) EXPECT_EQ(crowd[i]->velocity, expected[i]) << i;
  EXPECT_EQ(hero->appendMovement, heroExpected);
  // Paused, nothing is blended.
  const Vector3 before = crowd[0]->velocity;
  // At dt 0 the share is 0, so the velocity stays exactly as it was, however many frames go by.
  Step(3, 0.f);
  EXPECT_EQ(crowd[0]->velocity, before);
}

// The frame's pass bins the bodies itself; it must see what the physics
// world's query sees when a body leaves the query's view in the frame, the
// crowd spreads far or more bodies overlap than the query's buffer holds.
TEST_F(SeparationTest, TheFramesGridSeesWhatThePhysicsQuerySees) {
  struct Case {
    const char* what;
    int enemies;
    // Used as the spiral's step. 30 enemies at 0.06 reach out to 1.94, while 80 at 0.004 all stand
    // within 0.52 of the origin and so overlap in large numbers.
    float spread;  // of the crowd around the hero
    // Runs after the settling frame and before the expected pushes are taken, so both ways of
    // finding neighbours face the changed crowd.
    void (*change)(std::vector<Enemy*>& crowd);
  };
  const Case cases[] = {
      {"a capsule switched off", 30, 0.06f, [](std::vector<Enemy*>& c) { c[4]->capsuleCollider->SetEnabled(false); }},
      {"a capsule destroyed in the frame", 30, 0.06f,
       [](std::vector<Enemy*>& c) { DestroyImmediate(c[5]->capsuleCollider.get()); }},
      {"a body on a layer that does not push", 30, 0.06f,
       [](std::vector<Enemy*>& c) { c[6]->gameObject()->SetLayer(Layer::SceneItem); }},
      {"an enemy gone in the frame", 30, 0.06f, [](std::vector<Enemy*>& c) {
         DestroyImmediate(c[7]->gameObject());
         // The destroyed enemy leaves the list as well, because the comparison and the clean-up go
         // through every pointer in it.
         c.erase(c.begin() + 7);
       }},
      {"a straggler far off", 30, 0.06f,
       [](std::vector<Enemy*>& c) { c[8]->transform()->SetPosition({4000.f, 0.f, -2500.f}); }},
      {"more overlapping than the query holds", 80, 0.004f, [](std::vector<Enemy*>&) {}},
      {"two enemies on one spot", 30, 0.06f,
       [](std::vector<Enemy*>& c) { c[9]->transform()->SetPosition(c[10]->transform()->position()); }},
      {"an enemy standing higher than its neighbours", 30, 0.06f,
       [](std::vector<Enemy*>& c) { c[11]->transform()->SetPosition(c[11]->transform()->position() + Vector3{0.f, 0.3f, 0.f}); }},
      {"a body so wide that its push overflows", 30, 0.06f,
       [](std::vector<Enemy*>& c) { c[12]->capsuleCollider->SetRadius(1e38f); }},
      {"half the crowd made long after the rest", 30, 0.004f,
       [](std::vector<Enemy*>& c) {
         // Enough colliders made between them that their creation orders
         // lie more than 2^15 apart.
         GameObject* spacer = GameObject::Create("spacer");
         // 40000 is above 2^15 = 32768, so the creation orders of old and new capsules differ by
         // more than a signed 16-bit number can hold.
         for (int i = 0; i < 40000; ++i) DestroyImmediate(spacer->AddComponent<CapsuleCollider>());
         DestroyImmediate(spacer);
         // Every other enemy is made anew, which mixes old and new capsules all along the spiral.
         for (size_t i = 0; i < c.size(); i += 2) {
           const Vector3 at = c[i]->transform()->position();
           // A new enemy comes with its prefab's weight, so the one set for this row is carried
           // over.
           const int weight = c[i]->bodyWeight;
           DestroyImmediate(c[i]->gameObject());
           c[i] = StandingEnemy(at);
           c[i]->bodyWeight = weight;
         }
       }},
      {"two enemies a hair apart: no direction, no push", 30, 0.06f,
       [](std::vector<Enemy*>& c) {
         // The distance is tiny but not zero, unlike the row with two enemies on one spot, where a
         // sideways direction is drawn.
         c[9]->transform()->SetPosition(c[10]->transform()->position() + Vector3{4e-6f, 0.f, 0.f});
       }},
  };
  ScriptRandom({0});  // the same sideways push whoever draws it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player* hero = HeroWithoutSkills();
    std::vector<Enemy*> crowd = SpiralOfEnemies(c.enemies, 0.9f, 0.2f, c.spread);
    // One in four is heavy, so the rows cover both pairs that push each other and pairs where only
    // one gives way.
    for (size_t i = 0; i < crowd.size(); ++i) crowd[i]->bodyWeight = i % 4 == 0 ? 200 : 100;
    Step(1, 0.f);
    c.change(crowd);
    ExpectTheFramesPassEqualsDisperse(crowd, hero, 1.f / 30.f);
    for (Enemy* e : crowd) DestroyImmediate(e->gameObject());
    DestroyImmediate(hero->gameObject());
    // Lets a frame pass over the emptied world before the next row fills it.
    Step(1, 0.f);
  }
}

// The frame's pass keeps what it read of each body's capsule from one frame
// to the next; a body changed after a frame that read it must be seen as
// the physics world's query sees it the next frame.
TEST_F(SeparationTest, TheFramesPassSeesABodyChangedSinceTheLastFrame) {
  struct Case {
    const char* what;
    void (*before)(std::vector<Enemy*>& crowd, Player* hero);  // ahead of the frame that reads the crowd
    // Comes after the frame that read the crowd, so values kept from that frame are out of date
    // unless the pass notices the change.
    void (*change)(std::vector<Enemy*>& crowd, Player* hero);
  };
  using Crowd = std::vector<Enemy*>;
  // For rows whose starting state is the plain crowd.
  auto nothing = [](Crowd&, Player*) {};
  // The rows alter enemy 3 or the hero in one way each: capsule shape, pose, parent, layer,
  // enabled state or weight. Where the change needs a special start, such as a capsule already
  // off-centre before its body turns, the first function sets it up.
  const Case cases[] = {
      {"a capsule grown", nothing, [](Crowd& c, Player*) { c[3]->capsuleCollider->SetRadius(0.9f); }},
      {"a capsule shrunk", nothing, [](Crowd& c, Player*) { c[3]->capsuleCollider->SetRadius(0.1f); }},
      {"a raised capsule stretched down to the ground",
       [](Crowd& c, Player*) { c[3]->capsuleCollider->SetCenter({0.f, 1.2f, 0.f}); },
       [](Crowd& c, Player*) { c[3]->capsuleCollider->SetHeight(4.f); }},
      {"a capsule moved off its body", nothing,
       [](Crowd& c, Player*) { c[3]->capsuleCollider->SetCenter({0.7f, 0.f, 0.f}); }},
      {"a body off-centre turned",
       [](Crowd& c, Player*) { c[3]->capsuleCollider->SetCenter({0.7f, 0.f, 0.f}); },
       [](Crowd& c, Player*) { c[3]->transform()->SetLocalRotation(Quaternion::Euler({0.f, 150.f, 0.f})); }},
      {"a raised body squashed down", [](Crowd& c, Player*) { c[3]->capsuleCollider->SetCenter({0.f, 1.2f, 0.f}); },
       [](Crowd& c, Player*) { c[3]->transform()->SetLocalScale({1.f, 0.3f, 1.f}); }},
      {"a body put under a moved object", nothing,
       [](Crowd& c, Player*) {
         Transform* holder = GameObject::Create("holder")->transform();
         holder->SetPosition({0.3f, 0.f, -0.4f});
         holder->SetLocalScale({1.5f, 1.5f, 1.5f});
         // With false the local pose is kept, so the holder's offset and its scale of 1.5 move and
         // enlarge the body in the world although its own transform values stay the same.
         c[3]->transform()->SetParent(holder, false);
       }},
      // (The default layer: no game logic looks for bodies on it.)
      {"a body moved to a layer that does not push", nothing,
       [](Crowd& c, Player*) { c[3]->gameObject()->SetLayer(0); }},
      {"a body moved back to a layer that pushes", [](Crowd& c, Player*) { c[3]->gameObject()->SetLayer(0); },
       [](Crowd& c, Player*) { c[3]->gameObject()->SetLayer(Layer::Enemy); }},
      {"a capsule switched on again", [](Crowd& c, Player*) { c[3]->capsuleCollider->SetEnabled(false); },
       [](Crowd& c, Player*) { c[3]->capsuleCollider->SetEnabled(true); }},
      {"an enemy made heavier", nothing, [](Crowd& c, Player*) { c[3]->bodyWeight = 300; }},
      {"the hero's capsule grown", nothing, [](Crowd&, Player* h) { h->capsuleCollider->SetRadius(1.5f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player* hero = HeroWithoutSkills();
    std::vector<Enemy*> crowd = SpiralOfEnemies(20, 0.9f, 0.6f, 0.08f);
    c.before(crowd, hero);
    Step(1, 1.f / 30.f);  // a frame that reads every body
    // Every enemy's push in crowd order and the hero's last. It captures by reference, so each
    // call asks the physics query about the state at that moment.
    auto pushes = [&] {
      std::vector<Vector3> v;
      for (Enemy* e : crowd) v.push_back(world->Disperse(e, World::kEnemyDisperseMask));
      v.push_back(world->Disperse(hero, World::kPlayerDisperseMask));
      return v;
    };
    const std::vector<Vector3> unchanged = pushes();
    c.change(crowd, hero);
    // A change that moved no push would let an outdated value pass unnoticed, so such a row fails
    // here.
    ASSERT_NE(pushes(), unchanged) << "the change moves some push";
    ExpectTheFramesPassEqualsDisperse(crowd, hero, 1.f / 30.f);
    // Goes through the root so that the holder of the reparented row is removed too; an enemy
    // without a parent is its own root.
    for (Enemy* e : crowd) DestroyImmediate(e->transform()->root()->gameObject());
    DestroyImmediate(hero->gameObject());
    Step(1, 0.f);
  }
}

TEST_F(SeparationTest, TheHeroIsPushedByEnemiesIntoItsDriftAndPushesThemBack) {
  Player* hero = HeroWithoutSkills();
  Enemy* e = StandingEnemy({0.5f, 0, 0});
  // At 0.125 the share is 1, so one frame takes over the whole push: the hero goes toward -x, away
  // from the enemy at +0.5, and the enemy toward +x.
  Step(1, 0.125f);
  EXPECT_LT(hero->appendMovement.x, 0.f);
  EXPECT_GT(e->velocity.x, 0.f);
  // Without a hero only the enemies are separated.
  DestroyImmediate(hero->gameObject());
  // Close to the first enemy, which is the only one left to push it.
  Enemy* other = StandingEnemy({0.9f, 0, 0.1f});
  Step(1, 0.125f);
  EXPECT_NE(other->velocity, Vector3::zero());
}

// The stone sits on the obstacle layer but has a limited weight: enough to push a body of 100, too
// little for one of 150. A rock pushes even a body of 1000000.
TEST_F(SeparationTest, AHeavyEnemyPassesAHeadStoneButNotAnObstacle) {
  Skarnoth::HeadStone* stone = nullptr;
  {
    Transform* fallen = GameObject::Create("fallen")->transform();
    fallen->SetPosition({0, 0, 0});
    stone = Skarnoth::HeadStone::Create(fallen);
  }
  ASSERT_NE(stone, nullptr);
  EXPECT_EQ(stone->gameObject()->layer(), Layer::Obstacle);
  EXPECT_EQ(stone->transform()->position(), Vector3::zero());
  GameObject* rock = VoskUtils::Instantiate("Entities/Obstacles/Rock", nullptr);
  ASSERT_NE(rock, nullptr);
  // Twenty units from the stone, so each row's body meets only one of the two.
  rock->transform()->SetPosition({20, 0, 0});
  struct Case {
    const char* what;
    Vector3 at;
    int weight;
    bool pushed;
  };
  const Case cases[] = {
      {"weight 100 is pushed by the stone", {0.5f, 0, 0}, 100, true},
      {"weight 150 walks through the stone", {0.5f, 0, 0}, 150, false},
      {"weight 150 is pushed by a rock", {20.5f, 0, 0}, 150, true},
      {"the heaviest is pushed by a rock", {20.5f, 0, 0}, 1000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Roamer* r = Body(c.at, 0.5f, c.weight);
    EXPECT_EQ(world->Disperse(r, World::kEnemyDisperseMask) != Vector3::zero(), c.pushed);
    // Removed so that the next row's body at the same spot meets only the stone or the rock.
    DestroyImmediate(r->gameObject());
  }
}

TEST_F(SeparationTest, AHitOnAStoneOrAnObstacleChangesNothingButIsAnnounced) {
  Transform* fallen = GameObject::Create("fallen")->transform();
  Skarnoth::HeadStone* stone = Skarnoth::HeadStone::Create(fallen);
  Obstacle* rock = VoskUtils::Instantiate("Entities/Obstacles/Rock", nullptr)->GetComponent<Obstacle>();
  ASSERT_NE(rock, nullptr);
  // The largest 32-bit int: no body can be heavier, so the weight rule never lets one walk through
  // a rock.
  EXPECT_EQ(rock->weight(), 2147483647);
  EXPECT_GT(rock->radius(), 0.f);
  int announced = 0;
  Skarnoth::Entity::onBeAttack.Add([&](Component*, Skarnoth::Entity*) { ++announced; });
  // The casts give both pointers the common base type that the braced list needs.
  for (Skarnoth::Entity* e : {static_cast<Skarnoth::Entity*>(stone), static_cast<Skarnoth::Entity*>(rock)}) {
    const Vector3 at = e->transform()->position();
    e->BeAttack(nullptr, 50, at, {1, 0, 0}, 5.f);
    // Ten frames leave time for a knock-back to show, should the hit start one.
    Step(10);
    EXPECT_EQ(e->transform()->position(), at);
  }
  // One call for each hit, although neither body moved.
  EXPECT_EQ(announced, 2);
  // Neither the stone nor the rock may be entered among the world's enemies.
  EXPECT_TRUE(World::enemies.empty());
}

}  // namespace
