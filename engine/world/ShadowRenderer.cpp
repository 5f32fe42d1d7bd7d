#include "engine/world/ShadowRenderer.h"

#include <array>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/world/WorldDrawing.h"

namespace engine {
namespace {
constexpr int kSegments = 16;
constexpr float kSolid = 0.55f;  // fraction of the radius that is fully dark
}  // namespace

void ShadowRenderer::Draw(WorldDrawContext& ctx) {
  Vector3 s = transform()->lossyScale();
  float rx = 0.5f * size.x * std::fabs(s.x), rz = 0.5f * size.y * std::fabs(s.z);
  if (!(rx > 0.f && rz > 0.f)) return;
  Vector3 c = transform()->position() + offset;
  Color solid = Tint(color);
  Color rim = solid;
  rim.a = 0.f;
  float highlight = Highlight();
  // The unit circle, once.
  static const auto circle = [] {
    std::array<Vector2, kSegments + 1> c;
    for (int i = 0; i <= kSegments; ++i) {
      float a = float(i % kSegments) * (2.f * Mathf::PI / float(kSegments));
      c[size_t(i)] = {std::cos(a), std::sin(a)};
    }
    return c;
  }();
  WorldVertex core[kSegments];
  for (int i = 0; i < kSegments; ++i)
    core[i] = {c + Vector3{circle[size_t(i)].x * rx * kSolid, 0.f, circle[size_t(i)].y * rz * kSolid}, {}, solid};
  ctx.Polygon(core, kSegments, 0, BlendMode::Alpha, highlight);
  for (int i = 0; i < kSegments; ++i) {
    const Vector2 a = circle[size_t(i)], b = circle[size_t(i + 1)];
    WorldVertex ring[4] = {{c + Vector3{a.x * rx * kSolid, 0.f, a.y * rz * kSolid}, {}, solid},
                           {c + Vector3{a.x * rx, 0.f, a.y * rz}, {}, rim},
                           {c + Vector3{b.x * rx, 0.f, b.y * rz}, {}, rim},
                           {c + Vector3{b.x * rx * kSolid, 0.f, b.y * rz * kSolid}, {}, solid}};
    ctx.Polygon(ring, 4, 0, BlendMode::Alpha, highlight);
  }
}

}  // namespace engine
