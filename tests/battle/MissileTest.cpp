#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/Entity.h"
#include "battle/Layer.h"
#include "battle/Missile.h"
#include "data/Tables.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/res/Template.h"
#include "engine/world/ParticleSystem.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::Entity;
using Skarnoth::Missile;

namespace {

// A battle object that records the hits reaching it.
class Dummy : public Entity {
  SK_COMPONENT(Dummy, Entity)

 public:
  std::vector<int> damage;
  std::vector<float> times;
  std::vector<Vector3> points;
  bool OnNotifyBeAttack(Component*, int atk, Vector3 hitPoint, Vector3) override {
    damage.push_back(atk);
    times.push_back(engine::Time::time());
    points.push_back(hitPoint);
    return true;
  }
};

class MissileTest : public battle_test::BattleTest {
 protected:
  // A sphere body on a layer, with a Dummy entity when `entity`.
  Dummy* Body(const char* name, Vector3 at, float radius = 0.5f, int layer = Layer::Enemy) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    go->AddComponent<SphereCollider>()->SetRadius(radius);
    return go->AddComponent<Dummy>();
  }
  GameObject* Wall(Vector3 at) {
    GameObject* go = GameObject::Create("wall");
    go->SetLayer(Layer::Obstacle);
    go->transform()->SetPosition(at);
    go->AddComponent<SphereCollider>()->SetRadius(0.5f);
    return go;
  }
  // A missile at the origin heading +z, set up the way a launcher does
  // before its first frame.
  Missile* Make(void (*setup)(Missile&) = nullptr) {
    GameObject* go = GameObject::Create("missile");
    go->SetActive(false);
    Missile* m = go->AddComponent<Missile>();
    m->mode = Missile::Mode::none;
    m->attr_atkForce.clear();
    m->targetMask = Layer::Mask_Enemy;
    m->searchMask = -27905;
    m->speedAccDuration = 0.f;
    m->bodyLength = 0.f;
    m->bodyRange = 0.25f;
    if (setup) setup(*m);
    go->SetActive(true);
    return m;
  }
  static constexpr float kDt = 0.0625f;
};

TEST_F(MissileTest, APiercingMissileHitsAStandingTargetOncePerIntervalAndIsSpentAfterItsLastHit) {
  Dummy* target = Body("target", {0, 0, 3}, 2.f);
  Ref<Missile> m = Make([](Missile& x) {
    x.speed2 = 1.f;  // stays inside the target for seconds
    x.usableHitTimes = 3;
    x.hitInterval = 0.1f;
    x.atk = 7;
    x.hitSoundKey = "3006";
  });
  Step(40, kDt);
  ASSERT_EQ(target->damage, (std::vector<int>{7, 7, 7}));
  // Frames of 1/16 s: a repeat needs strictly more than 0.1 s, so every
  // second frame.
  EXPECT_FLOAT_EQ(target->times[1] - target->times[0], 0.125f);
  EXPECT_FLOAT_EQ(target->times[2] - target->times[1], 0.125f);
  EXPECT_FALSE(m.get());
  EXPECT_EQ(Played("3006"), 3u);
}

TEST_F(MissileTest, AWallAheadOfAnEnemyInOneSweepSpendsTheMissile) {
  Wall({0, 0, 2});
  Dummy* behind = Body("behind", {0, 0, 3.2f});
  Ref<Missile> m = Make([](Missile& x) {
    x.speed2 = 80.f;  // one step of 5 units reaches both
    x.usableHitTimes = 5;
  });
  Step(1, kDt);
  EXPECT_TRUE(behind->damage.empty());
  EXPECT_FALSE(m.get());
}

