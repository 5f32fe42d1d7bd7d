#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiWalkTag.h"

namespace engine {

class CanvasCamera;

// Clips the drawing and the raycasts of its subtree to its rectangle.
class RectMask : public Component {
  SK_COMPONENT(RectMask, Component)

 public:
  RectMask() { SetWalkTag(kUiWalkMask); }
  // The rectangle in screen pixels (axis-aligned bounds of its corners),
  // seen through `camera` on a world-space canvas.
  Rect ScreenRect(const CanvasCamera* camera = nullptr) const;
};

}  // namespace engine
