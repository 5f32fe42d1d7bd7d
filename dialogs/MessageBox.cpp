/*
 * Connects the two buttons of the question box to their handlers; the caller's action is looked up
 * only at the press, so it can be stored after the panel is created.
 */
#include "dialogs/MessageBox.h"

#include "engine/core/GameObject.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

void MessageBox::Create(engine::Transform* parent, std::function<void()> confirmCallback) {
  if (MessageBox* box = CreatePanel<MessageBox>(kTemplatePath, parent)) box->onConfirm = std::move(confirmCallback);
}

void MessageBox::Awake() {
  PopupPanel::Awake();
  if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), "confirm")) b->onClick.Add(this, [this] { OnClickConfirm(); });
  if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), "cancel")) b->onClick.Add(this, [this] { OnClickCancel(); });
}

void MessageBox::OnClickConfirm() {
  // Calling an empty std::function would throw, so without an action confirm does nothing.
  if (onConfirm) onConfirm();
}

void MessageBox::OnClickCancel() { Close(); }
