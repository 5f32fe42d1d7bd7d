/*
 * Draws the steering picture and turns a finger offset into a force from 0 to 1. Create leaves the
 * picture transparent, the first Show fades it in, further calls only move the knob and arrow, and
 * Hide fades it out. The shown flag keeps repeated calls from restarting a fade.
 */
#include "battle/Joystick.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/InstantiateWith.h"
#include "frame/VoskUtils.h"

using engine::Vector2;

Joystick* Joystick::Create(engine::Transform* parent) {
  Joystick* joystick = InstantiateWith<Joystick>(kTemplatePath, parent, "joystick",
                                                 "; without its joystick template the run has no steering picture");
  if (!joystick) return nullptr;
  if (CanvasGroup* g = joystick->ccJoystick_CanvasGroup()) g->SetAlpha(0.f);
  else engine::Log::Warning("joystick template '", kTemplatePath, "' has no canvas group; it cannot fade");
  return joystick;
}

void Joystick::FadeTo(float alpha) {
  // The running fade is dropped first, so two tweens never write the alpha together.
  mFade.Kill(false);
  if (CanvasGroup* g = ccJoystick_CanvasGroup()) mFade = engine::Tween::DOFade(g, alpha, 0.1f).SetUpdate(true);
}

float Joystick::Show(Vector2 offset) {
  if (!mIsShow) {
    FadeTo(1.f);
    mIsShow = true;
  }
  // A step from a bad touch conversion (a zero canvas scale) draws the
  // joystick at rest rather than spreading non-numbers into the picture.
  if (!(std::isfinite(offset.x) && std::isfinite(offset.y))) offset = Vector2{};
  Vector2 v = offset;
  const float length = v.magnitude();
  // Shortens the offset but keeps its direction: (0, 170) becomes (0, 85), which gives force 1, a
  // full arrow and a ring alpha of 0.15.
  if (length > MAX_LENGTH) v = v * (MAX_LENGTH / length);
  const float force = std::min(1.f, v.magnitude() / MAX_LENGTH);

  if (engine::GameObject* arrow = ccdir()) {
    // Turn the arrow's up axis along the offset; at rest it keeps its turn.
    if (v.sqrMagnitude() > 0.f) {
      // Zero degrees points up and positive angles turn left: an offset of (1, 0) gives -90, (0,
      // 1) gives 0.
      const float degrees = std::atan2(-v.x, v.y) * engine::Mathf::Rad2Deg;
      arrow->transform()->SetLocalEulerAngles({0.f, 0.f, degrees});
    }
  }
  if (Image* arrow = ccdir_Image()) arrow->SetColor({1.f, 1.f, 1.f, force});
  if (Image* ring = ccJoystick_Image()) ring->SetColor({1.f, 1.f, 1.f, 1.f - 0.85f * force});
  if (RectTransform* knob = ccdot_RectTransform()) knob->SetAnchoredPosition(v);
  return force;
}

void Joystick::Hide() {
  if (!mIsShow) return;
  FadeTo(0.f);
  mIsShow = false;
}
