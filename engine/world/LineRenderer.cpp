/*
 * Stores a list of points and draws it as a chain of quads, one for each segment that has length.
 * Setters cap the list at kMaxPoints, and Draw does nothing with fewer than two points. Draw walks
 * the points twice: first to measure the whole length, then to place each segment at its fraction
 * of that length, from which width, colour and texture position follow. AddOwnDrawInputs has to
 * list whatever Draw reads from the fields and the transform.
 */
#include "engine/world/LineRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/world/DrawInputs.h"
#include "engine/world/WorldDrawing.h"

namespace engine {
namespace {
constexpr int kMaxPoints = 4096;
}

void LineRenderer::SetPositionCount(int count) {
  count = std::clamp(count, 0, kMaxPoints);
  positions_.resize(static_cast<size_t>(count));
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) return {};
  return positions_[static_cast<size_t>(index)];
}

void LineRenderer::SetPosition(int index, Vector3 p) {
  if (index < 0 || index >= positionCount()) {
    Log::Warning("line point ", index, " is outside its ", positionCount(), " points");
    return;
  }
  positions_[static_cast<size_t>(index)] = p;
}

void LineRenderer::SetPositions(std::span<const Vector3> points) {
  size_t n = std::min(points.size(), static_cast<size_t>(kMaxPoints));
  positions_.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
}

void LineRenderer::AddOwnDrawInputs(DrawInputs& in) const {
  in.Add(useWorldSpace);
  // World-space points do not depend on the transform, so moving the object then leaves these
  // inputs unchanged.
  if (!useWorldSpace) in.Add(transform()->localToWorldMatrix());
  in.AddAll(positions_);
  in.Add(startWidth);
  in.Add(endWidth);
  in.Add(startColor);
  in.Add(endColor);
  in.Add(std::string_view(sprite.atlas));
  in.Add(std::string_view(sprite.name));
  in.Add(blend);
}

void LineRenderer::Draw(WorldDrawContext& ctx) {
  const size_t n = positions_.size();
  if (n < 2) return;
  const Matrix4x4& m = transform()->localToWorldMatrix();
  auto world = [&](size_t i) { return useWorldSpace ? positions_[i] : m.MultiplyPoint3x4(positions_[i]); };
  float total = 0.f;
  for (size_t i = 1; i < n; ++i) total += (world(i) - world(i - 1)).magnitude();
  // Written as a negation so that a NaN length is turned away too; the divisions by `total` below
  // need it positive.
  if (!(total > 0.f)) return;
  const SpriteFrame* frame = Resolve(sprite, cache_);
  Rect uv = frame ? frame->uv : Rect{0, 0, 1, 1};
  float highlight = Highlight();
  const Vector3 eye = ctx.frame().position;
  float along = 0.f;
  Vector3 a = world(0);
  for (size_t i = 1; i < n; ++i) {
    Vector3 b = world(i);
    Vector3 d = b - a;
    float len = d.magnitude();
    if (len <= 0.f) continue;
    // With points at x = 0, 3 and 4 the total is 4: the first segment runs from 0 to 0.75, the
    // second from 0.75 to 1.
    float t0 = along / total, t1 = (along + len) / total;
    along += len;
    Vector3 mid = (a + b) * 0.5f;
    Vector3 side = Vector3::Cross(d, eye - mid).normalized();
    // A segment pointing straight at the eye has a zero cross product and so no side of its own.
    if (side.sqrMagnitude() == 0.f) side = ctx.frame().right;
    float w0 = 0.5f * Mathf::LerpUnclamped(startWidth, endWidth, t0);
    float w1 = 0.5f * Mathf::LerpUnclamped(startWidth, endWidth, t1);
    Color c0 = Tint(Color::Lerp(startColor, endColor, t0)), c1 = Tint(Color::Lerp(startColor, endColor, t1));
    float ua = uv.x + uv.width * t0, ub = uv.x + uv.width * t1;
    WorldVertex q[4] = {
        {a - side * w0, {ua, uv.yMax()}, c0},
        {b - side * w1, {ub, uv.yMax()}, c1},
        {b + side * w1, {ub, uv.y}, c1},
        {a + side * w0, {ua, uv.y}, c0},
    };
    ctx.Polygon(q, 4, frame ? frame->texture : 0, blend, highlight);
    a = b;
  }
}

}  // namespace engine
