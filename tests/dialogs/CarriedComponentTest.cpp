// A template that already carries the box's own component: opening the box
// uses that one and adds no second (which would run the box twice).
#include <functional>
#include <string>
#include <vector>

#include "dialogs/AlertTips.h"
#include "dialogs/CheatingBox.h"
#include "dialogs/DescriptionBox.h"
#include "dialogs/MessageBox.h"
#include "dialogs/Tips.h"
#include "engine/res/Template.h"
#include "tests/dialogs/SettingsTestSupport.h"
#include "tests/frame/CarryingTemplate.h"

SK_REGISTER_COMPONENT(Tips, (void)0);
SK_REGISTER_COMPONENT(AlertTips, (void)0);
SK_REGISTER_COMPONENT(DescriptionBox, (void)0);
SK_REGISTER_COMPONENT(CheatingBox, (void)0);
SK_REGISTER_COMPONENT(MessageBox, (void)0);

namespace {

using CarriedComponentTest = settings_test::SettingsTest;

template <class T>
size_t Live(engine::GameObject* root) {
  return root->GetComponentsInChildren<T>(true).size();
}

TEST_F(CarriedComponentTest, EachBoxUsesTheComponentItsTemplateCarries) {
  Start("default");
  struct Case {
    const char* path;
    const char* type;
    std::function<void()> open;
    std::function<size_t()> live;
  };
  engine::GameObject* root = canvas;
  const std::vector<Case> cases = {
      {Tips::kTemplatePath, "Tips", [] { Tips::Show("hello", 500.f, 2.f, nullptr); },
       [root] { return Live<Tips>(root); }},
      {AlertTips::kTemplatePath, "AlertTips", [] { AlertTips::Show("coin", "hello", engine::Color::white()); },
       [root] { return Live<AlertTips>(root); }},
      {DescriptionBox::kTemplatePath, "DescriptionBox",
       [root] { DescriptionBox::Show("name", "text", root->transform(), {}); },
       [root] { return Live<DescriptionBox>(root); }},
      {CheatingBox::kTemplatePath, "CheatingBox", [] { CheatingBox::Create(); },
       [root] { return Live<CheatingBox>(root); }},
      {MessageBox::kTemplatePath, "MessageBox", [this] { MessageBox::Create(layer, nullptr); },
       [root] { return Live<MessageBox>(root); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    frame_test::CarryingTemplate carrying(c.path, c.type);
    c.open();
    EXPECT_EQ(c.live(), 1u);
  }
  EXPECT_EQ(logs->Count(engine::LogLevel::Error), 0u);
}

}  // namespace
