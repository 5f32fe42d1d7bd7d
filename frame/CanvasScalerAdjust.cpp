/*
 * Sizes an orthographic camera and its world-space canvas to each other: it checks the setup,
 * scales the canvas, measures what the camera shows, picks the camera size that fits both
 * minimums, then measures again to size the rectangle.
 */
#include "frame/CanvasScalerAdjust.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/world/Camera.h"

using namespace engine;

namespace {

// The world width and height the camera shows at depth 0, measured along
// its own axes.
Vector2 VisibleSize(const Camera& camera) {
  // Projecting the diagonal on the camera's right and up axes keeps the sizes correct when the
  // camera is rotated.
  Vector3 d = camera.ViewportToWorldPoint({1.f, 1.f, 0.f}) - camera.ViewportToWorldPoint({0.f, 0.f, 0.f});
  const Transform* t = camera.transform();
  return {Vector3::Dot(d, t->right()), Vector3::Dot(d, t->up())};
}

}  // namespace

bool CanvasScalerAdjust::Fit() {
  auto refuse = [&](const char* why) {
    Log::Warning("CanvasScalerAdjust on '", gameObject()->name(), "': ", why, "; not fitted");
    return false;
  };
  Canvas* canvas = GetComponent<Canvas>();
  RectTransform* rt = gameObject()->rectTransform();
  if (!canvas || !rt) return refuse("no canvas with a rectangle");
  if (canvas->renderMode != Canvas::RenderMode::WorldSpace) return refuse("the canvas is not in world space");
  auto* camera = dynamic_cast<Camera*>(canvas->worldCamera.get());
  if (!camera) return refuse("the canvas has no world camera");
  if (!camera->orthographic || !(camera->orthographicSize > 0.f))
    return refuse("the world camera is not orthographic with a positive size");
  // The negated comparisons also catch NaN, and isfinite rules out infinity.
  if (!(Scale > 0.f) || !(MinWidth > 0.f) || !(MinHeight > 0.f) || !std::isfinite(Scale) || !std::isfinite(MinWidth) ||
      !std::isfinite(MinHeight))
    return refuse("scale and minimum size must be positive");

  canvas->UpdateScale();  // settles a canvas that was fitted to the screen before it went to world space
  rt->SetLocalScale({Scale, Scale, Scale});
  // Canvas units on screen per unit of orthographic size.
  const Vector2 per = VisibleSize(*camera) / (camera->orthographicSize * Scale);
  if (!(per.x > 0.f) || !(per.y > 0.f)) return refuse("the camera shows nothing");
  // The larger need wins. If size 5 shows 5.625 x 10 world units at scale 0.01, `per` is (112.5,
  // 200), the needs are 6.83 and 6.4, and 6.83 is taken.
  camera->orthographicSize = std::max(MinWidth / per.x, MinHeight / per.y);
  const Vector2 shown = VisibleSize(*camera) / Scale;
  // Rounds to whole units; in that example 768 x 1365.33 becomes 768 x 1365.
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, static_cast<float>(static_cast<int>(shown.x + 0.5f)));
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, static_cast<float>(static_cast<int>(shown.y + 0.5f)));
  return true;
}
