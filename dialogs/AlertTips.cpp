/*
 * Puts up the alert banner, or refreshes the one already on screen. Awake records the new instance
 * in sLastTips, where the next Show finds it; the closing tween and OnDestroy clear it again. Show
 * restarts the pop-in and the delayed shrink on each call, while the icon pulse and the flowing
 * light are started once, in Awake.
 */
#include "dialogs/AlertTips.h"

#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/VoskUtils.h"

using engine::Ease;
using engine::Tween;

void AlertTips::Show(const std::string& icon, const std::string& text, engine::Color bgColor) {
  AlertTips* tips = sLastTips.get();
  if (!tips) {
    engine::GameObject* canvas = VoskUtils::RootCanvasObject();
    tips =
        InstantiateWith<AlertTips>(kTemplatePath, canvas ? canvas->transform() : nullptr, "alert", "; alert: ", text);
    if (!tips) return;
  }
  engine::Transform* t = tips->transform();
  // Drops the pending shrink of an earlier alert too; without this its old timer would remove the
  // banner under the new text.
  Tween::Kill(t);
  t->SetLocalScale({0.3f, 0.3f, 0.3f});
  Tween::DOScale(t, 1.f, 0.3f).SetEase(Ease::OutBounce).SetTarget(t);
  engine::Ref<AlertTips> self = tips;
  Tween::DOScale(t, 0.f, 0.1f).SetDelay(5.f).SetTarget(t).OnComplete([self] {
    if (AlertTips* a = self.get()) {
      // Cleared along with the destruction, so that the next Show builds a new banner instead of
      // reusing this one.
      if (sLastTips.get() == a) sLastTips.Reset();
      engine::Destroy(a->gameObject());
    }
  });
  t->SetAsFirstSibling();

  engine::GameObject* go = tips->gameObject();
  if (auto* desc = VoskUtils::FindComponent<engine::Text>(go, "desc")) desc->SetText(text);
  if (auto* image = VoskUtils::FindComponent<engine::Image>(go, "icon")) {
    image->SetSpriteByName(icon);
    if (image->sprite()) image->SetNativeSize();
  }
  if (auto* strip = VoskUtils::FindComponent<engine::Image>(go, "descbg")) {
    // The fade loops without end, so the previous one is stopped first; setting the colour then
    // also restores the alpha it had lowered.
    Tween::Kill(strip);
    strip->SetColor(bgColor);
    Tween::DOFade(strip, 0.f, 0.3f).SetEase(Ease::InOutSine).SetLoops(-1, engine::LoopType::Yoyo).SetTarget(strip);
  }
}

void AlertTips::Awake() {
  sLastTips = this;
  GameManager::FitText(gameObject());
  // The icon pulses and a light flows over the strip for as long as the banner lives.
  if (auto* icon = VoskUtils::FindComponent<engine::Image>(gameObject(), "icon"))
    CustomExtension::Display(icon, 0.75f, false, 0.f);
  if (auto* strip = VoskUtils::FindComponent<engine::Image>(gameObject(), "descbg")) CustomExtension::Fluxay(strip);
}

void AlertTips::OnDestroy() {
  // Checked so that a banner going away late cannot clear the reference to its successor.
  if (sLastTips.get() == this) sLastTips.Reset();
}
