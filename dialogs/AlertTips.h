#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

// The alert banner of a run: an icon and a text on a pulsing strip that pops
// up for five seconds of game time. One at a time; a new alert reuses it and
// starts its five seconds again.
class AlertTips : public engine::Component {
  SK_COMPONENT(AlertTips, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/AlertTips";
  static void Show(const std::string& icon, const std::string& text, engine::Color bgColor);
  static AlertTips* current() { return sLastTips.get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<AlertTips> sLastTips;
};
