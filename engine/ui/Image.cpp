/*
 * Builds the quads and triangles that show a sprite or a texture inside a rectangle. The setters
 * store their value and mark the mesh dirty; PopulateMesh reads that state, narrows the rectangle
 * when the aspect is to be kept, and hands it to the simple, sliced or filled builder. Texture
 * coordinates come from the sprite's texel rectangle divided by the texture size. Partial shapes
 * take theirs by position within the full rectangle, so a fill cuts the picture instead of
 * squeezing it. Radial fills are fans of triangles cut at the rectangle's corners.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// The defaults span the whole texture, so UvOf can return them unchanged when there is no sprite
// or its texture has no size.
struct SpriteUv {
  float u0 = 0, u1 = 1, vBottom = 1, vTop = 0;  // texture v grows downward
};
SpriteUv UvOf(const Sprite* s) {
  SpriteUv uv;
  if (!s || !s->texture || s->texture->width() <= 0 || s->texture->height() <= 0) return uv;
  float w = static_cast<float>(s->texture->width()), h = static_cast<float>(s->texture->height());
  uv.u0 = s->rect.x / w;
  uv.u1 = s->rect.xMax() / w;
  uv.vTop = s->rect.y / h;
  uv.vBottom = s->rect.yMax() / h;
  return uv;
}

// Interpolates the texture coordinates linearly by where p lies in r. With u0 0.5 and u1 0.7, a
// point a quarter of the way across gets u 0.55. A rectangle without width or height uses the near
// edge, which avoids a division by zero.
UIVertex At(Vector2 p, const Rect& r, const SpriteUv& uv, Color c) {
  float fx = r.width != 0.f ? (p.x - r.x) / r.width : 0.f;
  float fy = r.height != 0.f ? (p.y - r.y) / r.height : 0.f;
  return {p, {uv.u0 + (uv.u1 - uv.u0) * fx, uv.vBottom + (uv.vTop - uv.vBottom) * fy}, c};
}

// Where a ray from a point inside (or on the edge of) the rectangle leaves it.
Vector2 RayExit(const Rect& r, Vector2 c, float angleDeg) {
  float a = angleDeg * Mathf::Deg2Rad;
  Vector2 d{std::cos(a), std::sin(a)};
  const float inf = 1e30f;
  // Distance along the ray to the side it heads for. An axis the ray hardly moves along gets a
  // huge distance, so the other axis decides: from the centre of a 100 by 50 rectangle at angle 0,
  // tx is 50 and the exit is the middle of the right side.
  float tx = d.x > 1e-6f ? (r.xMax() - c.x) / d.x : (d.x < -1e-6f ? (r.x - c.x) / d.x : inf);
  float ty = d.y > 1e-6f ? (r.yMax() - c.y) / d.y : (d.y < -1e-6f ? (r.y - c.y) / d.y : inf);
  float t = std::max(0.f, std::min(tx, ty));
  return {c.x + d.x * t, c.y + d.y * t};
}

// The part of the rectangle inside the angles [lo, hi] (degrees,
// counter-clockwise, hi - lo <= 360) seen from `c`, as a fan around `c`.
void Wedge(UIMesh& m, const Rect& r, Vector2 c, float lo, float hi, const SpriteUv& uv, Color col) {
  if (hi - lo <= 0.f) return;
  // The start, up to four corners and the end: kept on the stack.
  std::pair<float, Vector2> pts[6];
  int n = 0;
  pts[n++] = {0.f, RayExit(r, c, lo)};
  const Vector2 corners[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
  for (Vector2 k : corners) {
    Vector2 d = k - c;
    // A corner that coincides with c has no direction, and Radial90 puts c on a corner.
    if (d.sqrMagnitude() < 1e-8f) continue;
    float a = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
    // Angles are measured from lo and wrapped into 0..360, so they sort in sweep order across the
    // seam of atan2. With lo 90, a corner at -135 gives -225, which becomes 135.
    float rel = std::fmod(a - lo, 360.f);
    if (rel < 0.f) rel += 360.f;
    // Corners at either end of the range are skipped, since the ray exits already supply those
    // points.
    if (rel > 1e-4f && rel < hi - lo - 1e-4f) pts[n++] = {rel, k};
  }
  // Corners by angle; a stable insertion sort of at most four.
  for (int i = 2; i < n; ++i)
    for (int j = i; j > 1 && pts[j].first < pts[j - 1].first; --j) std::swap(pts[j], pts[j - 1]);
  // The end goes in after the sort because its angle exceeds that of the corners kept.
  pts[n++] = {hi - lo, RayExit(r, c, hi)};
  UIVertex center = At(c, r, uv, col);
  for (int i = 0; i + 1 < n; ++i)
    m.AddTriangle(center, At(pts[i].second, r, uv, col), At(pts[i + 1].second, r, uv, col));
}

}  // namespace

void Image::SetSprite(std::shared_ptr<const Sprite> s) {
  sprite_ = std::move(s);
  spriteName_ = sprite_ ? sprite_->name : std::string();
  // Cleared even for a null sprite, so that null draws a plain rectangle, while a failed lookup by
  // name draws nothing.
  spriteMissing_ = false;
  SetMeshDirty();
}

void Image::SetSpriteByName(const std::string& ref) {
  if (ref.empty()) {
    SetSprite(nullptr);
    return;
  }
  sprite_ = Sprite::Find(ref);
  // The name is kept as given even when the lookup fails, so spriteName() still tells what was
  // asked for.
  spriteName_ = ref;
  spriteMissing_ = sprite_ == nullptr;
  SetMeshDirty();
}

void Image::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !sprite_) return;
  // With both anchors at one point, the size delta is the size itself and not an addition to a
  // stretched span.
  rt->SetAnchorMax(rt->anchorMin());
  rt->SetSizeDelta(sprite_->rect.size());
}

void Image::PopulateMesh(UIMesh& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt || spriteMissing_) return;
  Rect r = rt->rect();
  if (r.width <= 0.f || r.height <= 0.f) return;
  // Shrinks the longer side to the sprite's aspect and shares the spare room by the pivot. A
  // square sprite in a 200 by 100 rectangle becomes 100 wide, and pivot 0.5 moves it right by 50.
  // Sliced images are left out, as their middle parts stretch anyway.
  if (preserveAspect_ && sprite_ && sprite_->rect.height > 0.f && type_ != Type::Sliced) {
    float aspect = sprite_->rect.width / sprite_->rect.height;
    Vector2 p = rt->pivot();
    if (r.width / r.height > aspect) {
      float w = r.height * aspect;
      r.x += (r.width - w) * p.x;
      r.width = w;
    } else {
      float h = r.width / aspect;
      r.y += (r.height - h) * p.y;
      r.height = h;
    }
  }
  switch (type_) {
    case Type::Simple: Simple(mesh, r); break;
    case Type::Sliced: Sliced(mesh, r); break;
    case Type::Filled: Filled(mesh, r); break;
  }
}

void Image::Simple(UIMesh& m, const Rect& r) {
  SpriteUv uv = UvOf(sprite_.get());
  m.AddQuad(r.min(), r.max(), {uv.u0, uv.vBottom}, {uv.u1, uv.vTop}, color_);
}

void Image::Sliced(UIMesh& m, const Rect& r) {
  if (!sprite_ || !sprite_->hasBorder() || !sprite_->texture) {
    Simple(m, r);
    return;
  }
  SpriteUv uv = UvOf(sprite_.get());
  float tw = static_cast<float>(sprite_->texture->width()), th = static_cast<float>(sprite_->texture->height());
  Vector4 b = sprite_->border;  // left, bottom, right, top
  float l = b.x, bo = b.y, ri = b.z, t = b.w;
  // Borders wider than the rectangle shrink together.
  if (l + ri > r.width && l + ri > 0.f) { float k = r.width / (l + ri); l *= k; ri *= k; }
  if (bo + t > r.height && bo + t > 0.f) { float k = r.height / (bo + t); bo *= k; t *= k; }
  // The grid lines use the shrunken borders, but the texture lines below keep the full ones, so a
  // squeezed border still shows its whole picture. Borders of 20 and 20 in a width of 30 scale by
  // 0.75 to 15 each, which leaves the middle column no width.
  float xs[4] = {r.x, r.x + l, r.xMax() - ri, r.xMax()};
  float ys[4] = {r.y, r.y + bo, r.yMax() - t, r.yMax()};
  float us[4] = {uv.u0, uv.u0 + b.x / tw, uv.u1 - b.z / tw, uv.u1};
  // Texture v falls as y rises, so the bottom border is subtracted and the top one added.
  float vs[4] = {uv.vBottom, uv.vBottom - b.y / th, uv.vTop + b.w / th, uv.vTop};
  for (int yi = 0; yi < 3; ++yi)
    for (int xi = 0; xi < 3; ++xi) {
      if (xi == 1 && yi == 1 && !fillCenter_) continue;
      if (xs[xi + 1] - xs[xi] <= 0.f || ys[yi + 1] - ys[yi] <= 0.f) continue;
      m.AddQuad({xs[xi], ys[yi]}, {xs[xi + 1], ys[yi + 1]}, {us[xi], vs[yi]}, {us[xi + 1], vs[yi + 1]}, color_);
    }
}

void Image::Filled(UIMesh& m, const Rect& r) {
  float f = fillAmount_;
  if (f <= 0.f) return;
  SpriteUv uv = UvOf(sprite_.get());
  if (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) {
    // The cropped part is looked up against the full rectangle r. With amount 0.25 and origin 1, a
    // width of 100 leaves the strip from 75 to 100, showing the sprite's right quarter.
    Rect part = r;
    if (fillMethod_ == FillMethod::Horizontal) {
      part.width = r.width * f;
      if (fillOrigin_ == 1) part.x = r.xMax() - part.width;
    } else {
      part.height = r.height * f;
      if (fillOrigin_ == 1) part.y = r.yMax() - part.height;
    }
    UIVertex a = At(part.min(), r, uv, color_), c = At(part.max(), r, uv, color_);
    m.AddQuad(part.min(), part.max(), a.uv, c.uv, color_);
    return;
  }
  if (f >= 1.f) {
    Simple(m, r);
    return;
  }
  Vector2 c;
  float start, total;
  // Wraps the origin into 0..3 for the tables below, negatives included: 5 becomes 1 and -1
  // becomes 3.
  int o = ((fillOrigin_ % 4) + 4) % 4;
  if (fillMethod_ == FillMethod::Radial90) {
    // Each corner is paired with the angle where a clockwise sweep begins. From the bottom-left
    // corner it runs from 90 down to 0, which spans the rectangle's inside.
    const Vector2 corner[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    const float cw[4] = {90.f, 0.f, -90.f, 180.f};
    c = corner[o];
    start = cw[o];
    total = 90.f;
  } else if (fillMethod_ == FillMethod::Radial180) {
    const Vector2 edge[4] = {{r.center().x, r.y}, {r.x, r.center().y}, {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
    const float cw[4] = {180.f, 90.f, 0.f, -90.f};
    c = edge[o];
    start = cw[o];
    total = 180.f;
  } else {
    const float cw[4] = {-90.f, 0.f, 90.f, 180.f};
    c = r.center();
    start = cw[o];
    total = 360.f;
  }
  // Clockwise fills go from the start toward smaller angles; the other way
  // starts at the far end of the sweep.
  float sweep = total * f;
  // For Radial360 from the bottom (start -90) at amount 0.25, clockwise covers -180 to -90, the
  // lower left. The other way covers -450 to -360, the same directions as -90 to 0, the lower
  // right.
  if (fillClockwise_) Wedge(m, r, c, start - sweep, start, uv, color_);
  else Wedge(m, r, c, start - total, start - total + sweep, uv, color_);
}

void RawImage::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !texture_) return;
  rt->SetAnchorMax(rt->anchorMin());
  // Counts just the part that uvRect shows: a texture 256 wide with a uvRect width of 0.5 gives
  // 128.
  rt->SetSizeDelta({texture_->width() * uvRect_.width, texture_->height() * uvRect_.height});
}

void RawImage::PopulateMesh(UIMesh& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt || !texture_) return;
  Rect r = rt->rect();
  // uvRect has its origin at the bottom-left; texture v grows downward.
  mesh.AddQuad(r.min(), r.max(), {uvRect_.x, 1.f - uvRect_.y}, {uvRect_.xMax(), 1.f - uvRect_.yMax()}, color_);
}

}  // namespace engine
