#pragma once
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

// The toast: a short text that slides in at a height, stays and fades out,
// all on unscaled time. There is one at a time: a new message reuses the toast
// on screen, dropping the earlier message's callback.
class Tips : public engine::Component {
  SK_COMPONENT(Tips, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/Tips";
  static void Show(const std::string& text, float posY, float duration, std::function<void()> callback);
  // The toast on screen, or null.
  static Tips* current() { return sLastTips.get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The toast slides in from 64 units to the right: it stays on screen all the way.
  static constexpr float kScreenMargin = 64.f;
  static inline engine::Ref<Tips> sLastTips;
  float mRestHeight = 0.f;  // the template's height, the least the toast has
};
