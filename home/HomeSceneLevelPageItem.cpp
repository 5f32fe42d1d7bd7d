/*
 * Shows one level in the carousel: OnCellDataChanged stores the bound level and paints its icon
 * and lock, and Update recomputes the scale each frame because the shared levelIndexFactor can
 * move without a new binding.
 */
#include "home/HomeSceneLevelPageItem.h"

#include <algorithm>
#include <cmath>

#include "data/LevelManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/InstantiateWith.h"
#include "frame/UGUIAtlas.h"

using namespace engine;

HomeSceneLevelPageItem* HomeSceneLevelPageItem::Create() {
  return InstantiateWith<HomeSceneLevelPageItem>(kTemplatePath, nullptr, "level cell");
}

void HomeSceneLevelPageItem::OnCellDataChanged(const MessageArg& data) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a wrong
  // entry ends in the warning below.
  Level* const* level = std::any_cast<Level*>(&data);
  mLevel = level ? *level : nullptr;
  if (!mLevel) {
    Log::Warning("level cell: bound to something that is not a level; the cell stays as it is");
    return;
  }
  const bool locked = mLevel->isLocked();
  if (Image* icon = ccicon_Image()) {
    if (mLevel->template_) icon->SetSprite(UGUIAtlas::GetSprite(mLevel->template_->icon));
    icon->SetNativeSize();
    icon->SetColor(locked ? Color{0.f, 0.f, 0.f, 1.f} : Color{1.f, 1.f, 1.f, 1.f});
  }
  if (GameObject* lock = cclockIcon()) lock->SetActive(locked);
  RefreshScale();
}

void HomeSceneLevelPageItem::RefreshScale() {
  if (!mLevel) return;
  // Index 2 at position 1.25 is 0.75 away, so t is 0.25 and the scale 0.625.
  const float t = std::clamp(1.f - std::fabs(static_cast<float>(mLevel->index) - levelIndexFactor), 0.f, 1.f);
  if (Transform* icon = cciconTransform()) icon->SetLocalScale(Vector3::one() * (0.5f + 0.5f * t));
}

void HomeSceneLevelPageItem::Update() { RefreshScale(); }
