/*
 * Drives the hero through whole frames and checks what comes out: hit points, state, skills,
 * targets and pick-ups. A test builds a row, turns it into a hero with Player::Create, steps the
 * frames and then reads the hero, its weapons or the log. Many checks depend on whether a frame
 * has run since the last action, so the step counts are part of the expectations; a default step
 * lasts 1/60 s. The rows live in the fixture because the heroes are made from pointers to them,
 * while the active hero and the weapons' call log are static and have to be let go between cases.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "battle/Enemy.h"
#include "battle/Layer.h"
#include "battle/Player.h"
#include "battle/SceneItem.h"
#include "battle/Skill.h"
#include "battle/World.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/world/Animator.h"
#include "engine/world/Renderer.h"
#include "frame/VoskUtils.h"
#include "tests/battle/UnitsFixture.h"

using namespace engine;
using battle_test::TestWeapon;
using Skarnoth::Player;

namespace {

// Heroes made from the shipped hero templates and rows; rows made here keep
// the shipped template and stats but choose the skills and stat values.
class PlayerTest : public battle_test::UnitsTest {
 protected:
  // The base fixture is set up first and torn down last. The collected event is cleared at both
  // ends, so that handlers added by one test do not run in another.
  void SetUp() override {
    UnitsTest::SetUp();
    Skarnoth::BattleEventsForTests::collected().Clear();
    TestWeapon::calls = &calls;
  }
  void TearDown() override {
    // The static pointer aims at a member of this fixture, so it is reset before the fixture dies
    // and leaves it dangling.
    TestWeapon::calls = nullptr;
    Skarnoth::BattleEventsForTests::collected().Clear();
    UnitsTest::TearDown();
  }
  // Adds a skill row owned by the fixture and returns a pointer that lasts as long as the test.
  // The number in the key is the row count after the insertion, so the first row ends in 1 and
  // keys do not repeat within a test.
  const SkillTemplate* SkillRow(SkillType type, std::string resPath = "Entities/Skills/TestPair") {
    SkillTemplate& r = skillRows.emplace_back();
    r.key = "sk_player_test_" + std::to_string(skillRows.size());
    r.type = type;
    r.resPath = std::move(resPath);
    return &r;
  }
  // The Ranger's row with other stat values and skills.
  const PlayerTemplate* HeroRow(std::string values, std::vector<const SkillTemplate*> skills = {}) {
    const PlayerTemplate* ranger = PlayerTemplate::Tem("hero_ranger");
    PlayerTemplate& r = heroRows.emplace_back(*ranger);
    // The values go to the template's stats in order: hit points, share of damage taken, speed,
    // view radius, collect radius. "100,0.8,5,12,2.5" is a hero of 100 hp who takes 80 % of a hit,
    // walks 5 units a second, sees 12 units and collects within 2.5.
    r.attributeSetValues = std::move(values);
    r.commonSkillList = std::move(skills);
    // The common skill is the first of the list. The empty case needs its own branch, as front()
    // of an empty vector is undefined.
    r.commonSkill = r.commonSkillList.empty() ? nullptr : r.commonSkillList.front();
    return &r;
  }
  // Gathers the test weapons under every skill of the type. The pointers are raw, so the tests ask
  // again after stepping instead of keeping an old list.
  static std::vector<TestWeapon*> Weapons(const Player* p, SkillType type) {
    std::vector<TestWeapon*> out;
    for (const auto& s : p->skills(type))
      for (TestWeapon* w : s->gameObject()->GetComponentsInChildren<TestWeapon>()) out.push_back(w);
    return out;
  }
  // A hit from nowhere for `atk`.
  static void Hit(Player* p, int atk) { p->BeAttack(nullptr, atk, p->transform()->position(), {0, 0, 1}, 0.f); }

  // Deques, not vectors: hero rows hold pointers to skill rows, and emplace_back on a deque leaves
  // references to its existing elements valid, while a growing vector would move them.
  std::deque<SkillTemplate> skillRows;
  std::deque<PlayerTemplate> heroRows;
  std::vector<std::string> calls;
};

TEST_F(PlayerTest, EveryShippedHeroIsMadeFromItsRow) {
  for (const PlayerTemplate* row : PlayerTemplate::Lis()) {
    SCOPED_TRACE(row->key);
    Player* p = Player::Create(row, nullptr, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Player::active, p);
    EXPECT_EQ(p->gameObject()->layer(), Layer::Player);
    ASSERT_NE(p->capsuleCollider.get(), nullptr);
    EXPECT_GT(p->radius(), 0.f);
    EXPECT_NE(p->transform()->Find("firePoint"), nullptr);
    EXPECT_NE(p->transform()->Find("backPoint"), nullptr);
    ASSERT_NE(p->attributeSet(), nullptr);
    for (AttributeType t : {AttributeType::hp, AttributeType::damage_reduction, AttributeType::speed,
                            AttributeType::view_radius, AttributeType::collect_radius})
      EXPECT_NE((*p->attributeSet())[t], nullptr) << EnumName(t);
    EXPECT_GT(p->hpMax(), 0);
    EXPECT_EQ(p->hp(), p->hpMax());
    // The sum over the five known types must equal the length of the row's list, so a skill that
    // was dropped or filed under two types shows up here.
    size_t made = 0;
    for (SkillType t : {SkillType::main, SkillType::auto_, SkillType::charge, SkillType::against, SkillType::reborn})
      made += p->skills(t).size();
    EXPECT_EQ(made, row->commonSkillList.size());
    EXPECT_EQ(p->skills(SkillType::main).size(), 1u);
    ASSERT_NE(p->animator(), nullptr);
    Step(2);
    EXPECT_TRUE(p->animator()->GetCurrentAnimatorStateInfo(0).IsName("idle"));
    EXPECT_EQ(p->state(), Player::State::idle);
    // The destruction is completed by the following step, after which the next row starts with no
    // active hero.
    Destroy(p->gameObject());
    Step(1);
    EXPECT_EQ(Player::active, nullptr);
  }
}

// Both hits of a case land with no frame between them, so the refusal of the second must follow
// from the first hit itself. With hits 150 and 20 on 100 hp, the hp stops at 0 instead of going
// negative, and the attack event is raised once.
TEST_F(PlayerTest, HitsTakeReducedDamageAndALethalHitRefusesTheNextOne) {
  struct Case {
    const char* what;
    const char* values;
    std::vector<int> hits;
    int hpAfter;
    size_t accepted;
  };
  const Case cases[] = {
      {"full damage", "100,1,5,12,2.5", {30}, 70, 1},
      {"80 % damage, truncated", "100,0.8,5,12,2.5", {13}, 90, 1},  // 10.4 -> 10
      {"no damage still accepted", "100,0,5,12,2.5", {50, 50}, 100, 2},
      {"exactly the remaining hp kills", "100,1,5,12,2.5", {100, 5}, 0, 1},
      {"a lethal hit and a second in the same frame", "100,1,5,12,2.5", {150, 20}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SkillTemplate* against = SkillRow(SkillType::against);
    Player* p = Player::Create(HeroRow(c.values, {against}), nullptr, false);
    ASSERT_NE(p, nullptr);
    Step(1);
    // This record is static and would carry pulse times over from the previous case. The count of
    // pulses is then compared with the one taken just before the hits.
    GameManagerTexts::sLastTapticPlayTime.clear();
    size_t accepted = 0;
    auto h = Skarnoth::Entity::onBeAttack.Add([&](Component*, Skarnoth::Entity* victim) { accepted += victim == p; });
    const size_t pulses = Pulses("Heavy");
    for (int atk : c.hits) Hit(p, atk);
    // The handler refers to locals of this iteration, so it has to be removed before they go out
    // of scope.
    Skarnoth::Entity::onBeAttack.Remove(h);
    EXPECT_EQ(p->hp(), c.hpAfter);
    EXPECT_EQ(accepted, c.accepted);
    // Each accepted hit triggers the against skill once (both active weapons of the pair).
    int triggers = 0;
    for (TestWeapon* w : Weapons(p, SkillType::against)) triggers += w->triggers;
    EXPECT_EQ(triggers, static_cast<int>(c.accepted) * 2);
    EXPECT_GE(Pulses("Heavy"), pulses + 1);
    // No frame has run since the hits: a lethal hit shows in state() at once, although the work of
    // entering death waits for the next step.
    EXPECT_EQ(p->state() == Player::State::death, c.hpAfter == 0);
    DestroyImmediate(p->gameObject());
  }
}

// Follows a death frame by frame. The Player component goes long before its object does, so after
// the lethal hit the checks go through a Ref to the object, which reads null once the object is
// destroyed.
TEST_F(PlayerTest, DeathStopsEverythingAndTheBodySinksBeforeItGoes) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5", {SkillRow(SkillType::main), SkillRow(SkillType::auto_)}),
                             nullptr, false);
  ASSERT_NE(p, nullptr);
  Ref<GameObject> body(p->gameObject());
  Step(1);
  for (TestWeapon* w : Weapons(p, SkillType::auto_)) EXPECT_TRUE(w->firing);
  Hit(p, 100);
  EXPECT_EQ(Player::active, p);  // until the death state is entered
  Step(1);
  EXPECT_EQ(Played("3001"), 1u);
  EXPECT_FALSE(body->GetComponent<Collider>()->enabled());
  // Searches from the body, not through the hero's skills, and so covers the main weapons as well
  // as the auto ones.
  for (TestWeapon* w : body->GetComponentsInChildren<TestWeapon>()) EXPECT_FALSE(w->firing);
  Step(1);
  EXPECT_EQ(Player::active, nullptr);  // the component went at the end of the death frame
  ASSERT_TRUE(body.get());
  Step(150);  // 2.5 s: sinking
  ASSERT_TRUE(body.get());
  EXPECT_LT(body->transform()->position().y, 0.f);
  // About 4.2 s after the hit in all: 1 + 1 + 150 + 100 = 252 frames.
  Step(100);
  EXPECT_FALSE(body.get());
}

// With the flag set, the body is gone two frames after the hit, with no sinking phase.
TEST_F(PlayerTest, DeathWithImmediateDestroyRemovesTheHeroAtOnce) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5"), nullptr, false);
  ASSERT_NE(p, nullptr);
  p->deathImmediateDestroy = true;
  Ref<GameObject> body(p->gameObject());
  Step(1);
  Hit(p, 500);
  Step(2);
  EXPECT_FALSE(body.get());
  EXPECT_EQ(Player::active, nullptr);
}

TEST_F(PlayerTest, AChangeOfMaximumHitPointsMovesTheHitPointsByTheSameAmount) {
  struct Case {
    const char* what;
    const char* baseHp;
    float change;  // flat modifier on the hp stat
    int hpBefore;
    int hpAfter;
  };
  // The second case tells a shift from a clamp: 110 - 20 gives 90, whereas cutting the hp to the
  // new maximum would leave 100. In the first, scaling in proportion would give 60, not 70.
  const Case cases[] = {
      {"100 -> 120 at 50", "100,1,5,12,2.5", 20.f, 50, 70},
      {"120 -> 100 at 110", "120,1,5,12,2.5", -20.f, 110, 90},
  };
  const AttributeUnitTemplate* plus = AttributeUnitTemplate::Tem("m_player_hp_plus");
  ASSERT_NE(plus, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player* p = Player::Create(HeroRow(c.baseHp), nullptr, false);
    ASSERT_NE(p, nullptr);
    Step(1);
    p->SetHp(c.hpBefore);
    auto unit = MakeAttributeUnit(plus, c.change);
    AttributeNotifier::AddAttributeUnit(unit);
    EXPECT_EQ(p->hp(), c.hpBefore);  // applied at the next frame
    Step(1);
    EXPECT_EQ(p->hp(), c.hpAfter);
    Step(1);
    EXPECT_EQ(p->hp(), c.hpAfter);  // once only
    // The notifier is shared by all heroes, so a modifier left in place would also change the
    // maximum of the next case's hero.
    AttributeNotifier::RemoveAttributeUnit(unit);
    DestroyImmediate(p->gameObject());
  }
}

// The last argument of Create makes the hero a revived one. The frame counts matter: the first hit
// comes after 62 frames, about 1.03 s, inside the three seconds; the second after 182 frames,
// about 3.03 s, just past them.
TEST_F(PlayerTest, ARevivedHeroIsInvincibleForThreeSecondsBlinksAndFiresItsRevivalSkillsOnce) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5", {SkillRow(SkillType::reborn)}), nullptr, true);
  ASSERT_NE(p, nullptr);
  Step(1);
  int triggers = 0;
  for (TestWeapon* w : Weapons(p, SkillType::reborn)) triggers += w->triggers;
  EXPECT_EQ(triggers, 2);  // each of the pair's active weapons, once
  Step(1);
  EXPECT_EQ(p->state(), Player::State::idle);
  Renderer* body = p->mainRenderer.get();
  ASSERT_NE(body, nullptr);
  bool hidden = false;
  // The moment of a blink is not fixed, so one hidden frame among the 60 is enough.
  for (int i = 0; i < 60; ++i) {
    Step(1);
    hidden = hidden || !body->enabled();
  }
  EXPECT_TRUE(hidden);
  Hit(p, 40);
  EXPECT_EQ(p->hp(), 100);
  Step(120);  // past 3 s
  EXPECT_TRUE(body->enabled());
  Hit(p, 40);
  EXPECT_EQ(p->hp(), 60);
  // The weapons' counters run on from creation, so the sum starts from zero again, and a total
  // still at 2 means no second firing.
  triggers = 0;
  for (TestWeapon* w : Weapons(p, SkillType::reborn)) triggers += w->triggers;
  EXPECT_EQ(triggers, 2);
}

// Unlike a death, a win leaves the component alive: the hero is still read after the step, though
// it is no longer the active one.
TEST_F(PlayerTest, WinStopsTheSkillsAndLetsGoOfTheActiveHero) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5", {SkillRow(SkillType::auto_)}), nullptr, false);
  ASSERT_NE(p, nullptr);
  Step(1);
  for (TestWeapon* w : Weapons(p, SkillType::auto_)) EXPECT_TRUE(w->firing);
  p->Win();
  Step(1);
  EXPECT_EQ(Player::active, nullptr);
  for (TestWeapon* w : Weapons(p, SkillType::auto_)) EXPECT_FALSE(w->firing);
}

TEST_F(PlayerTest, ASkillRowOfNoKnownTypeIsSkippedWithALogLine) {
  // The bad entries stand before the good one, which shows that they are passed over without
  // ending the loop. The row of type None is also the row's commonSkill here, being the first.
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5", {SkillRow(SkillType::None), nullptr, SkillRow(SkillType::main)}),
                             nullptr, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->skills(SkillType::main).size(), 1u);
  EXPECT_EQ(p->skills(SkillType::None).size(), 0u);
  EXPECT_GE(logs->Count("has no known type"), 1u);
}

// The row has the hp stat alone, so four of the five stats fall back to defaults. Walking for 30
// frames and taking a hit make the hero read them again and again, yet the log must hold four
// lines, not four per frame. The default share of damage is the full one: 90 - 10 = 80.
TEST_F(PlayerTest, ARowWithoutSomeStatsReadsDefaultsWithOneLogLinePerStat) {
  PlayerTemplate& r = heroRows.emplace_back(*PlayerTemplate::Tem("hero_ranger"));
  r.attributeSetList = {AttributeUnitTemplate::Tem("player_hp")};
  r.attributeSetValues = "90";
  r.commonSkillList.clear();
  Player* p = Player::Create(&r, nullptr, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->hpMax(), 90);
  p->Play();
  p->MoveInScreen({0, 100}, 1.f);
  Step(30);
  Hit(p, 10);
  EXPECT_EQ(p->hp(), 80);
  EXPECT_EQ(logs->Count("stat; the default is used"), 4u);
}

}  // namespace

namespace {

// The hero's per-frame loop under a finger, among enemies and pick-ups.
class PlayerControlTest : public PlayerTest {
 protected:
  // The camera turns a finger offset on the screen into a direction on the ground, so it has to
  // exist before a hero is moved.
  void SetUp() override {
    PlayerTest::SetUp();
    MakeTopDownCamera();
  }
  // A body on the enemy layer with an entity, standing at `at`.
  static Skarnoth::Entity* Target(Vector3 at, bool withEntity = true) {
    auto* go = GameObject::Create("target");
    go->SetLayer(Layer::Enemy);
    go->transform()->SetPosition(at);
    go->AddComponent<CapsuleCollider>()->SetRadius(0.4f);
    // Without an entity the collider still stands on the enemy layer and can be found by a search;
    // the null return just means there is nothing to compare a target with.
    return withEntity ? go->AddComponent<Skarnoth::Entity>() : nullptr;
  }
};

TEST_F(PlayerControlTest, TheHeroWalksWhereTheFingerPointsAtTheSpeedOfTheJoystickForce) {
  struct Case {
    const char* what;
    Vector2 offset;
    float force;
    Vector3 direction;
    float speed;  // the row's speed 5 times the range (1, 1) at any force
  };
  const Case cases[] = {
      {"up the screen is +z", {0, 100}, 1.f, {0, 0, 1}, 5.f},
      {"right is +x, force 0.5", {40, 0}, 0.5f, {1, 0, 0}, 5.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player* p = Player::Create(HeroRow("100,1,5,12,2.5"), nullptr, false);
    ASSERT_NE(p, nullptr);
    Step(2);
    p->Play();
    p->MoveInScreen(c.offset, c.force);
    Step(1);  // idle -> play
    Step(1);  // entering play
    // Measured after play has been entered, so that the 60 frames are one full second of walking
    // and the distance equals the speed. The dot product above 0.99 allows about 8 degrees of
    // deviation.
    const Vector3 from = p->transform()->position();
    Step(60);
    const Vector3 moved = p->transform()->position() - from;
    EXPECT_NEAR(moved.magnitude(), c.speed, 0.35f);
    EXPECT_GT(Vector3::Dot(moved.normalized(), c.direction), 0.99f);
    EXPECT_EQ(p->state(), Player::State::play);
    EXPECT_TRUE(p->animator()->GetCurrentAnimatorStateInfo(0).IsName("move"));
    p->EndPlay();
    Step(3);
    EXPECT_EQ(p->state(), Player::State::idle);
    EXPECT_FALSE(p->isMoving());
    DestroyImmediate(p->gameObject());
  }
}

// Enemies stand at 3, 9 and 20 units with a view radius of 12. Removing them from the nearest
// outwards moves the target from 3 to 9 and then to null, since the one at 20 still stands but is
// out of view.
TEST_F(PlayerControlTest, TheNearestEnemyInViewIsTargetedAndShotUntilItIsGone) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5", {SkillRow(SkillType::main)}), nullptr, false);
  ASSERT_NE(p, nullptr);
  Skarnoth::Entity* far = Target({0, 0, 9});
  Skarnoth::Entity* near = Target({3, 0, 0});
  Target({0, 0, 20});  // out of view (12)
  Step(2);
  p->Play();
  Step(3);
  EXPECT_EQ(p->attackTarget(), near);
  EXPECT_EQ(p->lookTarget.get(), near);
  for (TestWeapon* w : Weapons(p, SkillType::main)) EXPECT_TRUE(w->firing);
  EXPECT_TRUE(p->upperLayerEnabled());
  DestroyImmediate(near->gameObject());
  Step(1);
  EXPECT_EQ(p->attackTarget(), far);
  DestroyImmediate(far->gameObject());
  Step(1);
  EXPECT_EQ(p->attackTarget(), nullptr);
  for (TestWeapon* w : Weapons(p, SkillType::main)) EXPECT_FALSE(w->firing);
  // The upper layer fades out over several frames, so its weight is checked a third of a second
  // after the last target went.
  Step(20);
  EXPECT_FALSE(p->upperLayerEnabled());
  EXPECT_NEAR(p->animator()->GetLayerWeight(1), 0.f, 1e-4f);
}

// The search settles on the nearest collider before asking for its entity. The bare one at 1 unit
// therefore wins over the enemy at 5, and the result is no target instead of the old one.
TEST_F(PlayerControlTest, TheNearestColliderWithoutAnEntityDropsTheHeldTarget) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5", {SkillRow(SkillType::main)}), nullptr, false);
  ASSERT_NE(p, nullptr);
  Skarnoth::Entity* enemy = Target({5, 0, 0});
  Step(2);
  p->Play();
  Step(3);
  ASSERT_EQ(p->attackTarget(), enemy);
  Target({1, 0, 0}, false);
  Step(1);
  EXPECT_EQ(p->attackTarget(), nullptr);
}

TEST_F(PlayerControlTest, TwoChargeWeaponsCompleteTogetherAndTheReleaseEntersThePose) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5", {SkillRow(SkillType::charge)}), nullptr, false);
  ASSERT_NE(p, nullptr);
  // Much longer than the 0.7 s pose. The hero is idle again 62 frames after the release, so this
  // value does not hold the pose once the finger is up.
  p->minSkillDuration = 8.f;
  Step(2);
  p->Play();
  Step(2);
  EXPECT_EQ(p->chargeCounter(), 2);
  Step(90);  // 1.5 s: the 1 s weapon is done, the 2 s one is not
  EXPECT_EQ(p->chargeCounter(), 1);
  EXPECT_FALSE(p->chargeCompleted());
  Step(40);
  EXPECT_EQ(p->chargeCounter(), 0);
  EXPECT_TRUE(p->chargeCompleted());
  p->EndPlay();
  Step(2);
  EXPECT_EQ(p->state(), Player::State::skill);
  Step(60);  // the 0.7 s pose plays to its end with the finger up
  EXPECT_EQ(p->state(), Player::State::idle);
}

// The items lie between 1.5 and 1.89 units away, all within the collect radius of 2.5, so what
// limits the first pass is its capacity of 32 and not the distance. The other 8 follow in the next
// pass.
TEST_F(PlayerControlTest, FortyPickUpsInReachAreTakenThirtyTwoThenEight) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5"), nullptr, false);
  ASSERT_NE(p, nullptr);
  Step(2);
  std::vector<Ref<Skarnoth::SceneItem>> items;
  for (int i = 0; i < 40; ++i) {
    GameObject* go = VoskUtils::Instantiate("Entities/Items/ExpSmall", nullptr);
    ASSERT_NE(go, nullptr);
    go->transform()->SetPosition({1.5f + 0.01f * static_cast<float>(i), 0, 0});
    items.emplace_back(go->GetComponent<Skarnoth::SceneItem>());
  }
  // An item already collected and destroyed counts as taken too; the null test comes first so that
  // a dead Ref is not followed.
  auto flying = [&] {
    int n = 0;
    for (auto& r : items)
      if (!r.get() || r->isCollecting()) ++n;
    return n;
  };
  Step(1, 0.16f);
  EXPECT_EQ(flying(), 32);
  Step(1, 0.16f);
  EXPECT_EQ(flying(), 40);
  int collected = 0;
  Skarnoth::SceneItem::onCollected.Add([&](Skarnoth::SceneItem*) { ++collected; });
  Step(180);
  EXPECT_EQ(collected, 40);
}

TEST_F(PlayerControlTest, TheMagnetPullsMagnetPickUpsFromAnywhereButNotPlainOnes) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5"), nullptr, false);
  ASSERT_NE(p, nullptr);
  Step(2);
  GameObject* exp = VoskUtils::Instantiate("Entities/Items/ExpSmall", nullptr);
  GameObject* health = VoskUtils::Instantiate("Entities/Items/Health", nullptr);
  exp->transform()->SetPosition({40, 0, 0});
  health->transform()->SetPosition({0, 0, 40});
  // Without the magnet, an item 40 units away stays put; this rules out that the later pull comes
  // from the normal reach of 2.5.
  Step(20);
  EXPECT_FALSE(exp->GetComponent<Skarnoth::SceneItem>()->isCollecting());
  p->magnetic = true;
  Step(20);
  EXPECT_TRUE(exp->GetComponent<Skarnoth::SceneItem>()->isCollecting());
  EXPECT_FALSE(health->GetComponent<Skarnoth::SceneItem>()->isCollecting());
}

// The item appears 1 unit away, well within reach, after the lethal hit but before any frame has
// run, so even the frame that enters death must not collect it.
TEST_F(PlayerControlTest, ADeadHeroCollectsNothingMore) {
  Player* p = Player::Create(HeroRow("100,1,5,12,2.5"), nullptr, false);
  ASSERT_NE(p, nullptr);
  Step(2);
  Hit(p, 1000);
  GameObject* exp = VoskUtils::Instantiate("Entities/Items/ExpSmall", nullptr);
  exp->transform()->SetPosition({1, 0, 0});
  Step(20);
  EXPECT_FALSE(exp->GetComponent<Skarnoth::SceneItem>()->isCollecting());
}

}  // namespace
