#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiWalkTag.h"

namespace engine {

// Fades, disables or lets raycasts through a whole subtree.
class CanvasGroup : public Component {
  SK_COMPONENT(CanvasGroup, Component)

 public:
  CanvasGroup() { SetWalkTag(kUiWalkGroup); }
  float alpha() const { return alpha_; }
  void SetAlpha(float a) { alpha_ = Mathf::Clamp01(a); }
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

 private:
  float alpha_ = 1.f;
};

}  // namespace engine
