#include "engine/world/ShadowRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/gfx/ScreenPolygon.h"
#include "engine/world/DrawInputs.h"
#include "engine/world/WorldDrawing.h"

namespace engine {
namespace {
constexpr int kSegments = 16;
constexpr float kSolid = 0.55f;  // fraction of the radius that is fully dark
}  // namespace

void ShadowRenderer::AddOwnDrawInputs(DrawInputs& in) const {
  const Transform* t = transform();
  in.Add(t->position());
  in.Add(t->lossyScale());
  in.Add(size);
  in.Add(color);
  in.Add(offset);
}

void ShadowRenderer::Draw(WorldDrawContext& ctx) {
  Vector3 s = transform()->lossyScale();
  float rx = 0.5f * size.x * std::fabs(s.x), rz = 0.5f * size.y * std::fabs(s.z);
  if (!(rx > 0.f && rz > 0.f)) return;
  Vector3 c = transform()->position() + offset;
  if (ctx.SphereOffScreen(c, std::max(rx, rz))) return;
  Color solid = Tint(color);
  Color rim = solid;
  rim.a = 0.f;
  float highlight = Highlight();
  // The unit circle, once.
  struct Circle {
    float x[kSegments], y[kSegments];
  };
  static const Circle circle = [] {
    Circle c;
    for (int i = 0; i < kSegments; ++i) {
      float a = float(i) * (2.f * Mathf::PI / float(kSegments));
      c.x[i] = std::cos(a);
      c.y[i] = std::sin(a);
    }
    return c;
  }();
  // The ellipse lies flat: its corners in camera space are the centre's
  // plus multiples of the world's x and z axes as the camera sees them.
  const Camera::Frame& f = ctx.frame();
  const Vector3 centre = f.ToView(c);
  const Vector3 axisX{f.right.x, f.up.x, f.forward.x}, axisZ{f.right.z, f.up.z, f.forward.z};
  // The inner ring of corners (the solid core's outline), then the outer
  // rim; each ring piece joins two of each. Each coordinate sums as the
  // vector expression centre + axisX * x + axisZ * z would.
  WorldDrawContext::ViewCorners view;
  for (int i = 0; i < kSegments; ++i) {
    const float x = circle.x[i] * rx, z = circle.y[i] * rz;
    const float xs = x * kSolid, zs = z * kSolid;
    view.x[i] = centre.x + axisX.x * xs + axisZ.x * zs;
    view.y[i] = centre.y + axisX.y * xs + axisZ.y * zs;
    view.z[i] = centre.z + axisX.z * xs + axisZ.z * zs;
    view.x[kSegments + i] = centre.x + axisX.x * x + axisZ.x * z;
    view.y[kSegments + i] = centre.y + axisX.y * x + axisZ.y * z;
    view.z[kSegments + i] = centre.z + axisX.z * x + axisZ.z * z;
  }
  static const auto order = [] {
    std::array<uint8_t, kSegments * 5> o{};
    for (int i = 0; i < kSegments; ++i) {
      const int j = (i + 1) % kSegments;
      o[size_t(i)] = uint8_t(i);
      uint8_t* ring = &o[size_t(kSegments + 4 * i)];
      ring[0] = uint8_t(i);
      ring[1] = uint8_t(kSegments + i);
      ring[2] = uint8_t(kSegments + j);
      ring[3] = uint8_t(j);
    }
    return o;
  }();
  // Each corner once, straight into the list, shared by the core and the
  // two ring pieces beside it.
  const Color colors[2] = {solid, rim};
  bool onScreen = true;
  const int first = ctx.ShareView(view, 2 * kSegments, colors, kSegments, onScreen);
  if (first >= 0) {
    const float* depths = view.z;
    if (onScreen) {
      // No piece is dropped: the triangles of every piece at once, as the
      // pieces below would give them.
      static const auto triangles = [] {
        std::array<uint8_t, 3 * (kSegments - 2) + 6 * kSegments> t{};
        size_t n = 0;
        auto fan = [&](const uint8_t* corners, int count) {
          FanTriangles(count, [&](int a, int b, int c) {
            t[n++] = corners[a];
            t[n++] = corners[b];
            t[n++] = corners[c];
          });
        };
        fan(order.data(), kSegments);
        for (int i = 0; i < kSegments; ++i) fan(order.data() + kSegments + 4 * i, 4);
        return t;
      }();
      ctx.EmitTriangles(first, triangles.data(), int(triangles.size()), 0, BlendMode::Alpha, highlight);
      return;
    }
    ctx.EmitShared(first, depths, order.data(), kSegments, 0, BlendMode::Alpha, highlight);
    for (int i = 0; i < kSegments; ++i)
      ctx.EmitShared(first, depths, order.data() + kSegments + 4 * i, 4, 0, BlendMode::Alpha, highlight);
    return;
  }
  // Some corner lies before the near plane: piece by piece, clipped.
  WorldVertex corners[2 * kSegments];
  for (int i = 0; i < kSegments; ++i) {
    const Vector2 a{circle.x[i], circle.y[i]};
    corners[i] = {c + Vector3{a.x * rx * kSolid, 0.f, a.y * rz * kSolid}, {}, solid};
    corners[kSegments + i] = {c + Vector3{a.x * rx, 0.f, a.y * rz}, {}, rim};
  }
  WorldVertex polygon[kSegments];
  for (int i = 0; i < kSegments; ++i) polygon[i] = corners[order[size_t(i)]];
  ctx.Polygon(polygon, kSegments, 0, BlendMode::Alpha, highlight);
  for (int i = 0; i < kSegments; ++i) {
    for (int k = 0; k < 4; ++k) polygon[k] = corners[order[size_t(kSegments + 4 * i + k)]];
    ctx.Polygon(polygon, 4, 0, BlendMode::Alpha, highlight);
  }
}

}  // namespace engine
