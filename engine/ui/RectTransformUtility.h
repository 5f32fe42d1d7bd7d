#pragma once
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace engine {

// Screen points against interface rectangles (the canvas's world space is
// the screen, so no camera is needed).
struct RectTransformUtility {
  // The screen point in the rectangle's local space (pivot at the origin).
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rt, Vector2 screen, Vector2& local) {
    if (!rt) return false;
    Vector3 p = rt->InverseTransformPoint({screen.x, screen.y, 0.f});
    local = {p.x, p.y};
    return true;
  }
  static bool RectangleContainsScreenPoint(const RectTransform* rt, Vector2 screen) {
    Vector2 l;
    if (!ScreenPointToLocalPointInRectangle(rt, screen, l)) return false;
    Rect r = rt->rect();
    return l.x >= r.x && l.x <= r.xMax() && l.y >= r.y && l.y <= r.yMax();
  }
};

}  // namespace engine
