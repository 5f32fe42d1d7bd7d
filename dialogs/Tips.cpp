/*
 * Shows a toast by reusing the one on screen or creating it, then restarting its slide, text fit
 * and fade. Awake registers the instance in sLastTips, where the next Show finds it, and OnDestroy
 * clears the entry. The end of the fade destroys the object and then runs the callback.
 */
#include "dialogs/Tips.h"

#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "frame/InstantiateWith.h"
#include "frame/VoskUtils.h"

using engine::Ease;
using engine::Tween;

void Tips::Show(const std::string& text, float posY, float duration, std::function<void()> callback) {
  Tips* tips = sLastTips.get();
  if (!tips) {
    engine::GameObject* canvas = VoskUtils::RootCanvasObject();
    tips = InstantiateWith<Tips>(kTemplatePath, canvas ? canvas->transform() : nullptr, "toast", "; toast: ", text);
    if (!tips) return;
  }
  engine::Transform* t = tips->transform();
  t->SetLocalPosition({64.f, posY, 0.f});
  // A reused toast may still have tweens from the previous message, which would fight the new ones
  // over the position.
  Tween::Kill(t);
  Tween::DOLocalMoveX(t, 0.f, 0.3f).SetEase(Ease::OutBounce).SetUpdate(true).SetTarget(t);
  // With a duration of 2 s this slide would end at 2.3 s, but the fade ends at 2.15 s and destroys
  // the toast midway.
  Tween::DOLocalMoveX(t, -128.f, 0.3f).SetDelay(duration).SetUpdate(true).SetTarget(t);

  if (auto* label = VoskUtils::FindComponent<engine::Text>(tips->gameObject(), "Text")) {
    label->SetText(text);
    if (auto* rt = dynamic_cast<engine::RectTransform*>(t))
      engine::FitBoxToText(*rt, *label, 32.f, kScreenMargin, tips->mRestHeight);
  }
  auto* group = tips->GetComponent<engine::CanvasGroup>();
  if (!group) group = tips->gameObject()->AddComponent<engine::CanvasGroup>();
  group->SetAlpha(1.f);
  Tween::Kill(group);
  // Held as a Ref because the toast may be gone by the time the fade completes; the callback runs
  // either way.
  engine::Ref<engine::GameObject> self = tips->gameObject();
  Tween::DOFade(group, 0.f, 0.15f)
      .SetDelay(duration)
      .SetUpdate(true)
      .SetTarget(group)
      .OnComplete([self, callback = std::move(callback)] {
        if (engine::GameObject* go = self.get()) engine::Destroy(go);
        if (callback) callback();
      });
}

void Tips::Awake() {
  sLastTips = this;
  // Recorded before Show fits the box, so a reused toast is measured against the template's height
  // and not the previous message's.
  if (auto* rt = dynamic_cast<engine::RectTransform*>(transform())) mRestHeight = rt->sizeDelta().y;
  GameManager::FitText(gameObject());
}

void Tips::OnDestroy() {
  if (sLastTips.get() == this) sLastTips.Reset();
}
