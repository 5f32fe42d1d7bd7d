#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// Scales a root canvas from its reference resolution to the screen:
// between matching the width (0) and the height (1), on a log scale.
class CanvasScaler : public Component {
  SK_COMPONENT(CanvasScaler, Component)

 public:
  Vector2 referenceResolution{720.f, 1280.f};
  float matchWidthOrHeight = 0.5f;
  // Screen pixels per canvas unit for a screen of this size.
  float ScaleFor(Vector2 screen) const;
};

}  // namespace engine
