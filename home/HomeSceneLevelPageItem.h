#pragma once
#include "engine/core/Component.h"
#include "engine/core/Messages.h"
#include "engine/ui/Image.h"
#include "frame/VoskUtils.h"

class Level;

// One cell of the level carousel: the level's picture, a black silhouette
// with a lock mark while the level is locked, scaled by its distance from
// the carousel's centre (full size in the middle, half size one cell away).
class HomeSceneLevelPageItem : public engine::Component {
  SK_COMPONENT(HomeSceneLevelPageItem, engine::Component)

 public:
  using Image = engine::Image;
  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeSceneLevelPageItem";

  // The carousel position in cells (0 = first level centred), written by the
  // level page and read by every cell.
  static inline float levelIndexFactor = 1.f;

  // A cell from its template, without a parent; null (logged) when the
  // template cannot be made.
  static HomeSceneLevelPageItem* Create();

  // The recycling list's binding: a Level* entry; anything else unbinds.
  void OnCellDataChanged(const engine::MessageArg& data);
  static void RegisterMethods(engine::MethodBuilder<HomeSceneLevelPageItem>& b) {
    b.Add("OnCellDataChanged", &HomeSceneLevelPageItem::OnCellDataChanged);
  }

  Level* level() const { return mLevel; }
  // The icon's scale for the current carousel position.
  void RefreshScale();

  CC_NODE(icon)
  CC_COMPONENT(icon, Image)
  CC_NODE(lockIcon)

 protected:
  void Update() override;

 private:
  Level* mLevel = nullptr;
};
