#include "engine/world/GroundRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/world/WorldDrawing.h"

namespace engine {

void GroundRenderer::Draw(WorldDrawContext& ctx) {
  if (!(size.x > 0.f && size.y > 0.f)) return;
  const Matrix4x4& m = transform()->localToWorldMatrix();
  const SpriteFrame* frame = Resolve(sprite, cache_);
  Color c = Tint(color);
  float highlight = Highlight();
  // Screen triangles map textures without perspective; pieces of at most 8
  // world units keep the error small.
  int pieces = 1;
  if (frame) {
    Vector3 s = transform()->lossyScale();
    float side = std::max(size.x * std::fabs(s.x), size.y * std::fabs(s.z));
    pieces = std::clamp(static_cast<int>(std::ceil(side / 8.f)), 1, 16);
  }
  Rect uv = frame ? frame->uv : Rect{0, 0, 1, 1};
  auto corner = [&](int i, int j) {
    float fx = float(i) / float(pieces), fz = float(j) / float(pieces);
    Vector3 local{(fx - 0.5f) * size.x, 0.f, (fz - 0.5f) * size.y};
    // Far edge (+z) at the top of the texture.
    return WorldVertex{m.MultiplyPoint3x4(local), {uv.x + fx * uv.width, uv.yMax() - fz * uv.height}, c};
  };
  for (int j = 0; j < pieces; ++j)
    for (int i = 0; i < pieces; ++i) {
      WorldVertex q[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
      ctx.Polygon(q, 4, frame ? frame->texture : 0, BlendMode::Alpha, highlight);
    }
}

}  // namespace engine
