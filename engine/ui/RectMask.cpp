/*
 * Computes a mask's clip rectangle as the upright box around its four corners, or an empty one
 * without a rectangle transform.
 */
#include "engine/ui/RectMask.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask.h"

namespace engine {

Rect RectMask::ScreenRect(const CanvasCamera* camera) const {
  RectTransform* rt = gameObject()->rectTransform();
  if (!rt) return {};
  Vector3 c[4];
  rt->GetWorldCorners(c);
  // Without a camera the world corners already count as screen pixels.
  if (camera)
    for (Vector3& p : c) p = camera->WorldToScreenPoint(p);
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, c[i].x);
    x1 = std::max(x1, c[i].x);
    y0 = std::min(y0, c[i].y);
    y1 = std::max(y1, c[i].y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine
