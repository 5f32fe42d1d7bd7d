/*
 * Exercises the shared weapon base through a small test weapon: stats and global modifiers, timed
 * fire, the charge cycle with its effects and sounds, reload events and template loading.
 * MakeWeapon builds a configured weapon, and the tests then move the game clock in quarter seconds
 * and look at state, event counters and played sounds. Most timing checks stop a quarter before or
 * after a deadline, while the charge tests also land exactly on it, since completion and release
 * treat that moment differently.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/Emitter.h"
#include "battle/Skill.h"
#include "battle/TemplateFields.h"
#include "data/Tables.h"
#include "engine/res/Template.h"
#include "engine/world/ParticleSystem.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using battle_test::TestAreaWeapon;
using battle_test::TestWeapon;

namespace battle_test {
// The base settings are registered first and the two interval fields after them, so a template can
// set both kinds on the same component.
SK_REGISTER_COMPONENT(TestWeapon, Skarnoth::Emitter::RegisterFields(t)
                                      .Field("attr_interval", &TestWeapon::attr_interval)
                                      .Field("interval", &TestWeapon::interval));
SK_REGISTER_COMPONENT(TestAreaWeapon, t.Base("TestWeapon"));
}  // namespace battle_test

namespace {

// Stands in for the hero: charge effects look for an ancestor of this type.
class Player : public Component {
  SK_COMPONENT(Player, Component)
};

class WeaponTest : public battle_test::BattleTest {
 protected:
  // A weapon made as the templates make them: settings first, then the
  // creation step.
  TestWeapon* MakeWeapon(const char* name, Transform* parent = nullptr, float charge = 1.f,
                         std::string effect = "test/charge") {
    // The object is inactive while the component is added and configured, so the creation step
    // runs only at SetActive(true), when the attribute keys are in place. On an active object it
    // would run with the keys still empty.
    auto* go = GameObject::Create(name, parent);
    go->SetActive(false);
    auto* w = go->AddComponent<TestWeapon>();
    w->attr_minChargeTimes = "pw_charge";
    w->minChargeTimes = charge;
    w->attr_interval = "pw_interval";
    w->interval = 0.5f;
    w->chargeEffect = std::move(effect);
    w->chargeSoundKey = "2101";
    w->chargeCompletedEffect = "test/charged";
    w->chargeCompletedSoundKey = "2102";
    go->SetActive(true);
    return w;
  }
  // Steps of a quarter second keep the game clock exact.
  void Quarter(int n) { Step(n, 0.25f); }
};

TEST_F(WeaponTest, StatsComeFromTheSettingsAndFollowGlobalModifiers) {
  TestWeapon* before = MakeWeapon("before");
  AttributeSet* set = before->attributeSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->name(), "before");
  EXPECT_EQ(set->attributeSlots().size(), 2u);
  EXPECT_FLOAT_EQ(before->Stat(AttributeType::atk_interval), 0.5f);
  EXPECT_FLOAT_EQ(before->chargeTime(), 1.f);

  // A card taken later reaches weapons made before it and after it.
  const AttributeUnitTemplate* row = AttributeUnitTemplate::Tem("m_pw_interval_down");
  ASSERT_NE(row, nullptr);
  // With the value 0.5 this card takes the interval from 0.5 to 0.25, both for the weapon that
  // already exists and for one created afterwards.
  AttributeUnitRef card = MakeAttributeUnit(row, 0.5f);
  AttributeNotifier::AddAttributeUnit(card);
  TestWeapon* after = MakeWeapon("after");
  EXPECT_FLOAT_EQ(before->Stat(AttributeType::atk_interval), 0.25f);
  EXPECT_FLOAT_EQ(after->Stat(AttributeType::atk_interval), 0.25f);

  // A destroyed weapon leaves the registry.
  engine::Destroy(before->gameObject());
  // Destruction takes effect during a frame, so one step is needed before the registry is
  // inspected. From here on, set is only compared as an address and never read, because its weapon
  // is gone.
  Step();
  for (AttributeSet* s : AttributeNotifier::attributeSets()) EXPECT_NE(s, set);
  EXPECT_EQ(after->attributeSet()->registered(), true);
  AttributeNotifier::RemoveAttributeUnit(card);
  EXPECT_FLOAT_EQ(after->Stat(AttributeType::atk_interval), 0.5f);
}

// A stat the weapon lacks returns the caller's fallback, 3 or 4 here. Stat and StatInt share the
// log entry, so two reads leave one line.
TEST_F(WeaponTest, AMissingStatReadsItsFallbackAndIsLoggedOnce) {
  TestWeapon* w = MakeWeapon("w");
  EXPECT_EQ(w->Stat(AttributeType::atk_force, 3.f), 3.f);
  EXPECT_EQ(w->StatInt(AttributeType::atk_force, 4), 4);
  EXPECT_EQ(logs->Count("has no stat atk_force"), 1u);
  // Without a charge key the charge time is the base setting.
  auto* go = GameObject::Create("unset");
  // Added to an active object and given no charge key, so there is no stat to ask and chargeTime
  // falls back to the field, even though it is set after creation.
  auto* unset = go->AddComponent<TestWeapon>();
  unset->minChargeTimes = 0.75f;
  EXPECT_FLOAT_EQ(unset->chargeTime(), 0.75f);
}

TEST_F(WeaponTest, DetectAttributesNamesTheFirstWrongKey) {
  TestWeapon* w = MakeWeapon("w");
  EXPECT_EQ(w->DetectAttributes(), std::nullopt);
  w->attr_interval = "pw_atk";  // a row of another kind
  EXPECT_EQ(w->DetectAttributes(), std::optional<std::string>("基础属性KEY:pw_atk不存在，或属性类型不匹配!!!"));
  // Both keys are wrong now and the charge key is the one reported, so it is checked before the
  // interval key. An unknown row and a row of the wrong kind give the same message.
  w->attr_minChargeTimes = "no_such_row";
  EXPECT_EQ(w->DetectAttributes(), std::optional<std::string>("基础属性KEY:no_such_row不存在，或属性类型不匹配!!!"));
}

TEST_F(WeaponTest, ATimedFireStopsLaterUnlessAnUnlimitedFireFollows) {
  TestWeapon* w = MakeWeapon("w");
  w->Fire(1.f);
  Quarter(3);
  EXPECT_TRUE(w->isFiring());
  Quarter(2);
  EXPECT_FALSE(w->isFiring());

  w->Fire(1.f);
  // At 1.25 s the first stop would already have ended the fire; it is still going because only the
  // 2 s stop counts, and it has ended by 2.25 s.
  w->Fire(2.f);  // replaces the first timed stop
  Quarter(5);
  EXPECT_TRUE(w->isFiring());
  Quarter(4);
  EXPECT_FALSE(w->isFiring());

  w->Fire(1.f);
  // A fire without a duration also has to cancel the pending stop, or the weapon would fall silent
  // after 1 s; it still fires after 3 s.
  w->Fire();  // a burst turned unlimited
  Quarter(12);
  EXPECT_TRUE(w->isFiring());

  // Timers stand still with the game clock.
  w->Fire(0.5f);
  Time::SetTimeScale(0.f);
  Quarter(8);
  EXPECT_TRUE(w->isFiring());
  Time::SetTimeScale(1.f);
  Quarter(3);
  EXPECT_FALSE(w->isFiring());
}

TEST_F(WeaponTest, AChargeRunsFromHoldToCompletionToRelease) {
  TestWeapon* w = MakeWeapon("w");
  int starts = 0, completes = 0;
  w->onStartCharge.Add([&] { ++starts; });
  w->onCompleteCharge.Add([&] { ++completes; });
  // Moving the clock off zero first lets startChargeTime prove that the hold was recorded, as an
  // unset start would also read 0.
  Quarter(4);  // the game clock at 1 s
  w->StartCharge();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(Played("2101"), 1u);
  ASSERT_NE(w->chargeEffectObject(), nullptr);
  EXPECT_EQ(w->chargeEffectObject()->transform()->parent(), w->transform());
  EXPECT_NE(w->chargeEffectParticles(), nullptr);
  EXPECT_FLOAT_EQ(w->startChargeTime(), 1.f);

  Quarter(3);
  EXPECT_EQ(completes, 0);
  // Completion comes once the hold reaches the charge time, here exactly 1 s, while a release
  // fires only when the hold is longer than that. The same moment therefore completes the charge
  // and still fires nothing below; the later hold of 1.25 s does fire.
  Quarter(1);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(Played("2102"), 1u);
  EXPECT_EQ(Pulses("Medium"), 1u);
  EXPECT_NE(w->chargeCompletedEffectObject(), nullptr);
  GameObject* oldEffect = w->chargeEffectObject();
  EXPECT_EQ(oldEffect, nullptr) << "the charge effect gives way to the completed one";

  // Held exactly the charge time: nothing fires.
  EXPECT_FALSE(w->TriggerCharge());
  EXPECT_EQ(w->triggers, 0);
  EXPECT_EQ(w->chargeCompletedEffectObject(), nullptr);
  Quarter(1);
  w->StartCharge();
  Quarter(5);
  EXPECT_TRUE(w->TriggerCharge());
  EXPECT_EQ(w->triggers, 1);
}

TEST_F(WeaponTest, AnEarlyReleaseCancelsTheCompletion) {
  TestWeapon* w = MakeWeapon("w");
  int completes = 0;
  w->onCompleteCharge.Add([&] { ++completes; });
  w->StartCharge();
  Quarter(2);
  GameObject* effect = w->chargeEffectObject();
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(w->TriggerCharge());
  // The cleared effect plays out at the scene root and goes 3 s later.
  EXPECT_EQ(effect->transform()->parent(), nullptr);
  EXPECT_FALSE(effect->GetComponent<ParticleSystem>()->isEmitting());
  // The id is kept because the pointer must not be used once the object is destroyed; looking the
  // id up tells whether it still lives. It does 2 s after the release and is gone at 3.25 s.
  const ObjectId id = effect->id();
  Quarter(8);
  EXPECT_EQ(completes, 0);
  EXPECT_NE(Object::Find(id), nullptr);
  Quarter(5);
  EXPECT_EQ(Object::Find(id), nullptr);
}

TEST_F(WeaponTest, AnEffectWithoutParticlesIsStillCleared) {
  TestWeapon* w = MakeWeapon("w", nullptr, 1.f, "test/plain");
  w->StartCharge();
  GameObject* effect = w->chargeEffectObject();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(w->chargeEffectParticles(), nullptr);
  const ObjectId id = effect->id();
  // With no particle system to stop, the effect must still be detached and timed out. Thirteen
  // quarters are 3.25 s, just past the 3 s it is kept.
  w->TriggerCharge();
  EXPECT_EQ(effect->transform()->parent(), nullptr);
  Quarter(13);
  EXPECT_EQ(Object::Find(id), nullptr) << "it does not stay under the hero for good";
}

// With no hold recorded the start time stays 0, so the hold lasts as long as the clock has run: 1
// s is not enough, 1.25 s is.
TEST_F(WeaponTest, AReleaseWithoutAHoldCountsFromTheStartOfTheClock) {
  TestWeapon* w = MakeWeapon("w");
  Quarter(4);
  EXPECT_FALSE(w->TriggerCharge()) << "1 s is not more than the 1 s charge";
  Quarter(1);
  EXPECT_TRUE(w->TriggerCharge());
}

TEST_F(WeaponTest, ASecondHoldRestartsTheChargeWithOneEffect) {
  TestWeapon* w = MakeWeapon("w");
  int completes = 0;
  w->onCompleteCharge.Add([&] { ++completes; });
  w->StartCharge();
  Quarter(2);
  w->StartCharge();
  // The clock stands at 1.25 s, past the 1 s at which the first hold would have completed, but
  // only 0.75 s into the second. The next quarter completes it, and the following 2 s show that
  // the first hold adds no late completion.
  Quarter(3);
  EXPECT_EQ(completes, 0) << "timed from the second hold";
  int live = 0;
  // Effects are counted by name among the weapon's direct children, so a first effect left hanging
  // on the weapon would make this 2.
  for (Transform* c : w->transform()->children()) live += c->gameObject()->name() == "charge";
  EXPECT_EQ(live, 1);
  Quarter(1);
  EXPECT_EQ(completes, 1);
  Quarter(8);
  EXPECT_EQ(completes, 1);
}

TEST_F(WeaponTest, WithoutAnEffectTheSoundAndEventsStillCome) {
  TestWeapon* w = MakeWeapon("w", nullptr, 1.f, "");
  int starts = 0;
  w->onStartCharge.Add([&] { ++starts; });
  w->StartCharge();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(Played("2101"), 1u);
  EXPECT_EQ(w->chargeEffectObject(), nullptr);
  // An effect whose template is missing is logged and skipped the same way.
  w->chargeEffect = "test/none";
  w->StartCharge();
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(w->chargeEffectObject(), nullptr);
}

TEST_F(WeaponTest, ChargeEffectsAppearOnTheHerosNamedNode) {
  auto* hero = GameObject::Create("hero");
  hero->AddComponent<Player>();
  // The node sits two levels below the hero and beside the weapon's own branch, so the search has
  // to climb to the hero first and then go down through all its descendants.
  auto* chargePoint = GameObject::Create("chargePoint", GameObject::Create("body", hero->transform())->transform());
  auto* mount = GameObject::Create("mount", hero->transform());
  TestWeapon* w = MakeWeapon("w", mount->transform());
  w->chargeEffectNodeInPlayer = "chargePoint";
  w->StartCharge();
  ASSERT_NE(w->chargeEffectObject(), nullptr);
  EXPECT_EQ(w->chargeEffectObject()->transform()->parent(), chargePoint->transform());

  // Away from a hero, or with a name the hero lacks, the weapon itself.
  TestWeapon* loose = MakeWeapon("loose");
  loose->chargeEffectNodeInPlayer = "chargePoint";
  loose->StartCharge();
  EXPECT_EQ(loose->chargeEffectObject()->transform()->parent(), loose->transform());
  w->chargeEffectNodeInPlayer = "elsewhere";
  w->StartCharge();
  EXPECT_EQ(w->chargeEffectObject()->transform()->parent(), w->transform());
}

TEST_F(WeaponTest, ReloadEventsReachTheirSubscribers) {
  TestWeapon* w = MakeWeapon("w");
  // Raising the event with no subscribers does nothing and is not replayed later, so the list
  // below holds only 1.5.
  w->StartReloading(2.f);  // nobody listens yet
  std::vector<float> started;
  int ended = 0;
  w->onStartReloading.Add([&](float d) { started.push_back(d); });
  w->onEndReloading.Add([&] { ++ended; });
  w->StartReloading(1.5f);
  w->EndReloading();
  EXPECT_EQ(started, (std::vector<float>{1.5f}));
  EXPECT_EQ(ended, 1);
}

TEST_F(WeaponTest, TemplatesCarryTheBaseSettings) {
  GameObject* go = Instantiate("Entities/Skills/TestPair");
  ASSERT_NE(go, nullptr);
  auto* w = go->GetComponent<TestWeapon>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->attr_minChargeTimes, "pw_charge");
  EXPECT_EQ(w->chargeEffect, "test/charge");
  EXPECT_EQ(w->chargeCompletedSoundKey, "2102");
  // The stat resolves without further setup, so the creation step has already run with the
  // template's keys and values.
  EXPECT_FLOAT_EQ(w->Stat(AttributeType::atk_interval), 0.5f);
  EXPECT_EQ(w->targetMask, -1) << "until a skill sets it";
}

}  // namespace
