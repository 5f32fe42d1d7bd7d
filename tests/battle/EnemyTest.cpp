/*
 * Runs enemies through real frames, mostly against a hero: walking on, finding and pursuing the
 * hero, attacking from animation events, sprinting, using skills, and dying with drops. A test
 * places units with Hero and Grunt or straight from a template, steps frame by frame, often until
 * a wanted state appears, and reads hit points, sounds, logged warnings or the objects left at the
 * scene root. The enemy list, the active hero and the active World are static, so SetUp creates
 * the World before units are placed, and the last tests check that this shared state empties
 * again.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "battle/Animate.h"
#include "battle/Enemy.h"
#include "battle/Layer.h"
#include "battle/Player.h"
#include "battle/SceneItem.h"
#include "battle/Skill.h"
#include "battle/World.h"
#include "data/Tables.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/res/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/world/Animator.h"
#include "engine/world/AnimatorController.h"
#include "frame/VoskUtils.h"
#include "tests/battle/UnitsFixture.h"

using namespace engine;
using battle_test::TestWeapon;
using Skarnoth::Enemy;
using Skarnoth::Player;

namespace {

// Live root objects of the scene with this name.
std::vector<GameObject*> Roots(std::string_view name) {
  std::vector<GameObject*> out;
  // Objects marked for destruction may still be listed among the roots, so they are left out, as
  // are null entries.
  for (GameObject* go : SceneManager::GetActiveScene().GetRootGameObjects())
    if (go && !go->isDestroying() && go->name() == name) out.push_back(go);
  return out;
}

class EnemyTest : public battle_test::UnitsTest {
 protected:
  void SetUp() override {
    UnitsTest::SetUp();
    Skarnoth::World::EnsureCreation();
    MakeRootCanvas();
  }
  // Warnings and errors, leaving out the remote configuration's retries.
  size_t ContentComplaints() const {
    size_t n = 0;
    for (const auto& [level, text] : logs->lines)
      n += level >= LogLevel::Warning && text.find("cloud data") == std::string::npos;
    return n;
  }
  // The Ranger from its template, with no skills, at `at`.
  Player* Hero(Vector3 at = {}, bool reborn = false) {
    // The row is a copy, so clearing its skills leaves the shared table alone. The player is given
    // the row's address; a deque keeps earlier elements in place when another is added, which a
    // vector need not do, so one test can create a second hero.
    PlayerTemplate& r = heroRows.emplace_back(*PlayerTemplate::Tem("hero_ranger"));
    r.commonSkillList.clear();
    Player* p = Player::Create(&r, nullptr, reborn);
    p->transform()->SetPosition(at);
    return p;
  }
  Enemy* Grunt(Vector3 at, Vector3 facing = {0, 0, 1}) {
    GameObject* go = VoskUtils::Instantiate("Entities/Test/Grunt", nullptr);
    go->transform()->SetPosition(at);
    go->transform()->SetRotation(Quaternion::LookRotation(facing, Vector3::up()));
    return go->GetComponent<Enemy>();
  }
  static Enemy::SkillSetting Setting(const char* path) {
    Enemy::SkillSetting s;
    s.skillRes = Resources::LoadTemplate(path);
    return s;
  }
  static int Drops() {
    return static_cast<int>(Roots("ExpSmall").size());
  }
  // Steps until the enemy is in the state or `frames` pass.
  bool StepUntilState(Enemy* e, Enemy::State s, int frames) {
    // The state is checked before stepping, so an enemy already in it costs no frame, and once
    // more after the last step, so a change in the final frame still counts.
    for (int i = 0; i < frames; ++i) {
      if (e->state() == s) return true;
      Step(1);
    }
    return e->state() == s;
  }

  std::deque<PlayerTemplate> heroRows;
};

TEST_F(EnemyTest, EveryShippedEnemyLoadsWithItsRowsControllerAndDrops) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(testing_support::AssetsDir() / "Entities/Enemies")) {
    std::string name = entry.path().filename().string();
    // Cutting at the first dot drops a double extension such as .prefab.json whole, leaving the
    // path that Instantiate takes.
    found.push_back("Entities/Enemies/" + name.substr(0, name.find('.')));
  }
  ASSERT_GE(found.size(), 8u);
  for (const std::string& path : found) {
    SCOPED_TRACE(path);
    // The count before loading is kept, so complaints from earlier enemies are not charged to this
    // one.
    const size_t warnings = ContentComplaints();
    GameObject* go = VoskUtils::Instantiate(path, nullptr);
    ASSERT_NE(go, nullptr);
    Enemy* e = go->GetComponent<Enemy>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(go->layer(), Layer::Enemy);
    ASSERT_NE(e->capsuleCollider.get(), nullptr);
    EXPECT_FALSE(e->DetectAttributes().has_value());
    EXPECT_FALSE(e->dropExpItems.empty());
    for (const auto& d : e->dropExpItems) EXPECT_NE(d, nullptr);
    ASSERT_NE(e->animator(), nullptr);
    const auto& c = e->animator()->controller();
    ASSERT_NE(c, nullptr);
    for (const char* state : {"move", "attack", "dead"}) EXPECT_GE(c->FindState(0, state), 0) << state;
    for (const auto& a : e->attackActions) EXPECT_GE(c->FindState(0, a.state), 0) << a.state;
    Step(2);
    EXPECT_EQ(ContentComplaints(), warnings);
    DestroyImmediate(go);
  }
}

TEST_F(EnemyTest, AMarchingEnemyWalksStraightOnUntilAnEighthUpdateFindsTheHeroInView) {
  Player* hero = Hero({0, 0, 0});
  // 10 units to the hero's left, walking along +z: it passes 10 units away
  // at its nearest, so it never pursues.
  Enemy* passer = Grunt({-10, 0, -20});
  // Walking straight at the hero from 10 units.
  Enemy* comer = Grunt({0, 0, -10});
  Step(2);
  EXPECT_EQ(passer->state(), Enemy::State::action);
  const float startX = passer->transform()->position().x;
  // 600 frames are 10 s, enough for the passer to walk from z -20 past 0. It may drift 0.3
  // sideways, whereas the other enemy must have reached the hero and done damage.
  Step(600);
  EXPECT_NEAR(passer->transform()->position().x, startX, 0.3f);
  EXPECT_GT(passer->transform()->position().z, 0.f);
  EXPECT_NE(passer->state(), Enemy::State::pursue);
  EXPECT_NE(comer->state(), Enemy::State::action);
  EXPECT_LT(hero->hp(), hero->hpMax());
}

TEST_F(EnemyTest, AMeleeHitLandsOnTheHeroFromTheAnimationEvent) {
  Player* hero = Hero();
  Enemy* e = Grunt({0, 0, -1.2f});
  ASSERT_TRUE(StepUntilState(e, Enemy::State::attack, 120));
  // 40 frames, about 0.67 s, cover the rest of the attack: a single hit of 7, each sound once, and
  // the return to pursuing.
  Step(40);
  EXPECT_EQ(hero->hp(), hero->hpMax() - 7);
  EXPECT_EQ(Played("2201"), 1u);
  EXPECT_EQ(Played("2202"), 1u);
  EXPECT_EQ(e->state(), Enemy::State::pursue);
}

TEST_F(EnemyTest, AMeleeHitOnAnInvincibleHeroIsRefusedButItsEffectAndSoundPlay) {
  // The reborn flag gives an invincible hero. Only the loss of hit points is refused; effect and
  // sound do not depend on the hit being accepted.
  Player* hero = Hero({}, true);
  Enemy* e = Grunt({0, 0, -1.2f});
  ASSERT_TRUE(StepUntilState(e, Enemy::State::attack, 120));
  Step(40);
  EXPECT_EQ(hero->hp(), hero->hpMax());
  EXPECT_EQ(Played("2202"), 1u);
  EXPECT_GE(Roots("plain").size(), 1u);
}

// Adds up the time spent pursuing before each attack. An action's wait runs during pursuit, so the
// second attack needs more than 0.5 s and the third more than 1 s, while the fourth wraps round to
// action 0 and comes sooner. The first time is not checked, as it includes the approach to the
// hero.
TEST_F(EnemyTest, AttackActionsCycleAndEachWaitsItsOwnTime) {
  Hero();
  Enemy* e = Grunt({0, 0, -1.2f});
  e->enableAttackActions = true;
  e->attackActions.resize(3);
  const float waits[] = {0.f, 0.5f, 1.f};
  for (int i = 0; i < 3; ++i) {
    e->attackActions[static_cast<size_t>(i)].state = "a" + std::to_string(i);
    e->attackActions[static_cast<size_t>(i)].watting = waits[i];
  }
  std::vector<int> used;
  std::vector<float> pursued;
  float pursuing = 0.f;
  for (int frame = 0; frame < 900 && used.size() < 4; ++frame) {
    const Enemy::State before = e->state();
    Step(1);
    if (before == Enemy::State::pursue) pursuing += 1.f / 60.f;
    if (before != Enemy::State::attack && e->state() == Enemy::State::attack) {
      used.push_back(e->actionIndex() % 3);  // the action the attack will use
      pursued.push_back(pursuing);
      pursuing = 0.f;
    }
  }
  // Asserted because index 3 is read below, and the loop can also end after 900 frames, 15 s, with
  // fewer attacks.
  ASSERT_GE(pursued.size(), 4u);
  EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_GT(pursued[1], 0.5f);  // waited for a1
  EXPECT_GT(pursued[2], 1.f);   // waited for a2
  EXPECT_LT(pursued[3], 0.5f);  // a0 has no wait
}

TEST_F(EnemyTest, AnAttackWhoseEventNeverFiresStillReturnsToPursuing) {
  Player* hero = Hero();
  Enemy* e = Grunt({0, 0, -1.2f});
  e->enableAttackActions = true;
  e->attackActions.resize(1);
  e->attackActions[0].state = "silent";
  e->attackActions[0].sprintDuration = 1.f;  // never reached: no event
  ASSERT_TRUE(StepUntilState(e, Enemy::State::attack, 120));
  // With no event to end the attack, the enemy must still leave this state by itself within a
  // second, or it would stand there for good.
  EXPECT_TRUE(StepUntilState(e, Enemy::State::pursue, 60));
  EXPECT_EQ(hero->hp(), hero->hpMax());
}

TEST_F(EnemyTest, ASprintAfterAnAttackRunsAlongTheFacingThenPursuesAgain) {
  Hero();
  Enemy* e = Grunt({0, 0, -1.2f});
  e->enableAttackActions = true;
  e->attackActions.resize(1);
  e->attackActions[0].state = "a0";
  e->attackActions[0].sprintSpeed = 10.f;
  e->attackActions[0].sprintDuration = 0.3f;
  ASSERT_TRUE(StepUntilState(e, Enemy::State::sprint, 120));
  // Ten frames, about 0.17 s, are still inside the 0.3 s sprint. After the state has ended, the
  // animator's flag is read one frame later.
  Step(10);
  EXPECT_TRUE(e->animator()->GetBool("Sprinting"));
  EXPECT_NEAR(e->movement().magnitude(), 10.f, 0.01f);
  EXPECT_TRUE(StepUntilState(e, Enemy::State::pursue, 30));
  Step(1);
  EXPECT_FALSE(e->animator()->GetBool("Sprinting"));
}

TEST_F(EnemyTest, TwoLethalHitsInOneFrameDropOnceAndCountOneKill) {
  ScriptRandom({0});
  Enemy* e = Grunt({5, 0, 5});
  Step(2);
  int accepted = 0;
  Skarnoth::Entity::onBeAttack.Add([&](Component*, Skarnoth::Entity* victim) { accepted += victim == e; });
  // Both hits come before any step, while the enemy object still exists. The second must be
  // refused because the first already killed it, or the drop would be made twice.
  e->BeAttack(nullptr, 50, {5, 0, 5}, {0, 0, 1}, 0.f);
  e->BeAttack(nullptr, 50, {5, 0, 5}, {0, 0, 1}, 0.f);
  EXPECT_EQ(accepted, 1);
  Step(3);
  EXPECT_EQ(Drops(), 1);
  EXPECT_TRUE(Skarnoth::World::enemies.empty());
}

TEST_F(EnemyTest, DestroyImmediateGoesAtTheNextTickAfterDeathSkillsAndDrop) {
  ScriptRandom({0});
  Enemy* e = Grunt({5, 0, 5});
  e->destroyImmediate = true;
  e->deathSkills = {Setting("Entities/Skills/TestPair"), Setting("Entities/Skills/TestArea")};
  // The first skill is mounted on the enemy's own hand and so goes with it; the second gets no
  // mount point.
  e->deathSkills[0].mountPoint = e->transform()->Find("hand");
  Ref<GameObject> go(e->gameObject());
  Step(2);
  std::vector<std::string> calls;
  // The weapons write through a static pointer to this test's local list, so it is set back to
  // null before the list goes out of scope.
  TestWeapon::calls = &calls;
  e->BeAttack(nullptr, 50, {}, {0, 0, 1}, 0.f);
  ASSERT_TRUE(go.get());
  Step(1);
  TestWeapon::calls = nullptr;
  EXPECT_FALSE(go.get());
  EXPECT_EQ(Drops(), 1);
  // The two active weapons of each skill triggered once.
  int triggers = 0;
  for (const auto& c : calls) triggers += c.ends_with(".Trigger");
  EXPECT_EQ(triggers, 4);
  // The mounted skill went with the enemy; the detached area part stays.
  EXPECT_TRUE(Roots("TestPair").empty());
  EXPECT_FALSE(Roots("area").empty());
}

TEST_F(EnemyTest, WithoutAHeroEnemiesGoBackToWalkingAndStopTheirAutomaticSkills) {
  Player* hero = Hero();
  Enemy* e = Grunt({0, 0, -6});
  e->actionMode = Enemy::ActionMode::follow;
  e->autoSkills = {Setting("Entities/Skills/TestPair")};
  ASSERT_TRUE(StepUntilState(e, Enemy::State::pursue, 120));
  EXPECT_TRUE(e->autoSkillsFiring());
  hero->deathImmediateDestroy = true;
  hero->BeAttack(nullptr, 100000, {}, {0, 0, 1}, 0.f);
  Step(3);
  ASSERT_EQ(Player::active, nullptr);
  EXPECT_TRUE(StepUntilState(e, Enemy::State::action, 10));
  Step(2);
  EXPECT_FALSE(e->autoSkillsFiring());
  EXPECT_EQ(e->movement(), Vector3::zero());  // its look target is gone
  // A revived hero elsewhere: a following enemy turns to it.
  Player* again = Hero({8, 0, 8}, true);
  Step(3);
  EXPECT_EQ(e->lookTarget.get(), again);
  // A dot product above 0.99 puts the movement within about 8 degrees of the way to the hero.
  EXPECT_GT(Vector3::Dot(e->movement().normalized(), (Vector3{8, 0, 8} - e->transform()->position()).normalized()),
            0.99f);
}

TEST_F(EnemyTest, AnEnemyWithoutItsAttributeRowsUsesItsBaseValuesWithALogLine) {
  WriteFile("Entities/Test/NoRows.prefab.json", R"({"name": "NoRows", "layer": 9, "components": [
    {"type": "CapsuleCollider", "radius": 0.5},
    {"type": "Enemy", "attr_maxHp": "no_such_row", "attr_atk": "", "maxHp": 33, "atk": 4}]})");
  GameObject* go = VoskUtils::Instantiate("Entities/Test/NoRows", nullptr);
  Enemy* e = go->GetComponent<Enemy>();
  ASSERT_NE(e, nullptr);
  // The template's own 33 and 4 stay in force when no row is found; the missing rows cost a log
  // line and a report from DetectAttributes, and the enemy must still run for some frames.
  EXPECT_EQ(e->hpMax(), 33);
  EXPECT_EQ(e->hp(), 33);
  EXPECT_EQ(e->atk, 4);
  EXPECT_GE(logs->Count("no hp row"), 1u);
  EXPECT_TRUE(e->DetectAttributes().has_value());
  Step(5);
}

}  // namespace

namespace {

TEST_F(EnemyTest, LeavingTheBattleSceneEmptiesTheWorldAndTheHeroSlot) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameScene"));
  // Called again after the load, since the World made in SetUp belonged to the previous scene.
  Skarnoth::World::EnsureCreation();
  Hero();
  for (int i = 0; i < 5; ++i) Grunt({static_cast<float>(i) * 2.f, 0, 6});
  Step(5);
  ASSERT_EQ(Skarnoth::World::enemies.size(), 5u);
  ASSERT_NE(Player::active, nullptr);
  ASSERT_TRUE(SceneManager::LoadSceneNow("HomeScene"));
  Step(1);
  EXPECT_TRUE(Skarnoth::World::enemies.empty());
  EXPECT_EQ(Player::active, nullptr);
  EXPECT_EQ(Skarnoth::World::active(), nullptr);
}

}  // namespace

namespace {

TEST_F(EnemyTest, FiftyBurstingEnemiesLeaveNoAttacksOrStatSetsBehind) {
  Player* hero = Hero({1, 0, 1});
  hero->EnableInvincible(0.f);
  // Taken after the hero is made, so the hero's own stat set is in both counts and leftovers of
  // the bombers would show as a difference.
  const size_t setsBefore = AttributeNotifier::attributeSets().size();
  std::vector<Enemy*> bombers;
  for (int i = 0; i < 50; ++i) {
    GameObject* go = VoskUtils::Instantiate("Entities/Enemies/Bomber", nullptr);
    ASSERT_NE(go, nullptr);
    // A grid of ten by five, 3 units apart: number 49 stands at {27, 0, 12}. The hero at {1, 0, 1}
    // is about 1.4 units from number 0, close enough to be hurt by a burst.
    go->transform()->SetPosition({static_cast<float>(i % 10) * 3.f, 0, static_cast<float>(i / 10) * 3.f});
    bombers.push_back(go->GetComponent<Enemy>());
  }
  Step(2);
  for (Enemy* e : bombers) e->BeAttack(nullptr, 100000, {}, {0, 0, 1}, 0.f);
  Step(2);
  EXPECT_TRUE(Skarnoth::World::enemies.empty());
  // Counts live root objects with an Animate component. The bursts stand at the root, which lets
  // them outlast their enemies, so they have to be gone after the 120 frames, 2 s, that follow.
  auto liveAttacks = [] {
    size_t n = 0;
    for (GameObject* go : SceneManager::GetActiveScene().GetRootGameObjects())
      n += go && !go->isDestroying() && go->GetComponent<Skarnoth::Animate>();
    return n;
  };
  EXPECT_LT(hero->hp(), hero->hpMax()) << "the bursts went off after their enemies went";
  Step(120);
  EXPECT_EQ(liveAttacks(), 0u);
  // The drops are pick-ups with no stats; every enemy and attack set is gone.
  EXPECT_EQ(AttributeNotifier::attributeSets().size(), setsBefore);
}

}  // namespace
