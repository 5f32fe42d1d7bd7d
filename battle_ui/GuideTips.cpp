/*
 * Keeps one shared banner with a list of tagged hints, the last of which is on display. Show makes
 * the banner if none is live and appends the hint; Hide removes one, after which the new last hint
 * is displayed or, with none left, the banner is destroyed. The static calls reach the live banner
 * through sLastTips, which Awake sets.
 */
#include "battle_ui/GuideTips.h"

#include <algorithm>

#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Text.h"
#include "frame/InstantiateWith.h"
#include "frame/VoskUtils.h"

using engine::Tween;

void GuideTips::Show(const std::string& tag, const std::string& text) {
  GuideTips* tips = sLastTips.get();
  if (!tips) {
    engine::GameObject* canvas = VoskUtils::RootCanvasObject();
    if (!canvas) {
      engine::Log::Warning("hint '", tag, "' not shown: the scene has no root canvas");
      return;
    }
    tips = InstantiateWith<GuideTips>(kTemplatePath, canvas->transform(), "hint banner", "; hint: ", text);
    if (!tips) return;
  }
  tips->Add(tag, text);
}

void GuideTips::Hide(const std::string& tag) {
  if (GuideTips* tips = sLastTips.get()) tips->Remove(tag);
}

void GuideTips::Awake() {
  sLastTips = this;
  // Read before SetData first resizes the box, so it is the height of the template.
  if (auto* rt = dynamic_cast<engine::RectTransform*>(transform())) mRestHeight = rt->sizeDelta().y;
  GameManager::FitText(gameObject());
  // Drawn behind everything else on the canvas.
  transform()->SetAsFirstSibling();
}

void GuideTips::OnDestroy() {
  // Another banner may have registered since, and its entry must stay.
  if (sLastTips.get() == this) sLastTips.Reset();
}

bool GuideTips::RemoveTag(const std::string& tag) {
  auto it = std::find_if(mGuides.begin(), mGuides.end(), [&](const GuideTipsData& d) { return d.tag == tag; });
  if (it == mGuides.end()) return false;
  mGuides.erase(it);
  return true;
}

void GuideTips::Add(const std::string& tag, const std::string& text) {
  // Keeps tags unique: with A and B listed, adding A again gives B, A.
  RemoveTag(tag);
  mGuides.emplace_back(tag, text);
  SetData(mGuides.back());
}

void GuideTips::Remove(const std::string& tag) {
  if (!RemoveTag(tag)) return;
  if (!mGuides.empty()) {
    SetData(mGuides.back());
    return;
  }
  // Cleared at once, so that a Show arriving before the object is really gone makes a new banner.
  if (sLastTips.get() == this) sLastTips.Reset();
  engine::Destroy(gameObject());
}

void GuideTips::SetData(const GuideTipsData& data) {
  auto* label = VoskUtils::FindComponent<engine::Text>(gameObject(), "Text");
  if (label) label->SetText(data.text);
  auto* rt = dynamic_cast<engine::RectTransform*>(transform());
  if (!rt) return;
  // Back to the rest position before the next shake.
  Tween::Kill(rt, true);
  // The target is set to rt so that the Kill above finds this shake at the next change.
  Tween::DOPunchAnchorPos(rt, {12.f, 0.f}, 1.f, 10, 1.f).SetUpdate(true).SetTarget(rt);
  // As wide as the text, within the screen; a long hint wraps and the banner
  // grows downward from its top edge.
  if (label) engine::FitBoxToText(*rt, *label, 32.f, kScreenMargin, mRestHeight);
}
