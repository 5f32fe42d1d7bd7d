/*
 * Checks that InstantiateWith, given a template path, a parent and the caller's name, returns the
 * requested component whether or not the template already has one, and null with a logged text
 * when the path has no template. The probe component is empty, so the tests count how many of it
 * end up on the new object. The fixture's log shows the words a failure writes.
 */
#include <string>

#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "frame/InstantiateWith.h"
#include "tests/frame/CarryingTemplate.h"
#include "tests/support/EngineTest.h"

namespace {

class InstantiateWithProbe : public engine::Component {
  SK_COMPONENT(InstantiateWithProbe, engine::Component)
};

}  // namespace

SK_REGISTER_COMPONENT(InstantiateWithProbe, (void)0);

namespace {

using InstantiateWithTest = testing_support::EngineTest;

constexpr const char* kPath = "UI/Prefabs/Tips";

TEST_F(InstantiateWithTest, ReturnsTheCarriedComponentOrAddsOneButNeverASecond) {
  engine::GameObject* parent = engine::GameObject::Create("parent");
  {  // the template carries none: one is added
    InstantiateWithProbe* p = InstantiateWith<InstantiateWithProbe>(kPath, parent->transform(), "probe");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->transform()->parent(), parent->transform());
    EXPECT_EQ(p->gameObject()->GetComponents<InstantiateWithProbe>().size(), 1u);
  }
  {  // the template carries one: that one and no other
    // Has to come after the first block, which needs the same path to give a template without the
    // probe.
    frame_test::CarryingTemplate carrying(kPath, "InstantiateWithProbe");
    InstantiateWithProbe* p = InstantiateWith<InstantiateWithProbe>(kPath, parent->transform(), "probe");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->gameObject()->GetComponents<InstantiateWithProbe>().size(), 1u);
  }
  EXPECT_EQ(logs->Count(engine::LogLevel::Error), 0u);
}

TEST_F(InstantiateWithTest, AMissingTemplateGivesNullAndOneLineWithTheCallersWords) {
  EXPECT_EQ(InstantiateWith<InstantiateWithProbe>("UI/Prefabs/NoSuchThing", nullptr, "probe"), nullptr);
  EXPECT_EQ(
      InstantiateWith<InstantiateWithProbe>("UI/Prefabs/NoSuchThing", nullptr, "probe", "; shown without it: ", 3),
      nullptr);
  // Both calls match here, since the longer message of the second call begins with the same words
  // and then adds the suffix and the 3.
  EXPECT_EQ(logs->Count("probe: no object template at 'UI/Prefabs/NoSuchThing'"), 2u);
  EXPECT_EQ(logs->Count("probe: no object template at 'UI/Prefabs/NoSuchThing'; shown without it: 3"), 1u);
}

}  // namespace
