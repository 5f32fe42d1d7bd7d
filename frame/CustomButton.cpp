/*
 * Turns pointer events into a pressed state with visual, haptic and sound feedback, and times a
 * one-off advert report. Pointer down and dragging switch the pressed state through Touch and
 * Untouch, and pointer up clicks only if it is still set. Every look goes through Show, which
 * picks a single target to change. Enabling and disabling snap the look and clear the pressed
 * state.
 */
#include "frame/CustomButton.h"

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/GameApplication.h"
#include "frame/SampleSound2D.h"

using namespace engine;

namespace {
void Pulse(VoskApplication::TapticImpactType type) { GameApplication::Instance()->TapticImpact(type); }
const void* Key(const Object* o) { return o; }
}  // namespace

// ---- AdTrackButton -------------------------------------------------------------

void AdTrackButton::OnEnable() {
  mDelayTrackAd = 0.6f;
  mHasTrackAd = false;
}

void AdTrackButton::SetAdsTag(GameManager::eAdsTag tag) {
  adTrack = tag;
  mDelayTrackAd = 0.6f;
  mHasTrackAd = false;
}

void AdTrackButton::Update() {
  if (mHasTrackAd) return;
  mDelayTrackAd -= Time::unscaledDeltaTime();
  if (mDelayTrackAd >= 0.f) return;
  // Set even when there is no tag, which stops the countdown until SetAdsTag or the next enable
  // starts it again.
  mHasTrackAd = true;
  if (adTrack != GameManager::eAdsTag::none)
    GameManager::TrackAd(GameManager::eTrackAdBehavior::zq_ad_button_show, adTrack, "");
}

// ---- CustomButton ----------------------------------------------------------------

void CustomButton::Awake() { mCanvasGroup = GetComponent<CanvasGroup>(); }

// Only the out parameter that matches the returned Look is set. In graphic mode an assigned
// graphic wins over the canvas group, and with neither there is no visual feedback.
CustomButton::Look CustomButton::Target(Transform*& scale, Graphic*& g, CanvasGroup*& group) const {
  scale = nullptr;
  g = nullptr;
  group = nullptr;
  if (animateType == AnimateType::scale) {
    scale = scaleObject ? scaleObject.get() : transform();
    return Look::scale;
  }
  if ((g = graphic.get())) return Look::graphic;
  if ((group = mCanvasGroup.get())) return Look::group;
  return Look::none;
}

void CustomButton::Show(float scale, Color colour, float alpha, bool tween) {
  Transform* s;
  Graphic* g;
  CanvasGroup* group;
  switch (Target(s, g, group)) {
    case Look::scale:
      // A tween still running on the target would keep overwriting the new look, so it is stopped
      // first, even when the look is set at once.
      Tween::Kill(Key(s));
      if (tween) Tween::DOScale(s, scale, 0.1f).SetEase(Ease::InOutSine).SetUpdate(true);
      else s->SetLocalScale({scale, scale, scale});
      break;
    case Look::graphic:
      Tween::Kill(Key(g));
      if (tween) Tween::DOColor(g, colour, 0.1f).SetUpdate(true);
      else g->SetColor(colour);
      break;
    case Look::group:
      Tween::Kill(Key(group));
      // The id is the same address that Kill uses above, so the next Show can stop this fade.
      if (tween) Tween::DOFade(group, alpha, 0.1f).SetEase(Ease::Linear).SetUpdate(true).SetId(Key(group));
      else group->SetAlpha(alpha);
      break;
    case Look::none: break;
  }
}

void CustomButton::Touch() {
  // Drag events repeat while the pointer moves; this guard gives one tween and one pulse per
  // press.
  if (mTouched) return;
  Show(0.95f, Color::gray(), 0.3f, true);
  Pulse(VoskApplication::TapticImpactType::Light);
  mTouched = true;
}

void CustomButton::Untouch() {
  if (!mTouched) return;
  Show(1.f, Color::white(), 1.f, true);
  mTouched = false;
}

bool CustomButton::IsInButton(const PointerEventData& e) {
  const GameObject* pressed = e.pointerPress.get();
  GameObject* under = e.pointerEnter.get();
  if (!under || !pressed) return false;
  // Walks up from the object under the pointer, so a label or icon inside the button counts as the
  // button.
  for (const Transform* t = under->transform(); t; t = t->parent())
    if (t->gameObject() == pressed) return true;
  return false;
}

void CustomButton::OnPointerDown(PointerEventData&) { Touch(); }

void CustomButton::OnPointerUp(PointerEventData&) {
  if (mTouched) {
    Ref<CustomButton> self(this);
    if (!onClick.Empty()) onClick.Raise();
    // A click handler may destroy the button, for instance by closing its panel; nothing of it may
    // be used after that.
    if (!self) return;
    SampleSound2D::PlayEffect(soundKey);
    Pulse(VoskApplication::TapticImpactType::Medium);
  }
  Untouch();
}

void CustomButton::OnBeginDrag(PointerEventData&) {}

void CustomButton::OnDrag(PointerEventData& e) {
  if (IsInButton(e)) Touch();
  else Untouch();
}

void CustomButton::OnEndDrag(PointerEventData&) {}

void CustomButton::OnEnable() {
  // The base call restarts the advert countdown, so each showing is reported anew.
  AdTrackButton::OnEnable();
  Show(1.f, Color::white(), 1.f, false);
  mTouched = false;
}

void CustomButton::OnDisable() {
  Show(1.f, Color::gray(), 0.6f, false);
  mTouched = false;
}
