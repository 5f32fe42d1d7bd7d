#include "engine/world/GroundRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/world/DrawInputs.h"
#include "engine/world/WorldDrawing.h"

namespace engine {

void GroundRenderer::AddOwnDrawInputs(DrawInputs& in) const {
  const Transform* t = transform();
  in.Add(t->localToWorldMatrix());
  in.Add(t->lossyScale());
  in.Add(std::string_view(sprite.atlas));
  in.Add(std::string_view(sprite.name));
  in.Add(color);
  in.Add(size);
}

void GroundRenderer::Draw(WorldDrawContext& ctx) {
  if (!(size.x > 0.f && size.y > 0.f)) return;
  const Matrix4x4& m = transform()->localToWorldMatrix();
  // Every corner lies within |x axis| * size.x / 2 + |z axis| * size.y / 2 of the centre.
  const Vector3 axisX{m.m[0][0], m.m[0][1], m.m[0][2]}, axisZ{m.m[2][0], m.m[2][1], m.m[2][2]};
  const float reach = 0.5f * (axisX.magnitude() * size.x + axisZ.magnitude() * size.y);
  if (ctx.SphereOffScreen({m.m[3][0], m.m[3][1], m.m[3][2]}, reach)) return;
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
  // Each piece reaches a hair over its neighbours, and the ground over its
  // own edge (its texture held at the edge): triangles that only meet at an
  // edge leave the pixels whose centres lie on that edge uncovered, a dark
  // seam between ground tiles wherever the view lines up with it.
  constexpr float kOverlap = 0.0025f;  // local units
  auto corner = [&](float fx, float fz) {
    Vector3 local{(fx - 0.5f) * size.x, 0.f, (fz - 0.5f) * size.y};
    fx = std::clamp(fx, 0.f, 1.f);
    fz = std::clamp(fz, 0.f, 1.f);
    // Far edge (+z) at the top of the texture.
    return WorldVertex{m.MultiplyPoint3x4(local), {uv.x + fx * uv.width, uv.yMax() - fz * uv.height}, c};
  };
  const float step = 1.f / float(pieces), overX = kOverlap / size.x, overZ = kOverlap / size.y;
  for (int j = 0; j < pieces; ++j)
    for (int i = 0; i < pieces; ++i) {
      const float x0 = float(i) * step - overX, x1 = float(i + 1) * step + overX;
      const float z0 = float(j) * step - overZ, z1 = float(j + 1) * step + overZ;
      WorldVertex q[4] = {corner(x0, z0), corner(x1, z0), corner(x1, z1), corner(x0, z1)};
      ctx.Polygon(q, 4, frame ? frame->texture : 0, BlendMode::Alpha, highlight);
    }
}

}  // namespace engine
