#include "engine/world/WorldDrawing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/world/Renderer.h"
#include "engine/world/WorldRegistry.h"

namespace engine {
namespace {

struct ViewVertex {
  Vector3 v;  // camera space
  Vector2 uv;
  Color color;
};
constexpr int kMaxCorners = WorldDrawContext::kMaxCorners;

ViewVertex Mix(const ViewVertex& a, const ViewVertex& b, float t) {
  return {Vector3::LerpUnclamped(a.v, b.v, t), a.uv + (b.uv - a.uv) * t, Color::LerpUnclamped(a.color, b.color, t)};
}

// One renderer in a pass, with what sorts it.
struct Item {
  int sortingOrder;
  float depth;
  uint64_t order;
  Renderer* renderer;
};

std::vector<Item>& PassItems(int pass) {
  static std::vector<Item> items[5];
  return items[pass];
}

}  // namespace

WorldDrawContext::WorldDrawContext(const Camera& camera, WorldDrawList& out) : out_(out) {
  frame_ = camera.frame();
  near_ = std::max(camera.nearClipPlane, 1e-4f);
  far_ = std::max(camera.farClipPlane, near_ * 1.001f);
  width_ = float(camera.pixelWidth());
  height_ = float(camera.pixelHeight());
}

void WorldDrawContext::Polygon(const WorldVertex* corners, int count, TextureId texture, BlendMode blend,
                               float highlight) {
  if (count < 3 || count > kMaxCorners) return;
  ViewVertex in[kMaxCorners];
  bool anyBeforeFar = false, allBeforeNear = true;
  for (int i = 0; i < count; ++i) {
    in[i].v = frame_.ToView(corners[i].position);
    in[i].uv = corners[i].uv;
    in[i].color = corners[i].color;
    if (!(std::isfinite(in[i].v.x) && std::isfinite(in[i].v.y) && std::isfinite(in[i].v.z))) return;
    anyBeforeFar |= in[i].v.z <= far_;
    allBeforeNear &= in[i].v.z >= near_;
  }
  if (!anyBeforeFar) return;
  const ViewVertex* poly = in;
  int n = count;
  ViewVertex clipped[kMaxCorners + 1];
  if (!allBeforeNear) {
    // Keep the part in front of the near plane.
    n = 0;
    for (int i = 0; i < count; ++i) {
      const ViewVertex& a = in[i];
      const ViewVertex& b = in[(i + 1) % count];
      bool aIn = a.v.z >= near_, bIn = b.v.z >= near_;
      if (aIn) clipped[n++] = a;
      if (aIn != bIn) clipped[n++] = Mix(a, b, (near_ - a.v.z) / (b.v.z - a.v.z));
    }
    if (n < 3) return;
    poly = clipped;
  }
  const float half = frame_.HalfHeight(1.f);
  const float sx = 0.5f * width_ / (half * frame_.aspect);
  const float sy = 0.5f * height_ / half;
  const size_t base = out_.vertices.size();
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
  for (int i = 0; i < n; ++i) {
    const ViewVertex& c = poly[i];
    float iz = frame_.orthographic ? 1.f : 1.f / c.v.z;
    DrawVertex d;
    d.x = 0.5f * width_ + c.v.x * iz * sx;
    d.y = 0.5f * height_ - c.v.y * iz * sy;
    d.r = c.color.R8();
    d.g = c.color.G8();
    d.b = c.color.B8();
    d.a = c.color.A8();
    d.u = c.uv.x;
    d.v = c.uv.y;
    minX = std::min(minX, d.x);
    maxX = std::max(maxX, d.x);
    minY = std::min(minY, d.y);
    maxY = std::max(maxY, d.y);
    out_.vertices.push_back(d);
  }
  if (maxX < 0.f || minX > width_ || maxY < 0.f || minY > height_) {
    out_.vertices.resize(base);  // wholly off screen
    return;
  }
  const int b = static_cast<int>(base);
  const int firstIndex = static_cast<int>(out_.indices.size());
  for (int i = 1; i + 1 < n; ++i) {
    out_.indices.push_back(b);
    out_.indices.push_back(b + i);
    out_.indices.push_back(b + i + 1);
  }
  const int added = 3 * (n - 2);
  if (!out_.commands.empty()) {
    DrawCommand& last = out_.commands.back();
    if (last.texture == texture && last.blend == blend && last.highlight == highlight &&
        last.firstIndex + last.indexCount == firstIndex) {
      last.indexCount += added;
      return;
    }
  }
  out_.commands.push_back(DrawCommand{texture, blend, highlight, firstIndex, added});
}

void BuildWorldDrawList(const Camera& camera, WorldDrawList& out) {
  out.Clear();
  out.width = camera.pixelWidth();
  out.height = camera.pixelHeight();
  out.background = camera.backgroundColor;
  WorldRegistry* reg = WorldRegistry::Get(false);
  if (!reg) return;
  WorldDrawContext ctx(camera, out);
  for (int p = 0; p < 5; ++p) PassItems(p).clear();
  reg->renderers.BeginWalk();
  for (size_t i = 0; i < reg->renderers.size(); ++i) {
    Renderer* r = reg->renderers[i];
    if (!r || !r->isActiveAndEnabled()) continue;
    auto pass = r->pass();
    float depth = 0.f;
    if (pass == Renderer::Pass::Billboard || pass == Renderer::Pass::Particles) depth = ctx.ViewDepth(r->sortPoint());
    PassItems(static_cast<int>(pass)).push_back(Item{r->sortingOrder, depth, r->creationOrder(), r});
  }
  auto byOrder = [](const Item& a, const Item& b) {
    return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.order < b.order;
  };
  auto backToFront = [](const Item& a, const Item& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.order < b.order;
  };
  for (int p = 0; p < 5; ++p) {
    auto& items = PassItems(p);
    bool sorted = p == int(Renderer::Pass::Billboard) || p == int(Renderer::Pass::Particles);
    if (sorted) std::sort(items.begin(), items.end(), backToFront);
    else std::sort(items.begin(), items.end(), byOrder);
    for (const Item& it : items) it.renderer->Draw(ctx);
  }
  reg->renderers.EndWalk();
}

}  // namespace engine
