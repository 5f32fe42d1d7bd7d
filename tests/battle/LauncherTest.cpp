/*
 * Tests the missile launcher, from the pure muzzle arithmetic up to the launcher templates the
 * game ships. Most tests build a launcher through the fixture, advance it in quarter-second frames
 * and count the missiles found in the scene. The launcher is a state machine that moves between
 * cooling, an optional preparation, fire and an optional reload; a change is requested in one
 * update and entered in the next, which is why the frame counts here are exact. The last tests go
 * through skills and asset files, and check masks, attribute keys and the log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/Layer.h"
#include "battle/Missile.h"
#include "battle/MissileEmitter.h"
#include "battle/Skill.h"
#include "data/Tables.h"
#include "engine/core/Engine.h"
#include "engine/res/Template.h"
#include "frame/VoskUtils.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::Missile;
using Skarnoth::MissileEmitter;
using State = Skarnoth::MissileEmitter::State;
using Loop = Skarnoth::Emitter::Loop;
using Shape = Skarnoth::MissileEmitter::Shape;

namespace {

class LauncherTest : public battle_test::BattleTest {
 protected:
  // A launcher at the origin facing +z that shoots standing bolts: cooling
  // 0.5 s, no reloads, one missile per volley.
  MissileEmitter* Make(void (*setup)(MissileEmitter&) = nullptr) {
    GameObject* go = GameObject::Create("launcher");
    // The object stays inactive until setup has run, so the launcher first becomes active with its
    // final field values instead of the defaults.
    go->SetActive(false);
    auto* e = go->AddComponent<MissileEmitter>();
    e->missileRes = "Entities/Test/Bolt";
    e->fireCooling = 0.5f;
    e->fireReloading = 0.f;
    e->shape = Shape::flat;
    e->loop = Loop::loop;
    if (setup) setup(*e);
    go->SetActive(true);
    return e;
  }
  // Every missile in the scene, in creation order.
  static std::vector<Missile*> Missiles() {
    std::vector<Missile*> out;
    // Only scene roots are looked at, and objects already marked for destruction are left out, so
    // a missile that is on its way out does not count.
    for (GameObject* root : Engine::Current().roots())
      if (Missile* m = root->GetComponent<Missile>(); m && !root->isDestroying()) out.push_back(m);
    return out;
  }
  // A quarter second is exact in binary floating point, so sums such as 0.25 + 0.25 equal 0.5
  // precisely and the tests can tell "equal to the limit" from "more than the limit".
  void Quarter(int n) { Step(n, 0.25f); }
};

TEST_F(LauncherTest, MuzzleLayouts) {
  struct Case {
    Shape shape;
    float range;
    int n;
    std::vector<float> xs;       // flat: muzzle x
    std::vector<float> angles;   // circle: direction angle, degrees from +x toward +z
  };
  // Flat muzzles spread evenly over the width: 2 wide with 3 muzzles gives -1, 0 and 1. A circle's
  // arc is centred on forward, which is 90 degrees here: 40 degrees with 2 muzzles gives 90 - 20 =
  // 70 and 90 + 20 = 110, and 360 with 5 gives steps of 360 / 4 = 90 starting at -90.
  const Case cases[] = {
      {Shape::flat, 2.f, 3, {-1.f, 0.f, 1.f}, {}},
      {Shape::circle, 360.f, 5, {}, {-90.f, 0.f, 90.f, 180.f, 270.f}},
      {Shape::circle, 40.f, 2, {}, {70.f, 110.f}},
  };
  for (const Case& c : cases) {
    for (int m = 0; m < c.n; ++m) {
      Vector3 p, d;
      MissileEmitter::MuzzlePose(c.shape, c.range, 0.5f, m, c.n, p, d);
      if (c.shape == Shape::flat) {
        EXPECT_FLOAT_EQ(p.x, c.xs[m]);
        EXPECT_EQ(d, (Vector3{0, 0, 1}));
      } else {
        const float a = c.angles[m] * 0.017453292f;
        EXPECT_NEAR(d.x, std::cos(a), 1e-5f) << m;
        EXPECT_NEAR(d.z, std::sin(a), 1e-5f) << m;
        // Circle muzzles sit on the radius along their own direction, so the position is the
        // direction times 0.5.
        EXPECT_NEAR(p.x, 0.5f * d.x, 1e-5f);
      }
    }
  }
  // Circle of 360 degrees with 5 muzzles: the first and last point backwards.
  Vector3 p0, d0, p4, d4;
  // The arc includes both of its ends, so on a full circle -90 and 270 degrees are the same
  // direction and two muzzles coincide.
  MissileEmitter::MuzzlePose(Shape::circle, 360.f, 1.f, 0, 5, p0, d0);
  MissileEmitter::MuzzlePose(Shape::circle, 360.f, 1.f, 4, 5, p4, d4);
  EXPECT_NEAR(d0.z, -1.f, 1e-5f);
  EXPECT_NEAR(d4.z, -1.f, 1e-5f);

  // Cone: a random direction around forward whose spread is the range.
  auto scripted = ScriptRandom({0});
  Vector3 p, d;
  MissileEmitter::MuzzlePose(Shape::cone, 0.3f, 0.f, 0, 2, p, d);
  EXPECT_EQ(d, (Vector3{0, 0, 1}));  // both draws at their lower bound
  EXPECT_EQ(p, Vector3{});
}

TEST_F(LauncherTest, MuzzleCycling) {
  std::vector<int> yoyo, loop;
  // With 3 muzzles yoyo repeats every 4 shots, because the end muzzles are not doubled when it
  // turns round, while loop is the plain remainder of k by 3.
  for (int k = 0; k < 7; ++k) {
    yoyo.push_back(MissileEmitter::MuzzleIndex(Loop::yoyo, k, 3));
    loop.push_back(MissileEmitter::MuzzleIndex(Loop::loop, k, 3));
  }
  EXPECT_EQ(yoyo, (std::vector<int>{0, 1, 2, 1, 0, 1, 2}));
  EXPECT_EQ(loop, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  auto scripted = ScriptRandom({1, 0, 1});
  // The random mode takes its index from the generator and not from the shot number: shot 5 yields
  // 0 because that is the next scripted draw.
  EXPECT_EQ(MissileEmitter::MuzzleIndex(Loop::random, 0, 3), 1);
  EXPECT_EQ(MissileEmitter::MuzzleIndex(Loop::random, 5, 3), 0);
}

TEST_F(LauncherTest, AVolleyLaysItsMissilesOverTheMuzzlesInTheLaunchersFrame) {
  MissileEmitter* e = Make([](MissileEmitter& x) {
    x.shapeFlatWidth = 2.f;
    x.shapeMuzzleCount = 1;  // still two muzzles
    x.countPerFire = 3;
    x.targetMask = Layer::Mask_Enemy;
    x.searchMask = -27905;
  });
  e->transform()->SetPosition({5, 0, 5});
  e->transform()->SetEulerAngles({0, 90, 0});  // facing +x
  EXPECT_EQ(e->state(), State::none);
  Step(1, 0.25f);  // enters cooling
  EXPECT_EQ(e->state(), State::cooling);
  // The limit has to be exceeded, not just reached. Cooling therefore takes a third quarter to
  // request fire, a fourth to enter it, and the volley comes one update after that.
  Quarter(2);  // 0.5 s is not more than the cooling
  EXPECT_EQ(e->state(), State::cooling);
  Quarter(1);  // requests fire
  Quarter(1);  // enters fire
  EXPECT_EQ(e->state(), State::fire);
  EXPECT_TRUE(Missiles().empty());
  Quarter(1);  // the volley
  std::vector<Missile*> ms = Missiles();
  ASSERT_EQ(ms.size(), 3u);
  // The count is raised to 2 in the field itself, not just for the calculation.
  EXPECT_EQ(e->shapeMuzzleCount, 2);
  // Muzzles 0, 1, 0 at local x = -1, 1, -1, turned to face +x.
  const float zs[] = {6.f, 4.f, 6.f};
  // A turn of 90 degrees about y maps local x to world -z, so around z = 5 the muzzle at -1 lands
  // at 5 + 1 = 6 and the one at 1 at 5 - 1 = 4.
  for (size_t i = 0; i < ms.size(); ++i) {
    const Vector3 at = ms[i]->transform()->position();
    EXPECT_NEAR(at.x, 5.f, 1e-4f);
    EXPECT_NEAR(at.z, zs[i], 1e-4f);
    EXPECT_NEAR(ms[i]->transform()->forward().x, 1.f, 1e-4f);
    EXPECT_EQ(ms[i]->targetMask, Layer::Mask_Enemy);
    EXPECT_EQ(ms[i]->searchMask, -27905);
  }
  // Missiles are counted here, not volleys: a single volley of three gives 3.
  EXPECT_EQ(e->shootTimes(), 3);
  Quarter(1);
  EXPECT_EQ(e->state(), State::cooling);
  // States are requested by name; "none" names no state and is ignored.
  e->SetState(State::none);
  Quarter(1);
  EXPECT_EQ(e->state(), State::cooling);
  // SetState only files a request. The state read straight after it is still the old one, and the
  // next update makes the change.
  e->SetState(State::fire);
  EXPECT_EQ(e->state(), State::cooling);
  Quarter(1);
  EXPECT_EQ(e->state(), State::fire);
  // The launcher's missiles live on without it.
  e->Stop();  // it still updates in the frame it is destroyed
  const size_t flying = Missiles().size();
  engine::Destroy(e->gameObject());
  Quarter(1);
  EXPECT_EQ(Missiles().size(), flying);
}

TEST_F(LauncherTest, AStoppedLauncherWaitsInFireAndShootsOnTheNextUpdateAfterFire) {
  MissileEmitter* e = Make();
  e->Stop();
  // Stopping does not halt the state machine: it still cools down and reaches fire, then holds
  // there without shooting.
  Quarter(8);
  EXPECT_EQ(e->state(), State::fire);
  EXPECT_FALSE(e->isFiring());
  EXPECT_TRUE(Missiles().empty());
  e->Fire();
  Quarter(1);
  EXPECT_EQ(Missiles().size(), 1u);
  // A timed burst stops by itself.
  e->Fire(1.f);
  // Five quarters are 1.25 s, just past the burst of 1 s.
  Quarter(5);
  EXPECT_FALSE(e->isFiring());
}

TEST_F(LauncherTest, TriggeredUses) {
  // attackOnce: nothing while cooling (and not remembered), a volley at
  // once in the fire state.
  MissileEmitter* once = Make([](MissileEmitter& x) { x.triggerType = Skarnoth::Emitter::TriggerType::attackOnce; });
  once->Stop();
  Quarter(1);
  // The launcher has only just entered cooling, so this trigger must be dropped. If it were
  // stored, a missile would appear once fire is reached.
  once->TriggerImmediate();
  Quarter(6);
  EXPECT_EQ(once->state(), State::fire);
  EXPECT_TRUE(Missiles().empty());
  once->TriggerImmediate();
  // No frame has been stepped since the trigger, so the volley must have been shot inside the
  // call. The move back to cooling is only pending at this point.
  EXPECT_EQ(Missiles().size(), 1u);
  EXPECT_EQ(once->fsm().nextState(), std::optional<std::string>("cooling"));

  // duration: fires for the trigger duration stat.
  MissileEmitter* timed = Make([](MissileEmitter& x) {
    x.attr_triggerDuration = "pw_trigger_duration";
    x.triggerDuration = 1.5f;
  });
  timed->Stop();
  timed->TriggerImmediate();
  EXPECT_TRUE(timed->isFiring());
  // Five quarters are 1.25 s, still inside the 1.5 s duration; two more make 1.75 s and end it.
  Quarter(5);
  EXPECT_TRUE(timed->isFiring());
  Quarter(2);
  EXPECT_FALSE(timed->isFiring());
}

TEST_F(LauncherTest, AClipEndsInAReloadWithItsEvents) {
  MissileEmitter* e = Make([](MissileEmitter& x) {
    x.clipSize = 3;
    x.fireReloading = 2.f;
    x.fireCooling = 0.f;
  });
  std::vector<std::string> events;
  e->onStartReloading.Add([&](float d) { events.push_back("start " + std::to_string(d)); });
  e->onEndReloading.Add([&] { events.push_back("end"); });
  // Cooling 0 with frames of 0.25: enter cooling, request fire, enter fire,
  // volley: a volley every fourth frame.
  Quarter(12);
  EXPECT_EQ(Missiles().size(), 3u);
  EXPECT_TRUE(events.empty());
  // The third volley used up the clip of 3, so the next state is the reload instead of cooling.
  // Entering it raises the start event with the reload time and sets the shot count back to 0.
  Quarter(1);
  EXPECT_EQ(e->state(), State::reloading);
  ASSERT_EQ(events, (std::vector<std::string>{"start 2.000000"}));
  EXPECT_EQ(e->shootTimes(), 0);
  Quarter(8);  // 2 s is not more than the reload
  EXPECT_EQ(events.size(), 1u);
  Quarter(1);  // requests cooling
  Quarter(1);  // leaves the reload
  EXPECT_EQ(events.back(), "end");
  EXPECT_EQ(e->state(), State::cooling);
  EXPECT_EQ(Missiles().size(), 3u);
  // Cooling was entered in the frame before, so requesting fire, entering it and shooting take
  // just three more frames.
  Quarter(3);
  EXPECT_EQ(Missiles().size(), 4u);
}

TEST_F(LauncherTest, WithoutAReloadTimeTheLauncherNeverReloads) {
  MissileEmitter* e = Make([](MissileEmitter& x) {
    x.clipSize = 1;
    x.fireReloading = 0.f;
    x.fireCooling = 0.f;
  });
  int starts = 0;
  e->onStartReloading.Add([&](float) { ++starts; });
  for (int i = 0; i < 30; ++i) {
    Quarter(1);
    EXPECT_NE(e->state(), State::reloading);
  }
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(e->clipTimes(), 0);
  // A volley every fourth frame gives 28 / 4 = 7 within 30 frames, so a clip of one costs no extra
  // time when there is no reload.
  EXPECT_EQ(Missiles().size(), 7u);
}

TEST_F(LauncherTest, TheDistanceGateHoldsAStandingLauncher) {
  MissileEmitter* e = Make([](MissileEmitter& x) { x.fireDistanceInterval = 5.f; });
  Quarter(12);
  EXPECT_EQ(e->state(), State::fire);
  EXPECT_TRUE(Missiles().empty());
  // The gate adds up the path travelled. This move is 3 units and the next one 2, which reaches 5
  // and fires, although the launcher then stands only about 3.6 from its start. The volley sets
  // the distance back to 0.
  e->transform()->SetPosition({3, 0, 0});
  Quarter(1);
  EXPECT_TRUE(Missiles().empty());
  e->transform()->SetPosition({3, 0, 2});
  Quarter(1);
  EXPECT_EQ(Missiles().size(), 1u);
  EXPECT_EQ(e->movementDistance(), 0.f);
}

TEST_F(LauncherTest, PreparationAndEffects) {
  MissileEmitter* e = Make([](MissileEmitter& x) {
    x.firePrepare = 0.5f;
    x.firePrepareEffect = "test/charge";
    x.fireEffect = "test/plain";
    x.fireSoundKey = "3003";
    x.fireCooling = 0.f;
  });
  Quarter(3);  // cooling, request prepare, enter prepare
  EXPECT_EQ(e->state(), State::prepare);
  ASSERT_NE(e->prepareEffectObject(), nullptr);
  // The charge effect is a child of the launcher, so it moves along with it.
  EXPECT_EQ(e->prepareEffectObject()->transform()->parent(), e->transform());
  Quarter(2);  // 0.5 s is not more than the preparation
  EXPECT_EQ(e->state(), State::prepare);
  Quarter(2);  // request fire, enter fire
  EXPECT_EQ(e->state(), State::fire);
  EXPECT_TRUE(Missiles().empty());
  Quarter(1);
  EXPECT_EQ(Missiles().size(), 1u);
  GameObject* fx = e->fireEffectObject();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(Played("3003"), 1u);
  // One full cycle is eight frames: enter cooling, request and enter prepare, two frames of
  // waiting, request and enter fire, then the volley.
  Quarter(8);
  EXPECT_EQ(Missiles().size(), 2u);
  EXPECT_EQ(e->fireEffectObject(), fx);  // made once, reused
  EXPECT_EQ(Played("3003"), 2u);
}

TEST_F(LauncherTest, StatsFollowCardsAndTheTemplateIsValidated) {
  MissileEmitter* e = Make([](MissileEmitter& x) {
    x.attr_minChargeTimes = "pw_charge";
    x.attr_fireCooling = "pw_interval";
    x.fireCooling = 2.f;
    x.attr_clipSize = "pw_clip_size";
    x.attr_fireReloading = "pw_reloading";
    x.attr_countPerFire = "pw_count_per_fire";
    x.attr_shapeRange = "pw_range_size";
    x.attr_shapeMuzzleCount = "pw_range_muzzle";
    x.attr_triggerDuration = "pw_trigger_duration";
  });
  EXPECT_FLOAT_EQ(e->cooling(), 2.f);
  // The card takes half off the interval, so the 2 s cooling becomes 1 s while the card is
  // registered.
  AttributeUnitRef card = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_pw_interval_down"), 0.5f);
  AttributeNotifier::AddAttributeUnit(card);
  EXPECT_FLOAT_EQ(e->cooling(), 1.f);
  EXPECT_EQ(e->DetectAttributes(), std::nullopt);
  // The same key was accepted for the cooling just above, so it is the field it is now bound to
  // that makes it invalid.
  e->attr_clipSize = "pw_interval";
  EXPECT_EQ(e->DetectAttributes(), std::optional<std::string>("基础属性KEY:pw_interval不存在，或属性类型不匹配!!!"));
  // The card is registered with a notifier outside the launcher, so it has to be taken out again
  // explicitly.
  AttributeNotifier::RemoveAttributeUnit(card);
  EXPECT_EQ(logs->Count("has no stat"), 0u);
}

TEST_F(LauncherTest, ASkillHandsItsSideToTheLauncherAndItsMissiles) {
  Skarnoth::Skill* skill =
      Skarnoth::Skill::Create(VoskUtils::ResourcesLoad("Entities/Skills/TestLauncher"), nullptr, Skarnoth::Skill::Camp::enemy);
  ASSERT_NE(skill, nullptr);
  auto* e = skill->GetComponent<MissileEmitter>();
  ASSERT_NE(e, nullptr);
  // A launcher inside a skill waits for the skill: nothing is shot until Skill::Fire.
  EXPECT_FALSE(e->isFiring());
  EXPECT_EQ(e->loop, Loop::loop);
  skill->Fire();
  Quarter(6);
  std::vector<Missile*> ms = Missiles();
  ASSERT_EQ(ms.size(), 3u);
  for (Missile* m : ms) {
    // The skill was created for the enemy camp, so its missiles have to aim at the player.
    EXPECT_EQ(m->targetMask, Layer::Mask_Player);
    EXPECT_EQ(m->searchMask, -28161);
  }
  EXPECT_NEAR(ms[0]->transform()->position().x, -1.f, 1e-5f);
  EXPECT_NEAR(ms[2]->transform()->position().x, 1.f, 1e-5f);
  EXPECT_EQ(Played("3003"), 1u);
}

// Every shipped launcher template makes a working weapon: known fields,
// valid attribute keys, a missile template with a Missile, and effects and
// sprites that exist. Each one fires a volley without a warning.
TEST_F(LauncherTest, ShippedLaunchersAreComplete) {
  CopyAssets("Entities");
  CopyAssets("Effect");
  namespace fs = std::filesystem;
  int launchers = 0;
  const fs::path assets = testing_support::AssetsDir();
  for (const auto& file : fs::recursive_directory_iterator(assets / "Entities" / "Skills")) {
    std::string path = fs::relative(file.path(), assets).generic_string();
    if (!path.ends_with(".prefab.json")) continue;
    // Instantiate takes a path relative to the assets and without the extension, so the suffix is
    // cut off.
    path.resize(path.size() - std::string(".prefab.json").size());
    // The log grows over the whole run. Remembering its length lets later warnings be blamed on
    // this template alone.
    const size_t linesBefore = logs->lines.size();
    GameObject* go = engine::Instantiate(path);
    ASSERT_NE(go, nullptr) << path;
    std::vector<MissileEmitter*> found = go->GetComponentsInChildren<MissileEmitter>();
    if (found.empty()) {
      engine::Destroy(go);
      continue;
    }
    for (MissileEmitter* e : found) {
      ++launchers;
      EXPECT_EQ(e->DetectAttributes(), std::nullopt) << path;
      // This missile exists only so that its template can be inspected, and it is destroyed before
      // the launcher shoots its own.
      GameObject* m = VoskUtils::Instantiate(e->missileRes, nullptr);
      ASSERT_NE(m, nullptr) << path;
      ASSERT_NE(m->GetComponent<Missile>(), nullptr) << path;
      EXPECT_EQ(m->GetComponent<Missile>()->DetectAttributes(), std::nullopt) << e->missileRes;
      EXPECT_TRUE(m->GetComponent<Missile>()->ExistDelayDestroyNode()) << e->missileRes;
      engine::Destroy(m);
      // Both calls are made because launchers differ in trigger type: some shoot while firing is
      // on, others only when triggered.
      e->Fire();
      e->TriggerImmediate();
    }
    Step(12, 0.25f);
    for (size_t i = linesBefore; i < logs->lines.size(); ++i)
      if (logs->lines[i].first != LogLevel::Info && logs->lines[i].second.find("cloud data") == std::string::npos)
        ADD_FAILURE() << path << ": " << logs->lines[i].second;
    engine::Destroy(go);
    // Missiles outlive their launcher, so they are destroyed separately, and the step after it
    // clears them before the next template is loaded.
    for (Missile* m : Missiles()) engine::Destroy(m->gameObject());
    Step();
  }
  // A lower bound on the launchers found keeps the test from passing when the directory search
  // comes up empty.
  EXPECT_GE(launchers, 9);
}

}  // namespace
