#pragma once
#include <functional>

#include "dialogs/PopupPanel.h"

// A read-only notice that closes on "confirm".
class HealthMessageBox : public PopupPanel {
  SK_COMPONENT(HealthMessageBox, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/HealthMessageBox";
  static void Create(engine::Transform* parent);

 protected:
  void Awake() override;
};

// Asks whether the player likes the game and reports the answer. It stays out
// of the popup stack: it hides nothing and closing it shows nothing.
class RatePanel : public PopupPanel {
  SK_COMPONENT(RatePanel, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/RatePanel";
  static void Create(engine::Transform* parent, std::function<void(bool)> chooseCallback);

  std::function<void(bool)> chooseCallback;
  void OnClickLike() { Choose(true); }
  void OnClickNextTime() { Choose(false); }

 protected:
  void Awake() override;
  bool ablePopup() const override { return false; }

 private:
  void Choose(bool like);
};