// The first hit of a missile sets off, inside its damage call, a burst of
// queries elsewhere: an overlap of the handler's own and the frames of two
// other missiles (one piercing, one exploding) flying through a group 40
// units away. The missile must still hit each enemy of its own sweep or
// explosion exactly once, and nothing of the far group.
TEST_F(MissileTest, QueriesMadeInsideAHitHandlerDoNotChangeWhatTheMissileStrikes) {
  struct Case {
    const char* name;
    float speed2;  // a frame's step of speed2 / 16 units
    float damageRadius;
  };
  const Case cases[] = {
      {"piercing: one sweep runs through all three", 64.f, 0.f},
      {"exploding: the first touch blows up all three", 16.f, 3.f},
  };
  struct Hit {
    Component* attacker;
    Entity* victim;
  };
  std::vector<Hit> hits;
  Component* shooter = nullptr;
  Missile* echoes[2] = {};
  Vector3 farGroup;  // the middle of the far group
  bool armed = false;
  int burstFound = 0;
  Entity::onBeAttack.Add([&](Component* attacker, Entity* victim) {
    hits.push_back({attacker, victim});
    if (!armed || attacker != shooter) return;
    armed = false;
    Collider* found[8];
    burstFound = Physics::OverlapSphere(farGroup, 2.f, found, 8, Layer::Mask_Enemy);
    for (Missile* echo : echoes) {
      echo->transform()->SetPosition(farGroup - Vector3{0, 0, 2});
      echo->bodyLength = 4.f;
      static_cast<Component*>(echo)->Update();  // its frame, run from inside this hit
    }
  });

  float x = 0.f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hits.clear();
    const Dummy* near[] = {Body("near", {x, 0, 1}, 0.3f), Body("near", {x, 0, 2}, 0.3f),
                           Body("near", {x, 0, 3}, 0.3f)};
    const Dummy* far[] = {Body("far", {x + 40, 0, 1}, 0.3f), Body("far", {x + 40, 0, 2}, 0.3f),
                          Body("far", {x + 40, 0, 3}, 0.3f)};
    // Parked out of reach, standing still, until the handler moves them.
    for (int i = 0; i < 2; ++i) {
      echoes[i] = Make([](Missile& e) {
        e.speed2 = 0.f;
        e.usableHitTimes = 9;
        e.hitInterval = 10.f;
      });
      echoes[i]->damageRadius = i == 0 ? 0.f : 3.f;
      echoes[i]->transform()->SetPosition({x - 40, 0, 0});
    }
    Step(1, kDt);
    Missile* m = Make([](Missile& e) {
      e.usableHitTimes = 9;
      e.hitInterval = 10.f;
    });
    m->speed2 = c.speed2;
    m->damageRadius = c.damageRadius;
    m->transform()->SetPosition({x, 0, 0});
    shooter = m;
    farGroup = {x + 40, 0, 2};
    armed = true;
    Step(3, kDt);

    ASSERT_FALSE(armed);
    EXPECT_EQ(burstFound, 3);
    size_t echoHits = 0;
    for (const Hit& h : hits) echoHits += h.attacker != shooter;
    EXPECT_GE(echoHits, 3u);  // the far group was struck, by the others
    for (const Dummy* d : near) {
      size_t n = 0;
      for (const Hit& h : hits) n += h.attacker == shooter && h.victim == d;
      EXPECT_EQ(n, 1u) << "near enemy at z " << d->transform()->position().z;
    }
    for (const Dummy* d : far)
      for (const Hit& h : hits)
        EXPECT_FALSE(h.attacker == shooter && h.victim == d) << "far enemy at z " << d->transform()->position().z;
    x += 100.f;
  }
}

TEST_F(MissileTest, AnExplosionHitsEveryEntityOfTheTargetMaskInItsRadiusOnce) {
  Dummy* touched = Body("touched", {0, 0, 0.6f});
  Dummy* near = Body("near", {2.5f, 0, 0.5f}, 0.1f);
  Dummy* far = Body("far", {5.f, 0, 0}, 0.1f);
  Dummy* friendly = Body("friendly", {1.f, 0, 0}, 0.1f, Layer::Player);
  GameObject* bare = Wall({-1.f, 0, 0});
  bare->SetLayer(Layer::Enemy);  // a collider of the mask without an entity
  Ref<Missile> m = Make([](Missile& x) {
    x.speed2 = 4.f;
    x.damageRadius = 3.f;
    x.usableHitTimes = 9;
    x.atk = 15;
    x.hitEffect = "test/plain";
  });
  Step(1, kDt);
  EXPECT_EQ(touched->damage, std::vector<int>{15});
  EXPECT_EQ(near->damage, std::vector<int>{15});
  EXPECT_TRUE(far->damage.empty());
  EXPECT_TRUE(friendly->damage.empty());
  EXPECT_EQ(touched->points[0], (Vector3{0, 0, 0.25f}));  // where it exploded
  EXPECT_EQ(logs->Count("cannot be made"), 0u);
  Step(1, kDt);
  EXPECT_FALSE(m.get());
}

