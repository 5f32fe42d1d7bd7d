#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "frame/CachedNodes.h"

// The picture of one-finger steering: a base ring with a knob and a
// direction arrow. It reads no touches; its owner places it where the finger
// went down and hands it the finger's offset, in canvas units, on every drag.
class Joystick : public engine::Component {
  SK_COMPONENT(Joystick, engine::Component)

 public:
  using Image = engine::Image;
  using CanvasGroup = engine::CanvasGroup;
  using RectTransform = engine::RectTransform;

  static constexpr const char* kTemplatePath = "UI/Prefabs/Joystick";
  // Radius within which the knob moves and at which the force reaches 1.
  static constexpr float MAX_LENGTH = 85.f;

  // Under `parent`, invisible until the first Show; null (and a log line)
  // without the template.
  static Joystick* Create(engine::Transform* parent);

  // Shows the joystick (fading in when hidden), draws `offset` clamped to
  // MAX_LENGTH and returns the force, |clamped offset| / MAX_LENGTH.
  float Show(engine::Vector2 offset);
  // Fades out; nothing when already hidden.
  void Hide();

  bool isShow() const { return mIsShow; }

  CC_SELF(Joystick)
  CC_SELF_COMPONENT(Joystick, Image)
  CC_SELF_COMPONENT(Joystick, CanvasGroup)
  CC_NODE(dir)
  CC_COMPONENT(dir, Image)
  CC_NODE(dot)
  CC_COMPONENT(dot, RectTransform)

 private:
  void FadeTo(float alpha);

  bool mIsShow = false;
  engine::Tweener mFade;
};
