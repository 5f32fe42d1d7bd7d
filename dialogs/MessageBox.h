#pragma once
#include <functional>

#include "dialogs/PopupPanel.h"

// The yes/no question: confirm runs the caller's action (the box stays open),
// cancel closes the box.
class MessageBox : public PopupPanel {
  SK_COMPONENT(MessageBox, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/MessageBox";
  static void Create(engine::Transform* parent, std::function<void()> confirmCallback);

  std::function<void()> onConfirm;
  void OnClickConfirm();
  void OnClickCancel();

 protected:
  void Awake() override;
};