TEST_F(MissileTest, SpeedRampsFromTheLaunchSpeedToTheStat) {
  Missile* instant = Make([](Missile& x) {
    x.speed = 2.f;
    x.speed2 = 16.f;
  });
  Missile* ramp = Make([](Missile& x) {
    x.speed = 2.f;
    x.speed2 = 18.f;
    x.speedAccDuration = 1.f;
  });
  Missile* slow = Make([](Missile& x) {
    x.speed = 2.f;
    x.speedAccDuration = 100000.f;
  });
  Step(1, kDt);
  EXPECT_FLOAT_EQ(instant->transform()->position().z, 1.f);
  EXPECT_FLOAT_EQ(ramp->transform()->position().z, 0.125f);  // time 0: the launch speed
  Step(8, kDt);
  // Speeds 2 + 16·t over the nine frames t = 0, 1/16, ..., 1/2.
  EXPECT_FLOAT_EQ(ramp->transform()->position().z, 3.375f);
  EXPECT_FLOAT_EQ(instant->transform()->position().z, 9.f);
  EXPECT_NEAR(slow->currentSpeed(), 2.f, 0.001f);
}

TEST_F(MissileTest, FlightLaws) {
  // Homing with a weight that starts at 0: straight first, then turning,
  // horizontally only.
  Dummy* target = Body("target", {10, 5, 10}, 0.1f);
  Missile* homing = Make([](Missile& x) {
    x.mode = Missile::Mode::follow;
    x.followCurve.keys = {{0.f, 0.f}, {0.5f, 0.f}, {1.f, 1.f}};
    x.speed2 = 4.f;
  });
  homing->followTarget = target;
  homing->transform()->SetPosition({0, 1, 0});
  Step(8, kDt);
  EXPECT_FLOAT_EQ(homing->transform()->position().x, 0.f);
  Step(4, kDt);
  const float early = homing->transform()->position().x;
  EXPECT_GT(early, 0.f);
  Step(4, kDt);
  EXPECT_GT(homing->transform()->position().x - early, early);
  EXPECT_FLOAT_EQ(homing->transform()->position().y, 1.f);

  // A target straight behind with full weight would cancel the heading out:
  // the missile keeps flying instead of stalling.
  Dummy* behind = Body("behind", {30, 0, -10}, 0.1f);
  Missile* turned = Make([](Missile& x) {
    x.mode = Missile::Mode::follow;
    x.followCurve.keys = {{0.f, 1.f}};
    x.speed2 = 4.f;
  });
  turned->transform()->SetPosition({30, 0, 0});
  turned->followTarget = behind;
  Step(2, kDt);
  EXPECT_FLOAT_EQ(turned->transform()->position().z, 0.5f);

  // Accelerated: zero acceleration flies straight, a sideways one bends.
  Missile* straight = Make([](Missile& x) {
    x.mode = Missile::Mode::acceleration;
    x.speed2 = 4.f;
  });
  Missile* bent = Make([](Missile& x) {
    x.mode = Missile::Mode::acceleration;
    x.speed2 = 4.f;
    x.acceleration = {8.f, 0.f, 0.f};
  });
  straight->transform()->SetPosition({0, 0, -20});
  bent->transform()->SetPosition({0, 0, -40});
  Step(8, kDt);
  EXPECT_FLOAT_EQ(straight->transform()->position().x, 0.f);
  EXPECT_FLOAT_EQ(straight->transform()->position().z, -18.f);
  EXPECT_GT(bent->transform()->position().x, 0.5f);
  EXPECT_GT(bent->transform()->forward().x, 0.f);
}

TEST_F(MissileTest, TargetSearchAndRetargetingAfterAHit) {
  Dummy* first = Body("first", {0, 0, 1.5f}, 0.5f);
  Dummy* second = Body("second", {3.f, 0, 6.f}, 0.5f);
  Dummy* third = Body("third", {-6.f, 0, 9.f}, 0.5f);
  Ref<Missile> m = Make([](Missile& x) {
    x.mode = Missile::Mode::follow;
    x.hitInterval = 10.f;
    x.autoSearchFollowTarget = true;
    x.ejectionFollowTarget = true;
    x.scanFollowTargetRadius = 8.f;
    x.scanFollowTargetOffset = 0.5f;
    x.usableHitTimes = 2;
    x.speed2 = 8.f;
  });
  Step(1, kDt);
  EXPECT_EQ(m->followTarget.get(), first);  // the first found ahead
  Step(4, kDt);
  ASSERT_EQ(first->damage.size(), 1u);
  EXPECT_EQ(m->followTarget.get(), second);  // the nearest other one
  (void)third;
}

