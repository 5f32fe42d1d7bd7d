/*
 * Checks the on-screen joystick end to end, from the template it is built from to the colours,
 * positions and fades it draws. The fixture builds a canvas and creates one joystick under it, and
 * the tests then drive it through Show and Hide and read the result back from its child widgets.
 * Fades advance only as the tests step frames, so a check on the canvas group's alpha depends on
 * how many frames ran before it. Creation itself is tested with a template that already carries
 * the component and with none at all.
 */
#include <cmath>

#include "battle/Joystick.h"
#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "tests/frame/CarryingTemplate.h"
#include "tests/support/EngineTest.h"

SK_REGISTER_COMPONENT(Joystick, (void)0);

using engine::Vector2;

namespace {

class JoystickTest : public testing_support::EngineTest {
 protected:
  // The canvas has to exist first because the joystick is created under its transform. Both
  // pointers are asserted here, so a broken template stops a test before it dereferences them.
  void SetUp() override {
    EngineTest::SetUp();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    joystick = Joystick::Create(canvas->transform());
    ASSERT_NE(joystick, nullptr);
    group = joystick->ccJoystick_CanvasGroup();
    ASSERT_NE(group, nullptr);
  }
  void TearDown() override {
    // The time scale is global and one test sets it to 0, so it goes back to 1 for whatever runs
    // next, even when that test fails halfway.
    engine::Time::SetTimeScale(1.f);
    EngineTest::TearDown();
  }
  float ArrowAlpha() { return joystick->ccdir_Image()->color().a; }
  float RingAlpha() { return joystick->ccJoystick_Image()->color().a; }
  Vector2 Knob() { return joystick->ccdot_RectTransform()->anchoredPosition(); }
  // The arrow's up axis in the joystick's plane.
  Vector2 ArrowUp() {
    engine::Vector3 up = joystick->ccdirTransform()->localRotation() * engine::Vector3::up();
    return {up.x, up.y};
  }

  engine::GameObject* canvas = nullptr;
  Joystick* joystick = nullptr;
  engine::CanvasGroup* group = nullptr;
};

TEST_F(JoystickTest, TheShippedTemplateStartsInvisibleAndTakesNoTouches) {
  EXPECT_FLOAT_EQ(group->alpha(), 0.f);
  EXPECT_FALSE(group->blocksRaycasts);
  EXPECT_FALSE(joystick->isShow());
  EXPECT_NE(joystick->ccdir_Image(), nullptr);
  EXPECT_NE(joystick->ccdot_RectTransform(), nullptr);
}

TEST_F(JoystickTest, TheOffsetIsClampedToTheRimAndTheForceIsItsShareOfTheRadius) {
  // The rim is 85 units out. The offset (300, 400) is 500 long, so it is scaled by 85/500 to (51,
  // 68) with force 1, while (0, -17) stays put and gives 17/85 = 0.2.
  struct Case { Vector2 offset; Vector2 knob; float force; } cases[] = {
      {{30.f, 40.f}, {30.f, 40.f}, 50.f / 85.f},
      {{300.f, 400.f}, {51.f, 68.f}, 1.f},
      {{-85.f, 0.f}, {-85.f, 0.f}, 1.f},
      {{0.f, -17.f}, {0.f, -17.f}, 0.2f},
  };
  for (const Case& c : cases) {
    const float force = joystick->Show(c.offset);
    EXPECT_NEAR(force, c.force, 1e-4f) << c.offset.x << "," << c.offset.y;
    EXPECT_NEAR(Knob().x, c.knob.x, 1e-3f);
    EXPECT_NEAR(Knob().y, c.knob.y, 1e-3f);
    EXPECT_NEAR(ArrowAlpha(), c.force, 1e-4f);
    // The ring fades as the arrow appears: at force 0.2 it is at 0.83, at full force at 0.15.
    EXPECT_NEAR(RingAlpha(), 1.f - 0.85f * c.force, 1e-4f);
    const Vector2 up = ArrowUp();
    const Vector2 dir = c.offset.normalized();
    EXPECT_NEAR(up.x, dir.x, 1e-3f) << "the arrow points along the offset";
    EXPECT_NEAR(up.y, dir.y, 1e-3f);
  }
}

TEST_F(JoystickTest, AZeroOrBrokenOffsetDrawsTheJoystickAtRestWithAValidArrow) {
  // A real offset first gives the arrow a known direction, which the offsets without one must
  // leave unchanged.
  joystick->Show({0.f, 50.f});
  const Vector2 before = ArrowUp();
  for (Vector2 offset : {Vector2{0.f, 0.f}, Vector2{NAN, 3.f}, Vector2{INFINITY, 0.f}}) {
    EXPECT_FLOAT_EQ(joystick->Show(offset), 0.f);
    EXPECT_FLOAT_EQ(ArrowAlpha(), 0.f);
    EXPECT_FLOAT_EQ(RingAlpha(), 1.f);
    EXPECT_EQ(Knob(), (Vector2{0.f, 0.f}));
    const Vector2 up = ArrowUp();
    EXPECT_TRUE(std::isfinite(up.x) && std::isfinite(up.y));
    EXPECT_NEAR(up.x, before.x, 1e-5f);
    EXPECT_NEAR(up.y, before.y, 1e-5f);
  }
}

TEST_F(JoystickTest, ShowAndHideFadeOnceEachOnUnscaledTime) {
  engine::Time::SetTimeScale(0.f);
  joystick->Show({});
  Step(3);
  const float partway = group->alpha();
  EXPECT_GT(partway, 0.f);
  // At 60 frames a second the 0.1 s fade needs about six frames. Seven run in all, but only four
  // after this call, so a restarted fade would fall short of 1.
  joystick->Show({10.f, 0.f});  // a drag does not restart the fade
  Step(4);
  EXPECT_FLOAT_EQ(group->alpha(), 1.f) << "0.1 s, even with the run frozen";
  joystick->Hide();
  joystick->Hide();
  Step(3);
  EXPECT_GT(group->alpha(), 0.f);
  EXPECT_LT(group->alpha(), 1.f);
  Step(4);
  EXPECT_FLOAT_EQ(group->alpha(), 0.f);
  EXPECT_FALSE(joystick->isShow());
  EXPECT_NEAR(Knob().x, 10.f, 1e-4f) << "hiding leaves the knob where it was";
}

TEST_F(JoystickTest, AQuickReleaseCutsTheFadeInAndFadesOutFromTheAlphaReached) {
  joystick->Show({});
  Step(2);
  const float reached = group->alpha();
  ASSERT_GT(reached, 0.f);
  ASSERT_LT(reached, 1.f);
  joystick->Hide();
  Step(1);
  EXPECT_LT(group->alpha(), reached) << "no jump back up to 1";
  Step(6);
  EXPECT_FLOAT_EQ(group->alpha(), 0.f);
}

TEST_F(JoystickTest, ATemplateThatCarriesTheJoystickGivesThatOneAndNoSecond) {
  frame_test::CarryingTemplate carrying(Joystick::kTemplatePath, "Joystick");
  Joystick* made = Joystick::Create(canvas->transform());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject()->GetComponents<Joystick>().size(), 1u);
  EXPECT_NE(made->ccJoystick_CanvasGroup(), nullptr);
}

TEST_F(JoystickTest, WithoutItsTemplateNoJoystickIsMade) {
  // The resources root now points at a directory without the joystick's template, so Create has to
  // return null and log it.
  UseResourcesRoot(data->path());
  EXPECT_EQ(Joystick::Create(canvas->transform()), nullptr);
  EXPECT_GE(logs->Count("joystick template"), 1u);
}

}  // namespace
