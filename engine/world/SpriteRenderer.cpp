/*
 * Draws a sprite as one camera-facing quad around its object's position. Draw works out the size
 * and axes, leaves early when the quad is empty or off screen, and only then looks up the frame
 * and hands four corners to the context's Polygon.
 */
#include "engine/world/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/world/DrawInputs.h"
#include "engine/world/WorldDrawing.h"

namespace engine {

// A paused world keeps its draw list while these values compare equal, so whatever else Draw comes
// to read from this class must be added here too.
void SpriteRenderer::AddOwnDrawInputs(DrawInputs& in) const {
  const Transform* t = transform();
  in.Add(t->position());
  in.Add(t->lossyScale());
  in.Add(std::string_view(sprite_.atlas));
  in.Add(std::string_view(sprite_.name));
  in.Add(color);
  in.Add(size);
  in.Add(pivot);
  in.Add(flipX);
  in.Add(flipY);
  in.Add(facing);
}

void SpriteRenderer::Draw(WorldDrawContext& ctx) {
  const Transform* t = transform();
  Vector3 scale = t->lossyScale();
  float w = size.x * std::fabs(scale.x), h = size.y * std::fabs(scale.y);
  if (!(w > 0.f && h > 0.f)) return;
  const Camera::Frame& f = ctx.frame();
  Vector3 right = f.right, up = f.up;
  if (facing == Facing::Upright) {
    right = Vector3{f.right.x, 0.f, f.right.z}.normalized();
    // A right axis pointing straight up or down has no horizontal part left to normalize.
    if (right.sqrMagnitude() == 0.f) right = Vector3::right();
    up = Vector3::up();
  }
  Vector3 p = t->position();
  // With pivot (0.5, 0) and a 2 by 3 quad, x runs from -1 to 1 and y from 0 to 3.
  float x0 = -pivot.x * w, x1 = (1.f - pivot.x) * w, y0 = -pivot.y * h, y1 = (1.f - pivot.y) * h;
  // Right and up are unit length and square to each other.
  const float reachX = std::max(std::fabs(x0), std::fabs(x1)), reachY = std::max(std::fabs(y0), std::fabs(y1));
  // The sphere is centred on the pivot, so it must reach the farthest corner.
  if (ctx.SphereOffScreen(p, std::sqrt(reachX * reachX + reachY * reachY))) return;
  // Looked up (and a missing sprite logged) only once it is to be drawn.
  const SpriteFrame* frame = ResolveSettled(sprite_, cache_);
  Rect uv = frame ? frame->uv : Rect{0, 0, 1, 1};
  float u0 = uv.x, u1 = uv.xMax(), v0 = uv.y, v1 = uv.yMax();
  if (flipX) std::swap(u0, u1);
  if (flipY) std::swap(v0, v1);
  Color c = Tint(color);
  // Bottom-left, bottom-right, top-right, top-left; texture v grows downwards.
  WorldVertex q[4] = {
      {p + right * x0 + up * y0, {u0, v1}, c},
      {p + right * x1 + up * y0, {u1, v1}, c},
      {p + right * x1 + up * y1, {u1, v0}, c},
      {p + right * x0 + up * y1, {u0, v0}, c},
  };
  ctx.Polygon(q, 4, frame ? frame->texture : 0, BlendMode::Alpha, Highlight());
}

}  // namespace engine