TEST_F(MissileTest, EndOfFlightLeavesTheTrailBehindForAMoment) {
  // A trail child outlives the missile at the scene root.
  Missile* withTrail = Make([](Missile& x) {
    x.lifeTime = 0.1f;
    x.destroyNodeDelay = 0.5f;
  });
  GameObject* trail = GameObject::Create("trail", withTrail->transform());
  auto* ps = trail->AddComponent<ParticleSystem>();
  withTrail->delayDestroyNode = trail->transform();
  Ref<GameObject> missileObject(withTrail->gameObject());
  Ref<GameObject> trailObject(trail);
  AttributeSet* set = nullptr;
  Step(1, kDt);
  set = withTrail->attributeSet();
  ASSERT_NE(set, nullptr);
  Step(3, kDt);
  EXPECT_FALSE(missileObject.get());
  ASSERT_TRUE(trailObject.get());
  EXPECT_EQ(trail->transform()->parent(), nullptr);
  EXPECT_FALSE(ps->isPlaying());
  for (AttributeSet* s : AttributeNotifier::attributeSets()) EXPECT_NE(s, set);
  Step(10, kDt);
  EXPECT_FALSE(trailObject.get());

  // The node is the missile itself: the object stays, no longer flying.
  Missile* self = Make([](Missile& x) {
    x.lifeTime = 0.1f;
    x.destroyNodeDelay = 0.5f;
    x.speed2 = 4.f;
  });
  self->delayDestroyNode = self->transform();
  Ref<Missile> component(self);
  Ref<GameObject> object(self->gameObject());
  Step(4, kDt);
  EXPECT_FALSE(component.get());
  ASSERT_TRUE(object.get());
  const float z = object->transform()->position().z;
  Step(2, kDt);
  EXPECT_EQ(object->transform()->position().z, z);
  Step(8, kDt);
  EXPECT_FALSE(object.get());
}

TEST_F(MissileTest, StatsComeFromTheAttributeSet) {
  Dummy* target = Body("target", {0, 0, 0.6f}, 0.5f);
  Missile* m = Make([](Missile& x) {
    x.attr_atk = "pw_atk";
    x.atk = 10;
    x.attr_atkForce = "pw_force";
    x.attr_strikeOdds = "pw_strike_odds";
    x.strikeOdds = 0.f;
    x.attr_strikeMultiple = "pw_strike_multiple";
    x.strikeMultiple = 1.5f;
    x.attr_usableHitTimes = "pw_hit_times";
    x.usableHitTimes = 4;
    x.attr_speed2 = "pw_speed";
    x.speed2 = 2.f;
    x.damageColor = Color{0.2f, 0.4f, 0.6f, 1.f};
  });
  AttributeUnitRef card = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_pw_atk_up"), 0.5f);
  AttributeNotifier::AddAttributeUnit(card);
  Step(1, kDt);
  EXPECT_EQ(m->usableHitTimes, 3);  // one hit taken already
  EXPECT_EQ(target->damage, std::vector<int>{15});
  EXPECT_FLOAT_EQ(m->atkStrikeMultiple(), 1.5f);
  EXPECT_FLOAT_EQ(m->atkStrikeOdds(), 0.f);
  EXPECT_EQ(m->color(), (Color{0.2f, 0.4f, 0.6f, 1.f}));
  EXPECT_EQ(m->DetectAttributes(), std::nullopt);
  m->attr_speed2 = "pw_atk";
  EXPECT_EQ(m->DetectAttributes(), std::optional<std::string>("基础属性KEY:pw_atk不存在，或属性类型不匹配!!!"));
  AttributeNotifier::RemoveAttributeUnit(card);
}

TEST_F(MissileTest, TemplatesWithBadValuesKeepTheDefaults) {
  GameObject* go = engine::Instantiate("Entities/Test/BadMissile");
  ASSERT_NE(go, nullptr);
  Missile* m = go->GetComponent<Missile>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mode, Missile::Mode::follow);
  EXPECT_FLOAT_EQ(m->speed2, 30.f);
  EXPECT_FLOAT_EQ(m->lifeTime, 2.f);
  Step(2, kDt);  // the missing row is logged, never fatal
  EXPECT_GE(logs->Count("sample_att_19"), 1u);
}

}  // namespace

namespace {
SK_REGISTER_COMPONENT(Dummy, (void)0);
}
