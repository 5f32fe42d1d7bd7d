/*
 * Takes the laser through preparation, firing, damage ticks, hit effects, sounds, fading and
 * removal. A test builds a beam at the origin along +z with MakeBeam, puts victims or an obstacle
 * on its path where it needs them, and advances time in quarter-second frames, so that intervals
 * of 0.25 and 0.5 s end exactly on a frame. Victims write what they receive into lists, and the
 * beam's state, effects and line are read between frames. The expected numbers depend on how many
 * quarters have passed since Fire, so an extra frame shifts the counts after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/Entity.h"
#include "battle/Laser.h"
#include "battle/Layer.h"
#include "battle/Skill.h"
#include "data/Tables.h"
#include "engine/physics/Collider.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::Entity;
using Skarnoth::Laser;

namespace {

// A victim that records the hits it takes.
class BeamVictim : public Entity {
  SK_COMPONENT(BeamVictim, Entity)

 public:
  std::vector<int> damage;
  std::vector<Vector3> points, forwards;
  // One hit adds one entry to each list, so the same index in all three describes the same hit.
  // Returning true accepts the hit without touching hit points, so ticks can be counted without
  // the victim dying.
  bool OnNotifyBeAttack(Component*, int atk, Vector3 hitPoint, Vector3 hitForward) override {
    damage.push_back(atk);
    points.push_back(hitPoint);
    forwards.push_back(hitForward);
    return true;
  }
};

class BeamTest : public battle_test::BattleTest {
 protected:
  // A hero beam at the origin along +z with one line renderer on a child.
  Laser* MakeBeam(bool across, float prepare = 0.f) {
    auto* go = GameObject::Create("beam");
    // The object stays inactive until the last field is filled, so whatever the beam reads when it
    // is activated is already in place.
    go->SetActive(false);
    line = GameObject::Create("line", go->transform())->AddComponent<LineRenderer>();
    line->gameObject()->SetActive(false);  // inactive renderers fade too
    auto* beam = go->AddComponent<Laser>();
    beam->atk = 6;
    beam->attr_atk = "w_beam_atk";
    beam->attackInterval = 0.25f;
    beam->attr_attackInterval = "pw_interval";
    beam->attr_triggerDuration = "pw_trigger_duration";
    beam->triggerDuration = 1.5f;
    beam->attr_strikeMultiple = "pw_strike_multiple";
    beam->attr_strikeOdds = "pw_strike_odds";
    beam->firstAttackInterval = 0.5f;
    beam->attackPrepare = prepare;
    beam->attackAcross = across;
    beam->hitEffect = "test/charge";
    beam->prepareEffect = "test/charged";
    beam->hitSoundKey = "3006";
    beam->fireSoundKey = "3009";
    const auto masks = Skarnoth::Skill::MasksOf(Skarnoth::Skill::Camp::player);
    beam->targetLayer = masks.targetLayer;
    beam->targetMask = masks.targetMask;
    beam->searchMask = masks.searchMask;
    go->SetActive(true);
    return beam;
  }
  // The sphere keeps its default size. The expected hit points lie 0.5 in front of its centre, so
  // an enemy at z 4 is met at 3.5.
  BeamVictim* MakeEnemy(const char* name, float z) {
    auto* go = GameObject::Create(name);
    go->SetLayer(Layer::Enemy);
    go->transform()->SetPosition({0, 0, z});
    go->AddComponent<SphereCollider>();
    return go->AddComponent<BeamVictim>();
  }
  GameObject* MakeObstacle(float z) {
    auto* go = GameObject::Create("rock");
    go->SetLayer(Layer::Obstacle);
    go->transform()->SetPosition({0, 0, z});
    go->AddComponent<SphereCollider>();
    return go;
  }
  // Counts effects playing now, not slots: stopped effects stay in hitEffects for reuse, and empty
  // references are skipped. An effect needs its ParticleSystem on the same object as its
  // transform.
  int PlayingEffects(Laser* beam) {
    int n = 0;
    for (const auto& ref : beam->hitEffects())
      if (Transform* t = ref.get()) n += t->gameObject()->GetComponent<ParticleSystem>()->isPlaying() ? 1 : 0;
    return n;
  }
  // Quarter-second frames keep the clock exact.
  void Quarter(int n = 1) { Step(n, 0.25f); }

  LineRenderer* line = nullptr;
};

// Timeline from Fire: no damage at 0.25 s, the first tick at 0.5 s, the second at 0.75 s, the
// third at 1.0 s without b, the fourth at 1.25 s with the card. So a ends with four hits and b
// with two.
TEST_F(BeamTest, AnAcrossBeamHurtsEveryoneOnItAtEachTick) {
  auto random = ScriptRandom({99});  // no critical hits
  BeamVictim* a = MakeEnemy("a", 4);
  BeamVictim* b = MakeEnemy("b", 8);
  BeamVictim* c = MakeEnemy("c", 12);
  Laser* beam = MakeBeam(true);
  EXPECT_EQ(line->positionCount(), 2);
  EXPECT_FLOAT_EQ(line->startColor.a, 0.f);

  beam->Fire();
  EXPECT_EQ(beam->state(), Laser::State::shooting) << "no preparation";
  EXPECT_EQ(Played("3009"), 1u);
  Quarter();
  EXPECT_TRUE(a->damage.empty()) << "the first tick comes after firstAttackInterval";
  EXPECT_EQ(PlayingEffects(beam), 4) << "three hits and the far end";
  ASSERT_EQ(beam->hitEffects().size(), 4u);
  EXPECT_EQ(beam->hitEffects()[0]->position(), Vector3(0, 0, 3.5f));
  EXPECT_EQ(beam->hitEffects()[3]->position(), Vector3(0, 0, Laser::sAttackRange));
  EXPECT_EQ(line->GetPosition(1), Vector3(0, 0, Laser::sAttackRange));
  Quarter();
  for (BeamVictim* v : {a, b, c}) EXPECT_EQ(v->damage, std::vector<int>{6}) << v->gameObject()->name();
  EXPECT_EQ(b->points[0], Vector3(0, 0, 7.5f));
  EXPECT_EQ(b->forwards[0], Vector3(0, 0, 1));
  EXPECT_EQ(Played("3006"), 1u);
  Quarter();
  EXPECT_EQ(c->damage.size(), 2u) << "then every atk_interval";
  EXPECT_FLOAT_EQ(line->startColor.a, 1.f) << "faded in over 0.3 s";

  // One enemy leaves the line: its effect stops, the others stay in use.
  b->transform()->SetPosition({5, 0, 8});
  Quarter();
  EXPECT_EQ(PlayingEffects(beam), 3);
  EXPECT_EQ(beam->hitEffects().size(), 4u) << "effects are reused, not remade";
  EXPECT_EQ(b->damage.size(), 2u);
  EXPECT_EQ(a->damage.size(), 3u);

  // A card reaches the live beam at its next tick.
  AttributeUnitRef card = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_beam_atk_up"), 1.f);
  AttributeNotifier::AddAttributeUnit(card);
  Quarter();
  EXPECT_EQ(a->damage.back(), 12);
  AttributeNotifier::RemoveAttributeUnit(card);

  beam->Stop();
  EXPECT_FALSE(beam->isFiring());
  EXPECT_EQ(PlayingEffects(beam), 0);
  // Two quarters are 0.5 s, longer than the fade, and would have brought two more ticks had the
  // beam kept firing.
  Quarter(2);
  EXPECT_FLOAT_EQ(line->endColor.a, 0.f) << "faded out";
  EXPECT_EQ(a->damage.size(), 4u);
}

TEST_F(BeamTest, ABlockedBeamEndsAtTheFirstThingItMeets) {
  MakeObstacle(5);
  BeamVictim* behind = MakeEnemy("behind", 9);
  Laser* beam = MakeBeam(false);
  beam->Fire();
  Quarter(4);
  EXPECT_TRUE(behind->damage.empty());
  EXPECT_EQ(beam->end(), Vector3(0, 0, 4.5f));
  EXPECT_EQ(line->GetPosition(0), Vector3::zero());
  EXPECT_EQ(line->GetPosition(1), Vector3(0, 0, 4.5f)) << "drawn only to the obstacle";
  EXPECT_EQ(PlayingEffects(beam), 2) << "the hit and the end, at the same point";
  EXPECT_GE(Played("3006"), 1u) << "a tick that met something sounds, entity or not";

  // With the obstacle gone the enemy is the first thing met.
  beam->transform()->SetPosition({0, 0, 6});
  Quarter(2);
  EXPECT_EQ(behind->damage.size(), 2u);
  EXPECT_EQ(beam->end(), Vector3(0, 0, 8.5f));
}

// The tick at 0.5 s finds nobody, yet the countdown goes back to 0.25 s, so an enemy arriving now
// is hit exactly one quarter later.
TEST_F(BeamTest, AnEmptyTickIsSilentAndStillRestartsTheCountdown) {
  Laser* beam = MakeBeam(true);
  beam->Fire();
  Quarter(2);
  EXPECT_EQ(Played("3006"), 0u);
  EXPECT_FLOAT_EQ(beam->countDown(), 0.25f);
  EXPECT_EQ(PlayingEffects(beam), 1) << "only the far end";
  // An enemy stepping in is hit at the next regular tick.
  BeamVictim* late = MakeEnemy("late", 3);
  Quarter();
  EXPECT_EQ(late->damage.size(), 1u);
}

// Two quarters cover the 0.5 s preparation. The frame that switches to shooting plays the fire
// sound and leaves the countdown at its full 0.5 s, so preparation time does not count toward the
// first tick.
TEST_F(BeamTest, PreparationComesFirstWithItsEffect) {
  Laser* beam = MakeBeam(true, 0.5f);
  beam->transform()->SetPosition({1, 0, 0});
  EXPECT_TRUE(beam->NeedPrepare());
  beam->Fire();
  EXPECT_EQ(beam->state(), Laser::State::prepare);
  EXPECT_TRUE(beam->isFiring());
  ASSERT_NE(beam->prepareEffectObject(), nullptr);
  EXPECT_EQ(beam->prepareEffectObject()->transform()->parent(), nullptr) << "made at the scene root";
  EXPECT_EQ(Played("3009"), 0u);
  beam->transform()->SetPosition({2, 0, 0});
  Quarter();
  EXPECT_EQ(beam->prepareEffectObject()->transform()->position(), Vector3(2, 0, 0)) << "it follows the beam";
  Quarter();
  EXPECT_EQ(beam->state(), Laser::State::shooting);
  EXPECT_FALSE(beam->prepareEffectObject()->GetComponent<ParticleSystem>()->isPlaying());
  EXPECT_EQ(Played("3009"), 1u);
  EXPECT_FLOAT_EQ(beam->countDown(), 0.5f);
  Quarter();

  // Stopping during preparation never shoots.
  beam->Stop();
  beam->Fire();
  Quarter();
  // One quarter leaves half the preparation undone. The four quarters that follow would be long
  // enough to finish it, so an unchanged sound count shows that it was dropped.
  beam->Stop();
  Quarter(4);
  EXPECT_EQ(Played("3009"), 1u);
  GameObject* prepare = beam->prepareEffectObject();
  // Ids are taken while the objects live. After Destroy and a step the pointers must not be used,
  // but Find on an id can still tell that the object is gone.
  ObjectId prepareId = prepare->id();
  EXPECT_EQ(beam->prepareEffectObject(), prepare) << "made once";
  std::vector<ObjectId> effects;
  for (const auto& ref : beam->hitEffects()) effects.push_back(ref->gameObject()->id());
  ASSERT_FALSE(effects.empty());
  engine::Destroy(beam->gameObject());
  Step();
  EXPECT_EQ(Object::Find(prepareId), nullptr) << "the beam's effects go with it";
  for (ObjectId id : effects) EXPECT_EQ(Object::Find(id), nullptr);
}

TEST_F(BeamTest, TimedFiresAndRepeatedFires) {
  Laser* beam = MakeBeam(true);
  beam->TriggerImmediate();  // fires for atk_trigger_duration (1.5 s)
  Quarter(5);
  EXPECT_TRUE(beam->isFiring());
  Quarter();
  EXPECT_FALSE(beam->isFiring());

  beam->Fire(0.5f);
  Quarter();
  const float countdown = beam->countDown();
  // This Fire cancels the stop due at 0.5 s, so the beam is still shooting two seconds later. It
  // does not play the fire sound again, which leaves the count at two, one for each start.
  beam->Fire();  // changes nothing but the pending stop
  EXPECT_FLOAT_EQ(beam->countDown(), countdown);
  EXPECT_EQ(Played("3009"), 2u);
  Quarter(8);
  EXPECT_EQ(beam->state(), Laser::State::shooting);
  EXPECT_EQ(beam->DetectAttributes(), std::nullopt) << "a beam without a charge key is complete";
  beam->attr_atk = "pw_interval";
  EXPECT_NE(beam->DetectAttributes(), std::nullopt);
}

// Eight quarters bring several ticks over three slots. Three log lines therefore mean that a
// failed slot is remembered and not tried again at each tick.
TEST_F(BeamTest, AHitEffectThatCannotBeMadeIsTriedOncePerSlot) {
  MakeEnemy("a", 4);
  MakeEnemy("b", 8);
  Laser* beam = MakeBeam(true);
  beam->hitEffect = "no/such";
  beam->Fire();
  Quarter(8);
  EXPECT_EQ(logs->Count("effect 'Effect/no/such' cannot be made"), 3u) << "two hits and the end, once each";
  EXPECT_EQ(beam->playingHitEffects(), 0);
}

}  // namespace
