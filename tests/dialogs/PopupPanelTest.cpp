/*
 * Checks the popup stack with small panels made here, and then the confirm box on top of it.
 * Adding a panel component puts it on the static stack, hides the panel below and starts the
 * opening animation; Close marks it for removal, and the panel below returns after the next Step.
 * The tests therefore look both before and after a Step. They cover removal from the middle, a
 * panel outside the stack, stopped time and the loss of the whole canvas.
 */
#include <vector>

#include "dialogs/MessageBox.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"
#include "tests/dialogs/DialogsTestSupport.h"

namespace {

// A stacking panel on a bare body with a backdrop and a frame.
class TestPanel : public PopupPanel {
  SK_COMPONENT(TestPanel, PopupPanel)
 public:
  static TestPanel* Open(engine::Transform* parent, const std::string& name) {
    auto* go = engine::GameObject::Create(name, parent, true);
    auto* bg = engine::GameObject::Create("bg", go->transform(), true);
    bg->AddComponent<engine::Image>();
    engine::GameObject::Create("frame", go->transform(), true);
    // The component comes last: its opening changes the backdrop and the frame at once, so both
    // children must already exist.
    return go->AddComponent<TestPanel>();
  }
};

// A panel outside the stack, as the rating prompt.
class LoosePanel : public PopupPanel {
  SK_COMPONENT(LoosePanel, PopupPanel)
 protected:
  // Returning false keeps the panel off the stack, so opening it neither hides the panel below nor
  // changes popupCount.
  bool ablePopup() const override { return false; }
};

// A panel whose three parts pop in one after another.
class PartsPanel : public PopupPanel {
  SK_COMPONENT(PartsPanel, PopupPanel)
 public:
  // Static because the panel animates its parts as soon as it is added, before a test could fill a
  // field of the new instance.
  static inline std::vector<engine::Transform*> parts;
 protected:
  std::vector<engine::Transform*> popupTransforms() override { return parts; }
};

using PopupStackTest = DialogsTest;

bool Shown(PopupPanel* p) { return p->gameObject()->activeSelf(); }

TEST_F(PopupStackTest, OpeningHidesTheOneBelowAndClosingShowsItAgain) {
  std::vector<int> counts;
  PopupPanel::onPopupChanged = [&](int n) { counts.push_back(n); };
  EXPECT_TRUE(PopupPanel::popups().empty());
  EXPECT_EQ(PopupPanel::popupCount(), 0);

  TestPanel* a = TestPanel::Open(layer, "A");
  TestPanel* b = TestPanel::Open(layer, "B");
  EXPECT_FALSE(Shown(a));
  EXPECT_TRUE(Shown(b));
  b->Close();
  // Until the end of the frame the closed panel keeps its place.
  EXPECT_EQ(PopupPanel::popupCount(), 2);
  Step();
  EXPECT_TRUE(Shown(a));
  EXPECT_EQ(PopupPanel::popups(), std::vector<PopupPanel*>{a});
  // Two openings report 1 and 2, and the removal at the end of the frame reports 1. Close itself
  // reports nothing.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(PopupStackTest, RemovingAMiddlePanelKeepsTheTopShownAndTheBottomHidden) {
  TestPanel* a = TestPanel::Open(layer, "A");
  TestPanel* b = TestPanel::Open(layer, "B");
  TestPanel* c = TestPanel::Open(layer, "C");
  // B is already hidden under C. Its removal must not bring A back, since A is still not the top.
  b->Close();
  Step();
  EXPECT_EQ(PopupPanel::popups(), (std::vector<PopupPanel*>{a, c}));
  EXPECT_EQ(PopupPanel::popupCount(), 2);
  EXPECT_FALSE(Shown(a));
  EXPECT_TRUE(Shown(c));
}

TEST_F(PopupStackTest, ClosingTheTopAndOpeningAnotherInOneHandler) {
  TestPanel* a = TestPanel::Open(layer, "A");
  TestPanel* b = TestPanel::Open(layer, "B");
  b->Close();
  // B is closed but still on the stack when C opens, so C goes above it. When the frame ends B
  // drops out from between them, and A must stay hidden.
  TestPanel* c = TestPanel::Open(layer, "C");
  EXPECT_FALSE(Shown(b));
  Step();
  EXPECT_EQ(PopupPanel::popups(), (std::vector<PopupPanel*>{a, c}));
  EXPECT_TRUE(Shown(c));
  EXPECT_FALSE(Shown(a));
}

TEST_F(PopupStackTest, APanelOutsideTheStackLeavesItAloneButStillRaisesOnClose) {
  TestPanel* a = TestPanel::Open(layer, "A");
  auto* go = engine::GameObject::Create("Rate", layer, true);
  auto* loose = go->AddComponent<LoosePanel>();
  EXPECT_TRUE(Shown(a));
  EXPECT_EQ(PopupPanel::popupCount(), 1);
  int closed = 0;
  // Being outside the stack does not silence the close event; the stack below stays as it was.
  loose->onClose.Add([&] { ++closed; });
  loose->Close();
  Step();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(PopupPanel::popups(), std::vector<PopupPanel*>{a});
}

TEST_F(PopupStackTest, OpensFullyWhileTimeStandsStillAndDoesNotReplayWhenShownAgain) {
  // Scaled time is stopped, so an opening that used it would never move off its first values.
  engine::Time::SetTimeScale(0.f);
  TestPanel* a = TestPanel::Open(layer, "A");
  auto* bg = VoskUtils::FindComponent<engine::Image>(a->gameObject(), "bg");
  engine::Transform* frame = VoskUtils::FindGameObjectByName(a->gameObject(), "frame")->transform();
  // Read with no frame passed: the backdrop starts at alpha 0.3 and the frame 150 units off its
  // place.
  EXPECT_NEAR(bg->color().a, 0.3f, 1e-4f);
  EXPECT_NEAR(frame->localPosition().y, 150.f, 1e-3f);
  // 40 frames of 1/60 s are about 0.67 s, enough for the opening to finish with alpha 0.7 and the
  // frame at rest.
  Step(40, 1.f / 60.f);
  EXPECT_NEAR(bg->color().a, 0.7f, 1e-4f);
  EXPECT_NEAR(frame->localPosition().y, 0.f, 1e-3f);
  EXPECT_NEAR(frame->localRotation().eulerAngles().x, 0.f, 1e-2f);
  EXPECT_NEAR(frame->localRotation().eulerAngles().y, 0.f, 1e-2f);

  // B hides A and then uncovers it. A's frame must still be at 0 with no tween running, so being
  // shown again is not treated as an opening.
  TestPanel* b = TestPanel::Open(layer, "B");
  b->Close();
  Step();
  EXPECT_TRUE(Shown(a));
  EXPECT_NEAR(frame->localPosition().y, 0.f, 1e-3f);
  EXPECT_FALSE(engine::Tween::IsTweening(frame));
}

TEST_F(PopupStackTest, PartsPopInOneAfterAnother) {
  auto* go = engine::GameObject::Create("P", layer, true);
  PartsPanel::parts.clear();
  for (int i = 0; i < 3; ++i) PartsPanel::parts.push_back(engine::GameObject::Create("part", go->transform(), true)->transform());
  // The parts must be listed before this line, because the first one is expected at scale 0
  // straight after it.
  go->AddComponent<PartsPanel>();
  auto scale = [](int i) { return PartsPanel::parts[i]->localScale().x; };
  EXPECT_EQ(scale(0), 0.f);
  Step(18, 1.f / 60.f);  // 0.3 s
  EXPECT_NEAR(scale(0), 1.f, 1e-3f);
  // The second part has not begun when the first is complete: a part takes 0.3 s and the next
  // waits for it, which puts the third at full size after 54 frames.
  EXPECT_NEAR(scale(1), 0.f, 1e-3f);
  Step(18, 1.f / 60.f);  // 0.6 s
  EXPECT_NEAR(scale(1), 1.f, 1e-3f);
  EXPECT_NEAR(scale(2), 0.f, 1e-3f);
  Step(18, 1.f / 60.f);
  EXPECT_NEAR(scale(2), 1.f, 1e-3f);
  // The list is static and would otherwise keep pointers to destroyed parts for later tests.
  PartsPanel::parts.clear();
}

TEST_F(PopupStackTest, DestroyingTheCanvasEmptiesTheStack) {
  TestPanel::Open(layer, "A");
  TestPanel::Open(layer, "B");
  // Neither panel is closed here; their destruction along with the canvas has to take them off the
  // stack.
  engine::Destroy(canvas);
  Step();
  EXPECT_TRUE(PopupPanel::popups().empty());
  EXPECT_EQ(PopupPanel::popupCount(), 0);
}

// --- the confirm box ----------------------------------------------------------

TEST_F(PopupStackTest, MessageBoxConfirmRunsTheActionEachTimeAndCancelCloses) {
  TestPanel* under = TestPanel::Open(layer, "Pause");
  int confirmed = 0;
  MessageBox::Create(layer, [&] { ++confirmed; });
  ASSERT_EQ(PopupPanel::popupCount(), 2);
  auto* box = PopupPanel::popups().back()->gameObject();
  EXPECT_FALSE(Shown(under));
  // Its labels are filled from the string table.
  auto* yes = VoskUtils::FindComponent<engine::Text>(box, "@6012");
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->text(), "Yes");

  auto* confirm = VoskUtils::FindComponent<CustomButton>(box, "confirm");
  auto* cancel = VoskUtils::FindComponent<CustomButton>(box, "cancel");
  ASSERT_TRUE(confirm && cancel);
  // Two clicks in one frame run the action twice, and the box is still on the stack after the
  // Step: confirming does not close it.
  confirm->onClick();
  confirm->onClick();
  Step();
  EXPECT_EQ(confirmed, 2);
  EXPECT_EQ(PopupPanel::popupCount(), 2);
  cancel->onClick();
  Step();
  EXPECT_EQ(PopupPanel::popupCount(), 1);
  EXPECT_TRUE(Shown(under));
  // Cancelling has not run the action a third time.
  EXPECT_EQ(confirmed, 2);
}

}  // namespace
