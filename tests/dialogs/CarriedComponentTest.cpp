// A template that already carries the box's own component: opening the box
// uses that one and adds no second (which would run the box twice).
#include "dialogs/AlertTips.h"
#include "dialogs/CheatingBox.h"
#include "dialogs/DescriptionBox.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Tips.h"
#include "engine/res/Template.h"
#include "tests/dialogs/SettingsTestSupport.h"
#include "tests/frame/CarryingTemplate.h"

// The five types registered here are the five whose templates the test below opens.
SK_REGISTER_COMPONENT(Tips, (void)0);
SK_REGISTER_COMPONENT(AlertTips, (void)0);
SK_REGISTER_COMPONENT(DescriptionBox, (void)0);
SK_REGISTER_COMPONENT(CheatingBox, (void)0);
SK_REGISTER_COMPONENT(MessageBox, (void)0);

namespace {

using CarriedComponentTest = settings_test::SettingsTest;

TEST_F(CarriedComponentTest, EachBoxUsesTheComponentItsTemplateCarries) {
  Start("default");
  // canvas is a member of the fixture; a local copy lets the lambdas capture the pointer by value.
  // The MessageBox entry alone captures this when it opens, because it needs layer.
  engine::GameObject* root = canvas;
  // An entry gives a template path, a component name, a lambda that opens the box and a lambda
  // that looks for live components of that type under the canvas.
  frame_test::ExpectEachUsesTheCarriedComponent({
      {Tips::kTemplatePath, "Tips", [] { Tips::Show("hello", 500.f, 2.f, nullptr); },
       [root] { return frame_test::LiveUnder<Tips>(root); }},
      {AlertTips::kTemplatePath, "AlertTips", [] { AlertTips::Show("coin", "hello", engine::Color::white()); },
       [root] { return frame_test::LiveUnder<AlertTips>(root); }},
      {DescriptionBox::kTemplatePath, "DescriptionBox",
       [root] { DescriptionBox::Show("name", "text", root->transform(), {}); },
       [root] { return frame_test::LiveUnder<DescriptionBox>(root); }},
      {CheatingBox::kTemplatePath, "CheatingBox", [] { CheatingBox::Create(); },
       [root] { return frame_test::LiveUnder<CheatingBox>(root); }},
      {MessageBox::kTemplatePath, "MessageBox", [this] { MessageBox::Create(layer, nullptr); },
       [root] { return frame_test::LiveUnder<MessageBox>(root); }},
  });
  // Read after the five boxes have been opened, so an error logged by one of them fails the test.
  EXPECT_EQ(logs->Count(engine::LogLevel::Error), 0u);
}

}  // namespace
