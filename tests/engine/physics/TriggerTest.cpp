/*
 * Checks when OnTriggerEnter is sent, to whom and how often. TriggerProbe goes on objects as the
 * receiver, the fixture builds trigger volumes and plain units, and each test moves or switches
 * them and then calls Step, since contacts are reported during a step and not at the moment of the
 * change. The last tests let the receiver disable or destroy things from inside the callback,
 * which the contact loop has to survive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/Physics.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

using namespace physics_test;

// Records the trigger contacts its object is told about.
class TriggerProbe : public Component {
  SK_COMPONENT(TriggerProbe, Component)

 public:
  // The method is registered under its name as a string, and that string must stay
  // "OnTriggerEnter" for the message to arrive.
  static void RegisterMethods(MethodBuilder<TriggerProbe>& b) { b.Add("OnTriggerEnter", &TriggerProbe::OnTriggerEnter); }
  // Records first and acts afterwards, so a contact is counted even when the reaction removes the
  // other object. Destroying comes last because other must not be used after it. With destroyOther
  // set, the stored pointer dangles, so tests then read just the size.
  void OnTriggerEnter(Collider* other) {
    entered.push_back(other);
    if (disableOnEnter) disableOnEnter->SetEnabled(false);
    if (destroyOther) DestroyImmediate(other->gameObject());
  }
  bool destroyOther = false;
  std::vector<Collider*> entered;
  Collider* disableOnEnter = nullptr;
};

class Triggers : public testing_support::EngineTest {
 protected:
  // A trigger sphere on a kinematic body, as area attacks have.
  GameObject* Volume(Vector3 pos, float radius) {
    auto* go = Sphere(pos, radius, 10);
    go->GetComponent<Collider>()->SetIsTrigger(true);
    go->AddComponent<Rigidbody>();
    go->AddComponent<TriggerProbe>();
    return go;
  }
  // Neither a trigger nor a body: contacts with a Volume happen because the volume supplies both.
  GameObject* Unit(Vector3 pos) {
    auto* go = Capsule(pos, 0.5f, 2.f, 9);
    go->AddComponent<TriggerProbe>();
    return go;
  }
};

TEST_F(Triggers, AContactThatKeepsTouchingIsToldOnceAndAgainAfterLeaving) {
  auto* volume = Volume({0, 1, 0}, 2);
  auto* unit = Unit({10, 0, 0});
  auto* vp = volume->GetComponent<TriggerProbe>();
  auto* up = unit->GetComponent<TriggerProbe>();
  Step(3);
  EXPECT_TRUE(vp->entered.empty());

  unit->transform()->SetPosition({1, 0, 0});
  // Ten steps of unbroken touching must still give a single entry on each side.
  Step(10);
  ASSERT_EQ(vp->entered.size(), 1u);
  EXPECT_EQ(vp->entered[0], unit->GetComponent<Collider>());
  ASSERT_EQ(up->entered.size(), 1u);
  EXPECT_EQ(up->entered[0], volume->GetComponent<Collider>());

  unit->transform()->SetPosition({1.5f, 0, 0.5f});  // moving inside changes nothing
  Step(5);
  EXPECT_EQ(vp->entered.size(), 1u);

  unit->transform()->SetPosition({10, 0, 0});
  // One step apart is enough to end the contact, so the return below is a new one.
  Step();
  unit->transform()->SetPosition({0, 0, 0});
  Step(3);
  EXPECT_EQ(vp->entered.size(), 2u);
  EXPECT_EQ(up->entered.size(), 2u);

  // Switched off and on while touching: a new contact.
  volume->GetComponent<Collider>()->SetEnabled(false);
  // This step lets the system see the pair apart before the collider comes back.
  Step();
  volume->GetComponent<Collider>()->SetEnabled(true);
  Step();
  EXPECT_EQ(vp->entered.size(), 3u);
}

TEST_F(Triggers, ContactsNeedATriggerAndABody) {
  auto* plain = Sphere({0, 0, 0}, 1);  // no trigger, no body
  plain->AddComponent<TriggerProbe>();
  auto* staticTrigger = Sphere({0, 0, 0}, 1);  // trigger without body
  staticTrigger->GetComponent<Collider>()->SetIsTrigger(true);
  staticTrigger->AddComponent<TriggerProbe>();
  Step(2);
  EXPECT_TRUE(plain->GetComponent<TriggerProbe>()->entered.empty());
  EXPECT_TRUE(staticTrigger->GetComponent<TriggerProbe>()->entered.empty());

  // A body on the plain one makes the pair count.
  plain->AddComponent<Rigidbody>();
  Step();
  EXPECT_EQ(plain->GetComponent<TriggerProbe>()->entered.size(), 1u);
  EXPECT_EQ(staticTrigger->GetComponent<TriggerProbe>()->entered.size(), 1u);
}

TEST_F(Triggers, ChildVolumesTellTheBodysObjectAndNotEachOther) {
  auto* attack = GameObject::Create("attack");
  attack->AddComponent<Rigidbody>();
  // The parts carry no probe of their own, so anything recorded here was passed on to the object
  // that owns the body.
  auto* probe = attack->AddComponent<TriggerProbe>();
  auto* partA = Sphere({0, 0, 0}, 1, 10, attack->transform());
  auto* partB = Sphere({0.5f, 0, 0}, 1, 10, attack->transform());  // overlaps partA: same body, no contact
  partA->GetComponent<Collider>()->SetIsTrigger(true);
  partB->GetComponent<Collider>()->SetIsTrigger(true);
  Step(2);
  EXPECT_TRUE(probe->entered.empty());

  auto* victim = Unit({0.2f, 0, 0});  // inside both parts
  Step();
  // Once per part, on the body's object.
  ASSERT_EQ(probe->entered.size(), 2u);
  EXPECT_EQ(probe->entered[0], victim->GetComponent<Collider>());
  // The victim has no body above it and is told on its own object, once for each part it touches.
  EXPECT_EQ(victim->GetComponent<TriggerProbe>()->entered.size(), 2u);
}

TEST_F(Triggers, AReceiverThatSwitchesTheVolumeOffStopsLaterContactsOfTheFrame) {
  auto* volume = Volume({0, 1, 0}, 3);
  auto* probe = volume->GetComponent<TriggerProbe>();
  probe->disableOnEnter = volume->GetComponent<Collider>();  // an attack that stops after one hit
  // Both units touch the volume in the same step. The first contact switches the collider off, so
  // the second, though already due, must not be delivered.
  Unit({1, 0, 0});
  Unit({-1, 0, 0});
  Step();
  EXPECT_EQ(probe->entered.size(), 1u);
}

TEST_F(Triggers, AReceiverMayDestroyTheOtherObject) {
  auto* volume = Volume({0, 1, 0}, 3);
  volume->GetComponent<TriggerProbe>()->destroyOther = true;
  auto* unit = Unit({1, 0, 0});
  Ref<GameObject> unitRef(unit);
  Step();
  // The Ref turns false once its object is destroyed, which shows the destruction took place
  // inside the callback's step.
  EXPECT_FALSE(unitRef);
  EXPECT_EQ(volume->GetComponent<TriggerProbe>()->entered.size(), 1u);
  // Further steps must not report the vanished collider again or trip over it.
  Step(2);
  EXPECT_EQ(volume->GetComponent<TriggerProbe>()->entered.size(), 1u);
}

}  // namespace
}  // namespace engine
