#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

float CanvasScaler::ScaleFor(Vector2 screen) const {
  if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || screen.x <= 0.f || screen.y <= 0.f) return 1.f;
  float lw = std::log2(screen.x / referenceResolution.x);
  float lh = std::log2(screen.y / referenceResolution.y);
  float m = Mathf::Clamp01(matchWidthOrHeight);
  return std::exp2(lw + (lh - lw) * m);
}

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
  if (!(s > 0.f)) s = 1.f;
  scale_ = s;
  Vector2 size{screen.x / s, screen.y / s};
  if (!(rt->rect().size() == size) || !(rt->pivot() == Vector2{0.5f, 0.5f})) {
    rt->SetPivot({0.5f, 0.5f});
    rt->SetRootSize(size);
  }
  Transform* parent = rt->parent();
  Vector3 parentScale = parent ? parent->lossyScale() : Vector3::one();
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

Rect RectMask::ScreenRect(const CanvasCamera* camera) const {
  RectTransform* rt = gameObject()->rectTransform();
  if (!rt) return {};
  Vector3 c[4];
  rt->GetWorldCorners(c);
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

void GridLayoutGroup::OnEnable() {
  if (UiSystem* s = UiSystem::Get()) s->AddLayout(this);
  SetLayout();
}

void GridLayoutGroup::OnDisable() {
  if (UiSystem* s = UiSystem::Find()) s->RemoveLayout(this);
}

void GridLayoutGroup::SetLayout() {
  RectTransform* self = gameObject()->rectTransform();
  if (!self) return;
  std::vector<RectTransform*> kids;
  for (Transform* t : self->children())
    if (t->gameObject()->activeSelf() && t->isRect()) kids.push_back(static_cast<RectTransform*>(t));
  if (kids.empty()) return;
  Rect r = self->rect();
  const float padL = padding.x, padR = padding.y, padT = padding.z, padB = padding.w;
  const float cw = cellSize.x, ch = cellSize.y, sx = spacing.x, sy = spacing.y;
  const int n = static_cast<int>(kids.size());
  int cols = 1, rows = 1;
  if (constraint == Constraint::FixedColumnCount) {
    cols = std::max(1, constraintCount);
    rows = (n + cols - 1) / cols;
  } else if (constraint == Constraint::FixedRowCount) {
    rows = std::max(1, constraintCount);
    cols = (n + rows - 1) / rows;
  } else {
    float availW = r.width - padL - padR, availH = r.height - padT - padB;
    if (startAxis == Axis::Horizontal) {
      cols = cw + sx > 0.f ? std::max(1, static_cast<int>(std::floor((availW + sx + 0.001f) / (cw + sx)))) : 1;
      cols = std::min(cols, n);
      rows = (n + cols - 1) / cols;
    } else {
      rows = ch + sy > 0.f ? std::max(1, static_cast<int>(std::floor((availH + sy + 0.001f) / (ch + sy)))) : 1;
      rows = std::min(rows, n);
      cols = (n + rows - 1) / rows;
    }
  }
  float blockW = cols * cw + (cols - 1) * sx, blockH = rows * ch + (rows - 1) * sy;
  int ah = childAlignment % 3, av = childAlignment / 3;
  float freeW = r.width - padL - padR - blockW, freeH = r.height - padT - padB - blockH;
  float startX = padL + freeW * (ah * 0.5f);  // from the left edge
  float startY = padT + freeH * (av * 0.5f);  // from the top edge
  bool right = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
  bool lower = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
  for (int i = 0; i < n; ++i) {
    int col, row;
    if (startAxis == Axis::Horizontal) { col = i % cols; row = i / cols; }
    else { row = i % rows; col = i / rows; }
    if (right) col = cols - 1 - col;
    if (lower) row = rows - 1 - row;
    RectTransform* k = kids[static_cast<size_t>(i)];
    Vector2 piv = k->pivot();
    Vector2 pos{startX + col * (cw + sx) + cw * piv.x, -(startY + row * (ch + sy) + ch * (1.f - piv.y))};
    if (!(k->anchorMin() == Vector2{0.f, 1.f}) || !(k->anchorMax() == Vector2{0.f, 1.f}))
      k->SetAnchors({0.f, 1.f}, {0.f, 1.f});
    if (!(k->sizeDelta() == cellSize)) k->SetSizeDelta(cellSize);
    if (!(k->anchoredPosition() == pos)) k->SetAnchoredPosition(pos);
  }
}

}  // namespace engine
