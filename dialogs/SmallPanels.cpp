/*
 * Implements two small panels that wire their buttons after the base opening has run. The notice
 * just closes, while the rating panel also passes the answer to the callback its creator supplied.
 */
#include "dialogs/SmallPanels.h"

#include "engine/core/GameObject.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

void HealthMessageBox::Create(engine::Transform* parent) { CreatePanel<HealthMessageBox>(kTemplatePath, parent); }

void HealthMessageBox::Awake() {
  PopupPanel::Awake();
  if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), "confirm")) b->onClick.Add(this, [this] { Close(); });
}

void RatePanel::Create(engine::Transform* parent, std::function<void(bool)> callback) {
  // The callback is set after Awake has run, so Awake cannot use it. If the template is missing,
  // it is dropped uncalled.
  if (RatePanel* panel = CreatePanel<RatePanel>(kTemplatePath, parent)) panel->chooseCallback = std::move(callback);
}

void RatePanel::Awake() {
  PopupPanel::Awake();
  if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), "like")) b->onClick.Add(this, [this] { OnClickLike(); });
  if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), "nextTimes"))
    b->onClick.Add(this, [this] { OnClickNextTime(); });
}

void RatePanel::Choose(bool like) {
  Close();
  if (chooseCallback) chooseCallback(like);
}
