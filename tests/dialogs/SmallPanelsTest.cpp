/*
 * Checks two small dialogs that behave differently towards the popup stack. The health notice
 * joins the stack and hides the popup below it until confirmed, while the rating prompt stays
 * outside the stack and reports its answer through a callback.
 */
#include <vector>

#include "dialogs/SmallPanels.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "tests/frame/PressButton.h"

namespace {

using SmallPanelsTest = DialogsTest;

using frame_test::Press;

TEST_F(SmallPanelsTest, HealthNoticeHidesThePanelUnderItUntilConfirmed) {
  HealthMessageBox::Create(layer);
  engine::GameObject* under = PopupPanel::popups().back()->gameObject();
  HealthMessageBox::Create(layer);
  engine::GameObject* notice = PopupPanel::popups().back()->gameObject();
  EXPECT_FALSE(under->activeSelf());
  // The node is looked up by its text key, while the component must show the resolved wording.
  auto* title = VoskUtils::FindComponent<engine::Text>(notice, "@6007");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Health Notice");
  Press(notice, "confirm");
  Step();
  EXPECT_TRUE(under->activeSelf());
  EXPECT_EQ(PopupPanel::popupCount(), 1);
}

TEST_F(SmallPanelsTest, RatePromptReportsEachAnswerOnceAndLeavesTheStackAlone) {
  HealthMessageBox::Create(layer);
  engine::GameObject* under = PopupPanel::popups().back()->gameObject();
  struct Case {
    const char* button;
    bool like;
  };
  for (Case c : {Case{"like", true}, Case{"nextTimes", false}}) {
    // Answers are collected in a list and not in a single flag, so a callback that ran twice would
    // be noticed.
    std::vector<bool> answers;
    RatePanel::Create(layer, [&](bool like) { answers.push_back(like); });
    // The prompt is not in the popup list, so it is found as the newest child of the layer.
    engine::GameObject* go = layer->GetChild(layer->childCount() - 1)->gameObject();  // the prompt
    EXPECT_TRUE(under->activeSelf());
    EXPECT_EQ(PopupPanel::popupCount(), 1);
    Press(go, c.button);
    Step();
    EXPECT_EQ(answers, std::vector<bool>{c.like});
    EXPECT_EQ(PopupPanel::popupCount(), 1);
    EXPECT_TRUE(under->activeSelf());
  }
  // Without a callback either button just closes it.
  RatePanel::Create(layer, nullptr);
  Press(layer->GetChild(layer->childCount() - 1)->gameObject(), "like");
  Step();
  // The one child left is the health notice created at the start.
  EXPECT_EQ(layer->childCount(), 1);
}

}  // namespace
