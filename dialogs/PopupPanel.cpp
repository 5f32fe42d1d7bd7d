/*
 * Plays the opening animation of a panel and keeps the stack that leaves the newest stacking panel
 * showing. Awake starts the tweens, then hides the previous top and pushes this panel; OnDestroy
 * reverses that, with mStacked as the record of whether there is anything to reverse. The stack
 * and its count are static and shared by the panels, so a subclass that overrides either hook has
 * to call the version here.
 */
#include "dialogs/PopupPanel.h"

#include <algorithm>

#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "frame/VoskUtils.h"

using engine::Ease;
using engine::Tween;

engine::Transform* PopupPanel::PopupLayer() {
  engine::GameObject* canvas = VoskUtils::RootCanvasObject();
  if (!canvas) return nullptr;
  engine::GameObject* layer = VoskUtils::FindGameObjectByName(canvas, "popupLayer");
  return layer ? layer->transform() : canvas->transform();
}

void PopupPanel::Awake() {
  engine::GameObject* self = gameObject();
  if (auto* bg = VoskUtils::FindComponent<engine::Image>(self, "bg")) {
    bg->SetColor({0.04f, 0.04f, 0.08f, 0.3f});
    Tween::DOFade(bg, 0.7f, 0.5f).SetEase(Ease::Linear).SetUpdate(true).SetTarget(bg);
  }
  if (engine::GameObject* frame = VoskUtils::FindGameObjectByName(self, "frame")) {
    engine::Transform* t = frame->transform();
    t->SetLocalPosition({0.f, 150.f, 0.f});
    t->SetLocalEulerAngles({30.f, 30.f, 0.f});
    Tween::DOLocalRotate(t, {0.f, 0.f, 0.f}, 0.5f).SetEase(Ease::OutBounce).SetUpdate(true).SetTarget(t);
    Tween::DOLocalMoveY(t, 0.f, 0.5f, false).SetEase(Ease::OutBounce).SetUpdate(true).SetTarget(t);
  }
  // Part i waits i * 0.3 s, so the third (i = 2) starts at 0.6 s and ends at 0.9 s. A null part
  // still uses up its turn.
  std::vector<engine::Transform*> parts = popupTransforms();
  for (size_t i = 0; i < parts.size(); ++i) {
    engine::Transform* t = parts[i];
    if (!t) continue;  // a template without that part
    t->SetLocalScale({0.f, 0.f, 0.f});
    Tween::DOScale(t, 1.f, 0.3f)
        .SetEase(Ease::OutBack)
        .SetDelay(static_cast<float>(i) * 0.3f)
        .SetUpdate(true)
        .SetTarget(t);
  }
  GameManager::FitText(self);
  if (ablePopup()) {
    // The old top is hidden before the push; afterwards back() would be this panel.
    if (!sPopups.empty()) sPopups.back()->gameObject()->SetActive(false);
    sPopups.push_back(this);
    mStacked = true;
    ++sPopupCount;
    if (onPopupChanged) onPopupChanged(sPopupCount);
  }
}

void PopupPanel::OnDestroy() {
  if (mStacked) {
    mStacked = false;
    // Removal is by value because a panel below the top can be destroyed too; the top then simply
    // stays active.
    sPopups.erase(std::remove(sPopups.begin(), sPopups.end(), this), sPopups.end());
    if (!sPopups.empty()) sPopups.back()->gameObject()->SetActive(true);
    --sPopupCount;
    if (onPopupChanged) onPopupChanged(sPopupCount);
  }
  onClose();
}

void PopupPanel::Close() { engine::Destroy(gameObject()); }
