/*
 * Finds the topmost enabled canvas above a component and fits that root to the screen, so that
 * canvas units times one scale factor give pixels. Enabling a canvas registers it with the
 * UiSystem and fits it at once. The point conversions go through the root's transform, so their
 * answers are as fresh as its last fit.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/UiSystem.h"

namespace engine {

// A disabled canvas above does not count, so a nested canvas becomes a root while all canvases
// over it are off.
bool Canvas::isRootCanvas() const {
  for (Transform* t = transform()->parent(); t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  for (Transform* t = transform()->parent(); t; t = t->parent())
    if (Canvas* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) root = c;
  return root;
}

float Canvas::scaleFactor() const {
  if (isRootCanvas()) return scale_;
  return const_cast<Canvas*>(this)->rootCanvas()->scale_;
}

const CanvasCamera* Canvas::projection() {
  Canvas* root = rootCanvas();
  if (root->renderMode != RenderMode::WorldSpace) return nullptr;
  return dynamic_cast<const CanvasCamera*>(root->worldCamera.get());
}

void Canvas::UpdateScale() {
  if (!isRootCanvas()) return;
  RectTransform* rt = gameObject()->rectTransform();
  if (!rt) return;
  if (renderMode == RenderMode::WorldSpace) {
    // Its own size and pose: give back the size if it was fitted to the screen before.
    scale_ = 1.f;
    // The size is reset once, on the switch to world space; later calls leave a size set by hand
    // alone.
    if (fitted_) {
      fitted_ = false;
      rt->SetRootSize({0.f, 0.f});
    }
    return;
  }
  fitted_ = true;
  Vector2 screen{static_cast<float>(Platform::ScreenWidth()), static_cast<float>(Platform::ScreenHeight())};
  float s = 1.f;
  if (CanvasScaler* scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled()) s = scaler->ScaleFor(screen);
  // Written as a negation so that NaN falls back to 1 too, since s divides the screen size below.
  if (!(s > 0.f)) s = 1.f;
  scale_ = s;
  // A 1080x1920 screen at s = 1.5 gives a rectangle of 720x1280 units.
  Vector2 size{screen.x / s, screen.y / s};
  if (!(rt->rect().size() == size) || !(rt->pivot() == Vector2{0.5f, 0.5f})) {
    rt->SetPivot({0.5f, 0.5f});
    rt->SetRootSize(size);
  }
  Transform* parent = rt->parent();
  Vector3 parentScale = parent ? parent->lossyScale() : Vector3::one();
  // Dividing by the parent's scale makes the world scale come out as s: 1.5 under a parent scaled
  // by 2 needs a local 0.75. A zero parent scale is not divided by.
  Vector3 scale{parentScale.x != 0.f ? s / parentScale.x : s, parentScale.y != 0.f ? s / parentScale.y : s, 1.f};
  if (!(rt->localScale() == scale)) rt->SetLocalScale(scale);
  if (!(rt->localRotation() == Quaternion::identity()) && !parent) rt->SetLocalRotation(Quaternion::identity());
  Vector3 center{screen.x * 0.5f, screen.y * 0.5f, 0.f};
  Vector3 p = rt->position();
  if (std::fabs(p.x - center.x) > 1e-3f || std::fabs(p.y - center.y) > 1e-3f) rt->SetPosition(center);
}

Vector2 Canvas::ScreenToCanvasPoint(Vector2 screen) {
  Canvas* root = rootCanvas();
  RectTransform* rt = root->gameObject()->rectTransform();
  if (!rt) return screen;
  Vector3 local = rt->InverseTransformPoint({screen.x, screen.y, 0.f});
  Rect r = rt->rect();
  // The rectangle is measured from the pivot, so a centred one 720 wide has r.x = -360, and local
  // x 0 becomes 360.
  return {local.x - r.x, local.y - r.y};
}

Vector2 Canvas::CanvasToScreenPoint(Vector2 p) {
  Canvas* root = rootCanvas();
  RectTransform* rt = root->gameObject()->rectTransform();
  if (!rt) return p;
  Rect r = rt->rect();
  Vector3 w = rt->TransformPoint({r.x + p.x, r.y + p.y, 0.f});
  return {w.x, w.y};
}

void Canvas::ForceUpdateCanvases() {
  if (UiSystem* s = UiSystem::Get()) s->UpdateLayout();
}

void Canvas::Awake() {
  UiSystem::Get();
  if (!gameObject()->rectTransform()) Log::Warning("canvas '", name(), "' has no rect transform; it cannot fit the screen");
  UpdateScale();
}

void Canvas::OnEnable() {
  if (UiSystem* s = UiSystem::Get()) s->AddCanvas(this);
  UpdateScale();
}

void Canvas::OnDisable() {
  if (UiSystem* s = UiSystem::Find()) s->RemoveCanvas(this);
}

}  // namespace engine
