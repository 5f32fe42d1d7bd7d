/*
 * Steps small battle scenes through time to check area attacks, the emitter that spawns them and
 * the shipped skill prefabs. An attack hurts in two ways: by timed sweeps around itself and by
 * contacts with its trigger volumes. Victims record the blows they take, while the sound list and
 * the log show what was played and reported. Attacks and emitters are built inactive, filled in
 * and then activated; Fire or TriggerImmediate starts them, and the step sizes decide in which
 * frame a sweep or spawn falls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "battle/Animate.h"
#include "battle/AnimateEmitter.h"
#include "battle/Entity.h"
#include "battle/Layer.h"
#include "battle/Skill.h"
#include "data/Tables.h"
#include "engine/physics/Collider.h"
#include "engine/world/ParticleSystem.h"
#include "frame/VoskUtils.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::Animate;
using Skarnoth::AnimateEmitter;
using Skarnoth::Entity;

namespace {

class AreaVictim : public Entity {
  SK_COMPONENT(AreaVictim, Entity)

 public:
  std::vector<int> damage;
  std::vector<Vector3> forwards;
  // Only records the blow and lowers no health, so one victim can count hits for as long as a test
  // runs.
  bool OnNotifyBeAttack(Component*, int atk, Vector3, Vector3 hitForward) override {
    damage.push_back(atk);
    forwards.push_back(hitForward);
    return true;
  }
};

class AreaAttackTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    // The script's last value repeats, so integer draws keep giving 99 until a test installs
    // another script.
    ScriptRandom({99});  // no critical hits
  }
  // Gives a bare emitter the masks that a player's skill uses, because most of these tests run the
  // part without a Skill around it.
  static void Arm(Skarnoth::Emitter* e) {
    const auto masks = Skarnoth::Skill::MasksOf(Skarnoth::Skill::Camp::player);
    e->targetLayer = masks.targetLayer;
    e->targetMask = masks.targetMask;
    e->searchMask = masks.searchMask;
  }
  // An area attack of radius 2 (body size 1) with the aura's rows.
  Animate* MakeAttack(Animate::TriggerType trigger = Animate::TriggerType::duration, bool withVolume = false) {
    auto* go = GameObject::Create("attack");
    // Kept inactive while the fields are filled in, so that keys, masks and volumes are in place
    // when the object is activated at the end.
    go->SetActive(false);
    // The volume has to be a child before activation for the attack to list it in colliders().
    if (withVolume) GameObject::Create("volume", go->transform())->AddComponent<SphereCollider>()->SetRadius(1.f);
    auto* a = go->AddComponent<Animate>();
    a->atk = 10;
    a->attr_atk = "w_aura_atk";
    a->attackRange = 2.f;
    a->bodySize = 1.f;
    a->attr_bodySize = "w_aura_body_size";
    a->attackInterval = 0.5f;
    a->attr_attackInterval = "pw_interval";
    a->firstAttackInterval = 0.5f;
    a->atkForce = 3.f;
    a->attr_atkForce = "pw_force";
    a->attr_strikeMultiple = "pw_strike_multiple";
    a->attr_strikeOdds = "pw_strike_odds";
    a->triggerDuration = 1.f;
    a->attr_triggerDuration = "pw_trigger_duration";
    a->triggerType = trigger;
    a->attackEffect = "test/charge";
    a->hitSoundKey = "3006";
    a->fireSoundKey = "3007";
    Arm(a);
    go->SetActive(true);
    return a;
  }
  // The collider gives the enemy some width, so a sweep can reach it even when its centre lies
  // slightly outside the radius.
  AreaVictim* MakeEnemy(const char* name, Vector3 at) {
    auto* go = GameObject::Create(name);
    go->SetLayer(Layer::Enemy);
    go->transform()->SetPosition(at);
    go->AddComponent<SphereCollider>();
    return go->AddComponent<AreaVictim>();
  }
  // A quarter of a second is exact in binary, so a countdown from 0.5 reaches zero in two steps
  // without a rounding remainder.
  void Quarter(int n = 1) { Step(n, 0.25f); }
};

TEST_F(AreaAttackTest, SweepsHitWhatIsInRangeAfterTheFirstInterval) {
  // The sweep radius is 2 times body size 1. At 2.2 the collider still overlaps it, while at 3 it
  // does not.
  AreaVictim* near = MakeEnemy("near", {0, 0, 2.2f});
  AreaVictim* far = MakeEnemy("far", {0, 0, 3.f});
  Animate* a = MakeAttack();
  EXPECT_EQ(a->GetComponent<Rigidbody>(), nullptr) << "no trigger volumes, no body";
  a->Fire();
  EXPECT_TRUE(a->isFiring());
  EXPECT_EQ(Played("3007"), 1u);
  Quarter(2);
  EXPECT_TRUE(near->damage.empty()) << "the countdown is tested before it decreases";
  // The first frame takes the countdown from 0.5 to 0.25 and the second takes it to 0; this third
  // one finds 0 and sweeps.
  Quarter();
  EXPECT_EQ(near->damage, std::vector<int>{10});
  EXPECT_EQ(near->forwards[0], Vector3(0, 0, 2.2f)) << "the blow points from the attack to the victim";
  EXPECT_TRUE(far->damage.empty());
  EXPECT_EQ(Played("3006"), 1u);

  // The sweep leaves its effect at the scene root, where it happened.
  size_t effects = 0;
  for (GameObject* go : engine->roots())
    effects += go->name() == "charge";
  EXPECT_EQ(effects, 1u);

  // A body-size card rescales it on the next frame and widens the next sweep.
  AttributeUnitRef card = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_aura_size_up"), 0.5f);
  // Body size 1 raised by 0.5 gives 1.5, so the sweep radius grows from 2 to 3 and takes in the
  // far victim.
  AttributeNotifier::AddAttributeUnit(card);
  EXPECT_EQ(a->transform()->localScale(), Vector3::one());
  Quarter();
  EXPECT_EQ(a->transform()->localScale(), Vector3::one() * 1.5f);
  EXPECT_FLOAT_EQ(a->sweepRadius(), 3.f);
  Quarter(2);
  EXPECT_EQ(far->damage.size(), 1u);
  EXPECT_EQ(near->damage.size(), 2u);
  AttributeNotifier::RemoveAttributeUnit(card);

  // Colliders without an entity still sound.
  Destroy(near->gameObject());
  Destroy(far->gameObject());
  auto* stone = GameObject::Create("stone");
  stone->SetLayer(Layer::Enemy);
  stone->AddComponent<SphereCollider>();
  // Gives the destroyed victims a frame to leave the scene before the sounds are counted.
  Step();
  const size_t before = Played("3006");
  Quarter(3);
  EXPECT_EQ(Played("3006"), before + 1);
}

TEST_F(AreaAttackTest, TheDefaultForceKeyNamesNoRowSoTheBaseForceIsUsed) {
  auto* go = GameObject::Create("plain");
  go->SetActive(false);
  auto* a = go->AddComponent<Animate>();
  a->atkForce = 5.f;
  a->attackRange = 3.f;
  // Zero lets the first frame sweep, so a single step is enough for the blow.
  a->firstAttackInterval = 0.f;
  Arm(a);
  go->SetActive(true);
  EXPECT_EQ(a->attr_atkForce, "sample_att_19");
  EXPECT_GE(logs->Count("no attribute row 'sample_att_19'"), 1u);
  // DetectAttributes returns a message for a bad key and nullopt when the keys are right, which is
  // what the shipped skills are held to further down.
  EXPECT_EQ(a->DetectAttributes(), std::optional<std::string>("基础属性KEY:不存在，或属性类型不匹配!!!"))
      << "the first unset key is reported";
  AreaVictim* v = MakeEnemy("v", {0, 0, 2});
  a->Fire();
  Step();
  ASSERT_EQ(v->damage, std::vector<int>{1}) << "unset stats read their base settings";
  // The second argument is the setting to fall back on when the key finds no row, here 5.
  EXPECT_FLOAT_EQ(a->Stat(AttributeType::atk_force, a->atkForce), 5.f);
}

TEST_F(AreaAttackTest, AnAttackOnceStopsAfterItsSweepOrItsFirstContact) {
  AreaVictim* v = MakeEnemy("v", {0, 0, 1});
  Animate* a = MakeAttack(Animate::TriggerType::attackOnce);
  a->TriggerImmediate();
  EXPECT_TRUE(a->attackOnce());
  Quarter(3);
  EXPECT_EQ(v->damage.size(), 1u);
  EXPECT_FALSE(a->isFiring());
  EXPECT_FALSE(a->attackOnce());
  // Two more seconds would hold about four sweeps at the 0.5 s interval, so an unchanged count
  // shows that the attack has ended.
  Quarter(8);
  EXPECT_EQ(v->damage.size(), 1u);

  // With a trigger volume a contact comes before the sweep and ends it.
  Animate* b = MakeAttack(Animate::TriggerType::attackOnce, true);
  ASSERT_EQ(b->colliders().size(), 1u);
  // The attack takes over the plain child collider: it becomes a trigger, moves to the trigger
  // layer and stays disabled except while the attack fires. A body is added along with it, which
  // an attack without volumes does not get.
  Collider* volume = b->colliders()[0].get();
  EXPECT_NE(b->GetComponent<Rigidbody>(), nullptr);
  EXPECT_TRUE(volume->isTrigger());
  EXPECT_FALSE(volume->enabled());
  EXPECT_EQ(volume->gameObject()->layer(), Layer::AnimateTrigger);
  // Moves the second attack well away from the first victim, so that only w can touch it.
  b->transform()->SetPosition({10, 0, 0});
  AreaVictim* w = MakeEnemy("w", {30, 0, 0});
  b->TriggerImmediate();
  EXPECT_TRUE(volume->enabled());
  Step();
  // Half a unit from the attack is inside the volume of radius 1. Only two short steps have run by
  // the next check, less than the 0.5 s before the first sweep, so the hit must come from the
  // contact.
  w->transform()->SetPosition({10.5f, 0, 0});
  Step();
  EXPECT_EQ(w->damage.size(), 1u);
  EXPECT_FALSE(b->isFiring());
  EXPECT_FALSE(volume->enabled());
}

TEST_F(AreaAttackTest, ContactsHitOnEntryOnlyOnTheTargetLayer) {
  Animate* a = MakeAttack(Animate::TriggerType::duration, true);
  // With sweeps off, each recorded blow is the result of a contact.
  a->autoAttack = false;
  a->transform()->SetPosition({10, 0, 0});
  AreaVictim* v = MakeEnemy("v", {30, 0, 0});
  AreaVictim* friendly = MakeEnemy("friend", {30, 0, 0});
  // Same shape and distance as the other victim but on the player's layer, so the layer alone
  // decides that it is spared.
  friendly->gameObject()->SetLayer(Layer::Player);
  a->Fire();
  Step();
  v->transform()->SetPosition({10.5f, 0, 0});
  friendly->transform()->SetPosition({10, 0, 0.5f});
  Step(10);
  EXPECT_EQ(v->damage.size(), 1u) << "staying inside is not a new contact";
  EXPECT_TRUE(friendly->damage.empty());
  EXPECT_EQ(Played("3006"), 1u);
  // Leaving the volume and coming back counts as a new entry, so the second visit hurts again.
  v->transform()->SetPosition({30, 0, 0});
  Step();
  v->transform()->SetPosition({10.5f, 0, 0});
  Step();
  EXPECT_EQ(v->damage.size(), 2u);
  EXPECT_TRUE(a->isFiring()) << "without autoAttack it fires until stopped";
  // Ten seconds is far beyond the 1 s trigger duration, which a plain Fire() does not apply.
  Quarter(40);
  EXPECT_TRUE(a->isFiring());
  a->Stop();
  // The victim was inside when the attack stopped, so it is taken out and brought back to offer a
  // real entry.
  v->transform()->SetPosition({30, 0, 0});
  Step();
  v->transform()->SetPosition({10.5f, 0, 0});
  Step();
  EXPECT_EQ(v->damage.size(), 2u) << "no contact hits while stopped";
}

TEST_F(AreaAttackTest, RepeatedFiresKeepTheCountdownAndAutoReleaseRemovesIt) {
  Animate* a = MakeAttack();
  a->Fire(0.5f);
  Quarter();
  EXPECT_FLOAT_EQ(a->attackCountdown(), 0.25f);
  // Firing while already firing leaves the countdown at 0.25 and plays no second sound; its one
  // effect is to drop the stop that was due after 0.5 s.
  a->Fire();
  EXPECT_FLOAT_EQ(a->attackCountdown(), 0.25f);
  EXPECT_EQ(Played("3007"), 1u);
  Quarter(4);
  EXPECT_TRUE(a->isFiring()) << "the timed stop was cancelled";
  a->TriggerImmediate();  // fires for atk_trigger_duration (1 s)
  // Five quarters make 1.25 s, just past the triggered second.
  Quarter(5);
  EXPECT_FALSE(a->isFiring());

  a->SetAutoRelease(true);
  ObjectId id = a->gameObject()->id();
  // Eight quarters make 2 s, after which the object must still exist; two more make 2.5 s, and by
  // then it must be gone.
  Quarter(8);
  EXPECT_NE(Object::Find(id), nullptr);
  Quarter(2);
  EXPECT_EQ(Object::Find(id), nullptr) << "a little over 2 s after it stopped";
}

TEST_F(AreaAttackTest, ASkillDetachesItsAreaAttackWhichFollowsTheFormerParent) {
  // The blade sits on an arm 2 units out, so turning the skill moves the mount as well as rotating
  // it. With followType 2 the blade takes over both position and rotation.
  WriteFile("Entities/Skills/Ring.prefab.json", R"({"name": "Ring", "children": [
    {"name": "arm", "transform": {"position": [2, 0, 0]}, "children": [
      {"name": "blade", "transform": {"position": [0, 0, 0]},
       "components": [{"type": "Animate", "followType": 2, "attr_atk": "w_blades_atk",
                       "attr_bodySize": "w_blades_body_size", "attr_atkForce": "pw_force"}]}]}]})");
  auto* hero = GameObject::Create("hero");
  hero->transform()->SetPosition({1, 0, 1});
  // Create detaches the blade from the arm. The hero at (1, 0, 1) plus the arm's offset (2, 0, 0)
  // gives the blade's position of (3, 0, 1).
  Skarnoth::Skill* skill = Skarnoth::Skill::Create(VoskUtils::ResourcesLoad("Entities/Skills/Ring"), hero->transform(),
                                                   Skarnoth::Skill::Camp::player);
  ASSERT_NE(skill, nullptr);
  ASSERT_EQ(skill->emitters().size(), 1u);
  auto* blade = static_cast<Animate*>(skill->emitters()[0]);
  Transform* arm = VoskUtils::FindGameObjectByNameInAllChildren(skill->gameObject(), "arm")->transform();
  EXPECT_EQ(blade->transform()->parent(), nullptr);
  EXPECT_EQ(blade->followTarget.get(), arm);
  EXPECT_EQ(blade->transform()->position(), Vector3(3, 0, 1)) << "the world position is kept";
  EXPECT_EQ(blade->targetMask, Layer::Mask_Enemy);
  EXPECT_FALSE(blade->isFiring());

  hero->transform()->SetPosition({5, 0, 5});
  // A yaw of 90 degrees turns the arm's offset (2, 0, 0) into (0, 0, -2), so from the hero at (5,
  // 0, 5) the mount lands at (5, 0, 3).
  skill->transform()->SetLocalEulerAngles({0, 90, 0});
  Step();
  const Vector3 p = blade->transform()->position();
  EXPECT_NEAR(p.x, 5.f, 1e-4f);
  EXPECT_NEAR(p.z, 3.f, 1e-4f);
  EXPECT_NEAR(blade->transform()->eulerAngles().y, 90.f, 1e-3f);

  // Position only: the rotation stays.
  blade->followType = Animate::Follow::position;
  // At 180 degrees the offset becomes (-2, 0, 0), which puts x at 3, while the blade must keep its
  // earlier yaw of 90.
  skill->transform()->SetLocalEulerAngles({0, 180, 0});
  Step();
  EXPECT_NEAR(blade->transform()->position().x, 3.f, 1e-4f);
  EXPECT_NEAR(blade->transform()->eulerAngles().y, 90.f, 1e-3f);
  // It is not destroyed with the skill: it finishes an attack under way
  // where it stands, and goes once it is idle with its mount gone.
  const ObjectId id = blade->gameObject()->id();
  // The half second of firing outlasts the two steps after the skill is destroyed but not the
  // forty that follow.
  blade->Fire(0.5f);
  Destroy(skill->gameObject());
  Step(2);
  ASSERT_NE(Object::Find(id), nullptr);
  EXPECT_EQ(blade->followTarget.get(), nullptr);
  EXPECT_TRUE(blade->isFiring());
  Step(40);
  EXPECT_EQ(Object::Find(id), nullptr);
}

TEST_F(AreaAttackTest, StatsWithoutAnAttributeKeyReadTheirBaseWithOneLogLine) {
  // Area attacks and missiles alike: the same one line, and no more on reads.
  WriteFile("Entities/Test/Unkeyed.prefab.json", R"({"name": "Unkeyed", "components": [
    {"type": "Animate", "atk": 9, "attackRange": 2, "firstAttackInterval": 0, "attr_atk": "",
     "attr_atkForce": "", "attr_bodySize": ""}]})");
  WriteFile("Entities/Test/UnkeyedBolt.prefab.json", R"({"name": "UnkeyedBolt", "components": [
    {"type": "Missile", "atk": 4, "attr_atk": "", "attr_speed2": "pw_speed"}]})");
  AreaVictim* v = MakeEnemy("v", {0, 0, 1});
  GameObject* go = VoskUtils::Instantiate("Entities/Test/Unkeyed", nullptr);
  auto* a = go->GetComponent<Animate>();
  // No Skill hands out masks here, so the target mask is set by hand.
  a->targetMask = Layer::Mask_Enemy;
  a->Fire(1.f);
  Step(3);
  ASSERT_FALSE(v->damage.empty());
  EXPECT_EQ(v->damage[0], 9);
  VoskUtils::Instantiate("Entities/Test/UnkeyedBolt", nullptr);
  Step(2);
  // One line for each of the two prefabs, although the first leaves three keys empty and its stats
  // are read over several frames.
  EXPECT_EQ(logs->Count("no attribute key; base values are used"), 2u);
  EXPECT_EQ(logs->Count("no attribute row ''"), 0u);
  EXPECT_EQ(logs->Count("has no stat"), 0u);
}

TEST_F(AreaAttackTest, AnAttackOnceWithoutSweepsEndsAtItsFirstAttackMoment) {
  Animate* a = MakeAttack(Animate::TriggerType::attackOnce);
  a->autoAttack = false;
  a->firstAttackInterval = 0.5f;
  a->TriggerImmediate();
  // Twenty default steps stay short of the 0.5 s first interval and forty go past it. With no
  // sweep to end the attack, that moment itself must do so.
  Step(20);
  EXPECT_TRUE(a->isFiring());
  Step(20);
  EXPECT_FALSE(a->isFiring());
  EXPECT_FALSE(a->attackOnce());
  // And so an emitter's attack is released.
  a->SetAutoRelease(true);
  const ObjectId id = a->gameObject()->id();
  // Long enough to cover the wait of a little over 2 s before an idle attack is released.
  Step(150);
  EXPECT_EQ(Object::Find(id), nullptr);
}

// --- the area-attack emitter ------------------------------------------------------------------

class AnimateEmitterTest : public AreaAttackTest {
 protected:
  void SetUp() override {
    AreaAttackTest::SetUp();
    WriteFile("Entities/Test/Blast.prefab.json", R"({"name": "Blast", "components": [
      {"type": "Animate", "atk": 4, "attackRange": 1, "firstAttackInterval": 0, "triggerType": 0,
       "triggerDuration": 0.5, "attr_atk": "pw_atk", "attr_atkForce": "pw_force"}]})");
  }
  // Builds the emitter with common settings, then lets setup override them before activation. With
  // children above zero it also makes that many spawn points, 10 units apart, so that a spawned
  // attack's x tells which point was used.
  AnimateEmitter* MakeEmitter(AnimateEmitter::SpawnType type, int children = 0,
                              const std::function<void(AnimateEmitter*)>& setup = {}) {
    auto* go = GameObject::Create("emitter");
    go->SetActive(false);
    if (children > 0) {
      auto* points = GameObject::Create("points", go->transform());
      for (int i = 0; i < children; ++i)
        GameObject::Create("p" + std::to_string(i), points->transform())->transform()->SetLocalPosition(
            {static_cast<float>(i) * 10.f, 0, 0});
    }
    auto* e = go->AddComponent<AnimateEmitter>();
    e->spawnType = type;
    e->animateRes = VoskUtils::ResourcesLoad("Entities/Test/Blast");
    e->spawnTimeInterval = 1.f;
    e->attr_spawnTimeInterval = "pw_interval";
    e->spawnDistanceInterval = 2.f;
    e->attr_countPerSpawn = "pw_count_per_fire";
    e->attr_triggerTimes = "pw_trigger_times";
    e->attr_triggerDuration = "pw_trigger_duration";
    e->spawnSoundKey = "3008";
    if (children > 0) e->spawnPointsNode = go->transform()->GetChild(0);
    Arm(e);
    if (setup) setup(e);
    go->SetActive(true);
    e->Stop();  // as its skill does
    return e;
  }
  // Spawned attacks stand at the scene root under their template's name. They come back in the
  // order of the root list, which the spread and cycle tests rely on.
  std::vector<Animate*> Attacks() {
    std::vector<Animate*> out;
    for (GameObject* go : engine->roots())
      if (auto* a = go->GetComponent<Animate>(); a && go->name() == "Blast") out.push_back(a);
    return out;
  }
};

TEST_F(AnimateEmitterTest, ADistanceEmitterSpawnsAtOnceThenOnlyAfterMoving) {
  AnimateEmitter* e = MakeEmitter(AnimateEmitter::SpawnType::distance);
  e->Fire();
  Step();
  ASSERT_EQ(Attacks().size(), 1u) << "the distance starts at the largest float";
  Animate* first = Attacks()[0];
  EXPECT_TRUE(first->autoRelease());
  EXPECT_TRUE(first->isFiring()) << "triggered as it is made";
  EXPECT_EQ(first->targetMask, Layer::Mask_Enemy);
  EXPECT_EQ(first->followTarget.get(), e->transform());
  EXPECT_EQ(Played("3008"), 1u);
  Quarter(20);
  EXPECT_EQ(Played("3008"), 1u) << "a standing owner spawns no more";
  // The two moves add up to 1.5 + 0.5 = 2, the spawn distance, while the straight line from the
  // start is only about 1.58. The path walked is what counts.
  e->transform()->SetPosition({1.5f, 0, 0});
  Step();
  e->transform()->SetPosition({1.5f, 0, 0.5f});
  Step();
  EXPECT_EQ(Played("3008"), 2u) << "2 units walked in all";
  EXPECT_FLOAT_EQ(e->spawnDistance(), 0.f);
  // The first attack stopped after 0.5 s and went a little over 2 s later.
  EXPECT_EQ(Attacks().size(), 1u);
}

TEST_F(AnimateEmitterTest, AGroupIsSpreadEvenlyAroundTheEmitter) {
  // Four attacks in a full turn stand 90 degrees apart, starting from the emitter's own yaw of 30:
  // 30, 120, 210 and 300.
  AnimateEmitter* e = MakeEmitter(AnimateEmitter::SpawnType::time, 0, [](AnimateEmitter* x) { x->countPerSpawn = 4; });
  e->transform()->SetEulerAngles({0, 30, 0});
  e->transform()->SetPosition({2, 0, 3});
  e->Fire();
  Step();
  std::vector<Animate*> group = Attacks();
  ASSERT_EQ(group.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(group[i]->transform()->position(), Vector3(2, 0, 3));
    const float y = group[i]->transform()->eulerAngles().y;
    // std::fmod keeps the sign of its first argument, so 720 is added to keep the difference
    // positive before whole turns are removed.
    EXPECT_NEAR(std::fmod(y - 30.f - 90.f * static_cast<float>(i) + 720.f, 360.f), 0.f, 1e-3f) << i;
  }
}

TEST_F(AnimateEmitterTest, ASearchingEmitterNeedsATargetAndSpawnsOnIt) {
  AnimateEmitter* e = MakeEmitter(AnimateEmitter::SpawnType::time);
  e->followType = Animate::Follow::searchTarget;
  e->Fire();
  Quarter(20);
  EXPECT_TRUE(Attacks().empty()) << "no target within the radius";
  // At (3, 0, 4) the victim is 5 units away and the other enemy is 9, so the attack's position
  // tells which one was chosen. The interval passed long ago, so one step is enough once a target
  // exists.
  AreaVictim* v = MakeEnemy("v", {3, 0, 4});
  MakeEnemy("beyond", {9, 0, 0});
  Step();
  ASSERT_EQ(Attacks().size(), 1u);
  EXPECT_EQ(Attacks()[0]->transform()->position(), Vector3(3, 0, 4));
  Step();
  EXPECT_EQ(v->damage, std::vector<int>{4}) << "it sweeps at once where it stands";
}

TEST_F(AnimateEmitterTest, TriggeredTimesSpawnUnderTheUsualConditions) {
  AnimateEmitter* e = MakeEmitter(AnimateEmitter::SpawnType::time, 0, [](AnimateEmitter* x) { x->triggerTimes = 3; });
  e->TriggerImmediate();
  EXPECT_TRUE(e->isFiring());
  Quarter(20);
  EXPECT_EQ(Played("3008"), 3u) << "one at once, then one per second";
  EXPECT_FALSE(e->isFiring()) << "it stops by itself";

  // One triggered spawn needs the interval to have passed; nothing is kept.
  AnimateEmitter* once = MakeEmitter(AnimateEmitter::SpawnType::time);
  once->TriggerImmediate();
  EXPECT_EQ(Played("3008"), 4u) << "a fresh emitter passes the test at once";
  EXPECT_FALSE(once->isFiring());
  Quarter(2);
  // Only 0.5 s of the 1 s interval has passed, so this trigger is refused. The 2 s that follow
  // show that it was not kept for later, and the next trigger then spawns at once.
  once->TriggerImmediate();
  Quarter(8);
  EXPECT_EQ(Played("3008"), 4u);
  once->TriggerImmediate();
  EXPECT_EQ(Played("3008"), 5u);
}

TEST_F(AnimateEmitterTest, SpawnPointsCycleByLoopMode) {
  struct Case {
    Skarnoth::Emitter::Loop loop;
    int children;
    std::vector<int> visits;
  };
  // The index moves on before each spawn, so the first visit is to point 1, not 0. Yoyo visits an
  // end point twice as it turns round, random takes the scripted draws 2, 0, 1 as indexes, and a
  // single point gives 0 whatever is drawn.
  const std::vector<Case> cases = {
      {Skarnoth::Emitter::Loop::loop, 3, {1, 2, 0, 1, 2}},
      {Skarnoth::Emitter::Loop::yoyo, 3, {1, 2, 2, 1, 0, 0, 1, 2, 2}},
      {Skarnoth::Emitter::Loop::random, 3, {2, 0, 1}},
      {Skarnoth::Emitter::Loop::yoyo, 1, {0, 0, 0}},
      {Skarnoth::Emitter::Loop::random, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    // Installed anew for each case so that the random modes begin at the first scripted value.
    ScriptRandom({2, 0, 1});
    AnimateEmitter* e = MakeEmitter(AnimateEmitter::SpawnType::time, c.children, [&c](AnimateEmitter* x) {
      x->loop = c.loop;
      // A zero interval makes each step spawn once, so the number of steps equals the number of
      // visits.
      x->spawnTimeInterval = 0.f;
    });
    e->Fire();
    std::vector<int> visits;
    for (size_t i = 0; i < c.visits.size(); ++i) {
      Step();
      std::vector<Animate*> made = Attacks();
      ASSERT_FALSE(made.empty());
      visits.push_back(static_cast<int>(made.back()->transform()->position().x / 10.f));
      // Removed at once, so the next step's list holds only the attack it spawned.
      for (Animate* a : made) DestroyImmediate(a->gameObject());
    }
    EXPECT_EQ(visits, c.visits) << static_cast<int>(c.loop) << " with " << c.children;
    // An emitter left firing would add its own attacks to the next case.
    DestroyImmediate(e->gameObject());
  }
}

TEST_F(AnimateEmitterTest, WithoutATemplateNothingSpawns) {
  AnimateEmitter* e = MakeEmitter(AnimateEmitter::SpawnType::any);
  e->animateRes = nullptr;
  e->Fire();
  e->TriggerImmediate();
  Quarter(8);
  EXPECT_EQ(Played("3008"), 0u);
  // A template without an area attack is refused and removed.
  WriteFile("Entities/Test/Empty.prefab.json", R"({"name": "Blast"})");
  // The template loads as a valid object; the refusal comes only when a spawn finds no Animate on
  // it, and it leaves a log line.
  e->animateRes = VoskUtils::ResourcesLoad("Entities/Test/Empty");
  ASSERT_NE(e->animateRes, nullptr);
  e->Fire();
  Step(2);
  EXPECT_TRUE(Attacks().empty());
  EXPECT_GE(logs->Count("carries no Animate"), 1u);
}

}  // namespace

// --- the shipped skill templates ---------------------------------------------------------------

namespace {

// Runs the shipped prefabs and effects, copied after the base SetUp has put the battle fixtures in
// place.
class ShippedAreaSkillTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    CopyAssets("Entities");
    CopyAssets("Effect");
    ScriptRandom({99});
  }
};

TEST_F(ShippedAreaSkillTest, EveryBeamAndAreaSkillLoadsWithRightKeysAndHurts) {
  struct Case {
    const char* path;
    Skarnoth::Skill::Camp camp;
    bool trigger;  // fired by a triggered use rather than Fire()
  };
  const std::vector<Case> cases = {
      {"Entities/Skills/PrismBeam", Skarnoth::Skill::Camp::player, false},
      {"Entities/Skills/GuardianRetaliation", Skarnoth::Skill::Camp::player, true},
      {"Entities/Skills/ReviveBlast", Skarnoth::Skill::Camp::player, true},
      {"Entities/Skills/ThunderSlam", Skarnoth::Skill::Camp::player, true},
      {"Entities/Skills/PhoenixFlame", Skarnoth::Skill::Camp::player, true},
      {"Entities/Skills/FrostAura", Skarnoth::Skill::Camp::player, false},
      {"Entities/Skills/OrbitBlades", Skarnoth::Skill::Camp::player, false},
      {"Entities/Skills/OrbitBladesOuter", Skarnoth::Skill::Camp::player, false},
      {"Entities/Skills/MysticOrbs", Skarnoth::Skill::Camp::player, false},
      {"Entities/Skills/Enemy/DeathBurst", Skarnoth::Skill::Camp::enemy, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const bool enemySide = c.camp == Skarnoth::Skill::Camp::enemy;
    auto* owner = GameObject::Create("owner");
    // A victim of the other side on every ring the skills reach.
    std::vector<AreaVictim*> victims;
    // The rings and the 0.6 collider radius let one row of victims serve skills of quite different
    // reach, since a single hit on one of them is enough.
    for (float r : {0.f, 2.f, 3.2f, 8.f}) {
      auto* go = GameObject::Create("victim");
      go->SetLayer(enemySide ? Layer::Player : Layer::Enemy);
      go->transform()->SetPosition({0, 0, r});
      go->AddComponent<SphereCollider>()->SetRadius(0.6f);
      victims.push_back(go->AddComponent<AreaVictim>());
    }
    // Marks where this skill's log lines begin, so that earlier ones are not held against it.
    const size_t firstLine = logs->lines.size();
    Skarnoth::Skill* skill = Skarnoth::Skill::Create(VoskUtils::ResourcesLoad(c.path), owner->transform(), c.camp);
    ASSERT_NE(skill, nullptr);
    ASSERT_FALSE(skill->emitters().empty());
    for (Skarnoth::Emitter* e : skill->emitters()) EXPECT_EQ(e->DetectAttributes(), std::nullopt);
    if (c.trigger) skill->TriggerImmediate();
    else skill->Fire();
    // 120 steps of 1/30 s make 4 s of battle.
    Step(120, 1.f / 30.f);
    size_t hits = 0;
    for (AreaVictim* v : victims) hits += v->damage.size();
    EXPECT_GT(hits, 0u);
    for (size_t i = firstLine; i < logs->lines.size(); ++i) {
      if (logs->lines[i].second.find("cloud") != std::string::npos) continue;  // the offline configuration request
      EXPECT_EQ(logs->lines[i].first, LogLevel::Info) << "no missing rows, effects or fields: " << logs->lines[i].second;
    }
    skill->Stop();
    // About 3.3 s, longer than the wait before idle attacks release themselves.
    Step(100, 1.f / 30.f);
    // Loops over a copy of the root list, because destroying objects can change the original.
    // Clearing every root gives the next skill an empty scene.
    for (GameObject* go : std::vector<GameObject*>(engine->roots())) Destroy(go);
    Step();
  }
}

}  // namespace
