#include "engine/world/WorldDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/GameObject.h"
#include "engine/core/Prefetch.h"
#include "engine/gfx/ScreenPolygon.h"
#include "engine/time/Time.h"
#include "engine/world/DrawInputs.h"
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
  uint32_t lastRank;  // the renderer's drawRank when gathered
};

// The passes, plus one more: billboards drawn above the particles.
constexpr int kAboveParticles = 5;
constexpr int kPassLists = 6;
// The lists in the order they are drawn.
constexpr int kDrawOrder[kPassLists] = {int(Renderer::Pass::Ground), int(Renderer::Pass::Shadow),
                                        int(Renderer::Pass::Billboard), int(Renderer::Pass::Particles),
                                        kAboveParticles, int(Renderer::Pass::Lines)};

std::vector<Item>& PassItems(int pass) {
  static std::vector<Item> items[kPassLists];
  return items[pass];
}

// Sorts a pass whose order changes little from frame to frame: each item
// starts where its renderer stood last frame (its lastRank) and insertion
// moves the few that changed places; a pass that changed much is sorted
// outright. The caller stores each renderer's new rank as it draws it.
template <class Less>
void SortFromLastFrame(std::vector<Item>& items, Less less) {
  static std::vector<Item> placed, rest;
  const size_t n = items.size();
  placed.assign(n, Item{});
  rest.clear();
  for (const Item& it : items) {
    const uint32_t rank = it.lastRank;
    if (rank < n && !placed[rank].renderer) placed[rank] = it;
    else rest.push_back(it);
  }
  size_t k = 0;
  for (const Item& it : placed)
    if (it.renderer) items[k++] = it;
  for (const Item& it : rest) items[k++] = it;
  const size_t budget = 8 * n + 64;
  size_t moves = 0;
  for (size_t i = 1; i < n; ++i) {
    const Item x = items[i];
    size_t j = i;
    for (; j > 0 && less(x, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = x;
    moves += i - j;
    if (moves > budget) {
      std::sort(items.begin(), items.end(), less);
      break;
    }
  }
}

}  // namespace

// Corners as they come, for polygons of up to kMaxCorners and one more
// from the near plane's cut.
constexpr uint8_t kInOrder[kMaxCorners + 1] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

WorldDrawContext::WorldDrawContext(const Camera& camera, WorldDrawList& out) : out_(out) {
  frame_ = camera.frame();
  near_ = std::max(camera.nearClipPlane, 1e-4f);
  far_ = std::max(camera.farClipPlane, near_ * 1.001f);
  width_ = float(camera.pixelWidth());
  height_ = float(camera.pixelHeight());
  const float half = frame_.HalfHeight(1.f);
  sx_ = 0.5f * width_ / (half * frame_.aspect);
  sy_ = 0.5f * height_ / half;
  // A point is on screen horizontally when x * sx + z * w / 2 >= 0 and
  // -x * sx + z * w / 2 >= 0 (perspective), likewise vertically.
  auto unit = [](float a, float b, float& ua, float& ub) {
    const float l = std::sqrt(a * a + b * b);
    ua = l > 0.f ? a / l : 0.f;
    ub = l > 0.f ? b / l : 0.f;
  };
  unit(sx_, 0.5f * width_, sideX_[0], sideZx_[0]);
  unit(-sx_, 0.5f * width_, sideX_[1], sideZx_[1]);
  unit(sy_, 0.5f * height_, sideY_[0], sideZy_[0]);
  unit(-sy_, 0.5f * height_, sideY_[1], sideZy_[1]);
}

void WorldDrawContext::ToScreen(Vector3 v, DrawVertex& d) const {
  const float iz = frame_.orthographic ? 1.f : 1.f / v.z;
  d.x = 0.5f * width_ + v.x * iz * sx_;
  d.y = 0.5f * height_ - v.y * iz * sy_;
}

bool WorldDrawContext::Project(const WorldVertex* corners, int count, DrawVertex* out, bool& anyBeforeFar) const {
  anyBeforeFar = false;
  if (count <= 0) return true;
  // Corners mostly share their colour with the one before.
  Color last = corners[0].color;
  VertexColor rgba(last);
  for (int i = 0; i < count; ++i) {
    const Vector3 v = frame_.ToView(corners[i].position);
    if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) || !(v.z >= near_)) return false;
    DrawVertex& d = out[i];
    ToScreen(v, d);
    const Color& c = corners[i].color;
    if (!(c.r == last.r && c.g == last.g && c.b == last.b && c.a == last.a)) {
      last = c;
      rgba = VertexColor(c);
    }
    rgba.ApplyTo(d);
    d.u = corners[i].uv.x;
    d.v = corners[i].uv.y;
    anyBeforeFar |= v.z <= far_;
  }
  return true;
}

int WorldDrawContext::ShareView(const ViewCorners& view, int count, const Color* colors, int run, bool& onScreen) {
  if (count < 0 || count > kMaxShared || run <= 0) return -1;
  // One pass over the arrays: each corner's screen point, written straight
  // into the list, and whether all are valid and on screen; the list is
  // cut back when some corner is not valid. The arithmetic is ToScreen's,
  // in the same order, so the floats are the same.
  const size_t first = out_.vertices.size();
  out_.vertices.resize(first + static_cast<size_t>(count));
  DrawVertex* out = out_.vertices.data() + first;
  constexpr float kLargest = std::numeric_limits<float>::max();
  const float midX = 0.5f * width_, midY = 0.5f * height_;
  const bool orthographic = frame_.orthographic;
  bool valid = true, inside = true;
  for (int from = 0, k = 0; from < count; from += run, ++k) {
    const VertexColor rgba(colors[k]);
    uint32_t packed;
    static_assert(sizeof packed == sizeof rgba);
    std::memcpy(&packed, &rgba, sizeof packed);
    const int to = std::min(count, from + run);
    int i = from;
#if defined(__SSE2__)
    // Four vertices (80 bytes) as five 16-byte stores: x y c 0 | 0 x y c |
    // 0 0 x y | c 0 0 x | y c 0 0, with c the colour's bytes and the zeros
    // the texture coordinates.
    static_assert(sizeof(DrawVertex) == 20 && offsetof(DrawVertex, r) == 8 && offsetof(DrawVertex, u) == 12);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
    const __m128 c000 = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(packed)));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), largest = _mm_set1_ps(kLargest);
    const __m128 mx = _mm_set1_ps(midX), my = _mm_set1_ps(midY), sx = _mm_set1_ps(sx_), sy = _mm_set1_ps(sy_);
    const __m128 w = _mm_set1_ps(width_), h = _mm_set1_ps(height_), nearZ = _mm_set1_ps(near_), farZ = _mm_set1_ps(far_);
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1)), in = ok;
    for (; i + 4 <= to; i += 4) {
      const __m128 vx = _mm_loadu_ps(view.x + i), vy = _mm_loadu_ps(view.y + i), vz = _mm_loadu_ps(view.z + i);
      const __m128 iz = orthographic ? one : _mm_div_ps(one, vz);
      const __m128 x = _mm_add_ps(mx, _mm_mul_ps(_mm_mul_ps(vx, iz), sx));
      const __m128 y = _mm_sub_ps(my, _mm_mul_ps(_mm_mul_ps(vy, iz), sy));
      ok = _mm_and_ps(ok, _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_and_ps(vx, magnitude), largest),
                                                _mm_cmple_ps(_mm_and_ps(vy, magnitude), largest)),
                                     _mm_and_ps(_mm_cmple_ps(_mm_and_ps(vz, magnitude), largest), _mm_cmpge_ps(vz, nearZ))));
      in = _mm_and_ps(in, _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmple_ps(x, w)),
                                     _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(y, zero), _mm_cmple_ps(y, h)), _mm_cmple_ps(vz, farZ))));
      const __m128 lo = _mm_unpacklo_ps(x, y);     // x0 y0 x1 y1
      const __m128 hi = _mm_unpackhi_ps(x, y);     // x2 y2 x3 y3
      const __m128 r = _mm_unpackhi_ps(zero, hi);  // 0 x3 0 y3
      float* d = reinterpret_cast<float*>(out + i);
      _mm_storeu_ps(d, _mm_movelh_ps(lo, c000));
      _mm_storeu_ps(d + 4, _mm_shuffle_ps(_mm_shuffle_ps(c000, lo, _MM_SHUFFLE(3, 2, 1, 1)),
                                          _mm_shuffle_ps(lo, c000, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(d + 8, _mm_movelh_ps(zero, hi));
      _mm_storeu_ps(d + 12, _mm_shuffle_ps(c000, r, _MM_SHUFFLE(1, 0, 1, 0)));
      _mm_storeu_ps(d + 16, _mm_shuffle_ps(_mm_shuffle_ps(hi, c000, _MM_SHUFFLE(0, 0, 3, 3)), zero,
                                           _MM_SHUFFLE(0, 0, 2, 0)));
    }
    valid &= _mm_movemask_ps(ok) == 0xf;
    inside &= _mm_movemask_ps(in) == 0xf;
#endif
    for (; i < to; ++i) {
      const float vx = view.x[i], vy = view.y[i], vz = view.z[i];
      const float iz = orthographic ? 1.f : 1.f / vz;
      DrawVertex& d = out[i];
      d.x = midX + vx * iz * sx_;
      d.y = midY - vy * iz * sy_;
      std::memcpy(&d.r, &packed, sizeof packed);
      d.u = 0.f;
      d.v = 0.f;
      valid &= std::fabs(vx) <= kLargest && std::fabs(vy) <= kLargest && std::fabs(vz) <= kLargest && vz >= near_;
      inside &= d.x >= 0.f && d.x <= width_ && d.y >= 0.f && d.y <= height_ && vz <= far_;
    }
  }
  if (!valid) {
    out_.vertices.resize(first);
    return -1;
  }
  onScreen = onScreen && inside;
  return static_cast<int>(first);
}

// Every polygon of the list passes here, whichever way its corners came:
// it draws when some corner lies before the far plane (when their depths
// are known) and the box round its corners reaches the screen.
template <class CornerAt>
bool WorldDrawContext::Shows(int n, CornerAt at) const {
  float minX = at(0).x, maxX = at(0).x, minY = at(0).y, maxY = at(0).y;
  for (int i = 1; i < n; ++i) {
    const DrawVertex& v = at(i);
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y);
    maxY = std::max(maxY, v.y);
  }
  return !(maxX < 0.f || minX > width_ || maxY < 0.f || minY > height_);
}

void WorldDrawContext::Append(const DrawVertex* v, int n, TextureId texture, BlendMode blend, float highlight) {
  if (!Shows(n, [v](int i) -> const DrawVertex& { return v[i]; })) return;
  const int b = static_cast<int>(out_.vertices.size());
  out_.vertices.insert(out_.vertices.end(), v, v + n);
  AddFan(b, kInOrder, n, texture, blend, highlight);
}

// The fan of triangles over the list's vertices `first + order[i]`, drawn
// by the command that draws alike.
void WorldDrawContext::AddFan(int first, const uint8_t* order, int n, TextureId texture, BlendMode blend,
                              float highlight) {
  const int firstIndex = static_cast<int>(out_.indices.size());
  const int added = 3 * (n - 2);
  out_.indices.resize(out_.indices.size() + static_cast<size_t>(added));
  int* idx = out_.indices.data() + firstIndex;
  FanTriangles(n, [&](int a, int b, int c) {
    *idx++ = first + order[a];
    *idx++ = first + order[b];
    *idx++ = first + order[c];
  });
  AddIndices(firstIndex, added, texture, blend, highlight);
}

// The command that draws the `added` indices just put at `firstIndex`: the
// last one grows when it draws alike.
void WorldDrawContext::AddIndices(int firstIndex, int added, TextureId texture, BlendMode blend, float highlight) {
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

void WorldDrawContext::EmitShared(int first, const float* depths, const uint8_t* order, int n, TextureId texture,
                                  BlendMode blend, float highlight) {
  if (n < 3 || n > kMaxCorners) return;
  bool anyBeforeFar = false;
  for (int i = 0; i < n; ++i) anyBeforeFar |= depths[order[i]] <= far_;
  if (!anyBeforeFar) return;
  const DrawVertex* v = out_.vertices.data() + first;
  if (!Shows(n, [v, order](int i) -> const DrawVertex& { return v[order[i]]; })) return;
  AddFan(first, order, n, texture, blend, highlight);
}

void WorldDrawContext::EmitTriangles(int first, const uint8_t* indices, int count, TextureId texture,
                                     BlendMode blend, float highlight) {
  if (count <= 0) return;
  const int firstIndex = static_cast<int>(out_.indices.size());
  out_.indices.resize(out_.indices.size() + static_cast<size_t>(count));
  int* idx = out_.indices.data() + firstIndex;
  for (int i = 0; i < count; ++i) idx[i] = first + indices[i];
  AddIndices(firstIndex, count, texture, blend, highlight);
}

bool WorldDrawContext::Quad(const WorldVertex* c, TextureId texture, BlendMode blend, float highlight) {
#if defined(__SSE2__)
  // The four corners in the four lanes, through the same operations in the
  // same order as Camera::Frame::ToView and ToScreen, so the same floats.
  const Vector3 o = frame_.position;
  const __m128 dx = _mm_sub_ps(_mm_setr_ps(c[0].position.x, c[1].position.x, c[2].position.x, c[3].position.x),
                               _mm_set1_ps(o.x));
  const __m128 dy = _mm_sub_ps(_mm_setr_ps(c[0].position.y, c[1].position.y, c[2].position.y, c[3].position.y),
                               _mm_set1_ps(o.y));
  const __m128 dz = _mm_sub_ps(_mm_setr_ps(c[0].position.z, c[1].position.z, c[2].position.z, c[3].position.z),
                               _mm_set1_ps(o.z));
  auto dot = [&](Vector3 a) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, _mm_set1_ps(a.x)), _mm_mul_ps(dy, _mm_set1_ps(a.y))),
                      _mm_mul_ps(dz, _mm_set1_ps(a.z)));
  };
  const __m128 x = dot(frame_.right), y = dot(frame_.up), z = dot(frame_.forward);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  auto finite = [&](__m128 v) { return _mm_cmple_ps(_mm_and_ps(v, magnitude), largest); };
  // Nothing draws from a corner that is not finite.
  if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(finite(x), finite(y)), finite(z))) != 0xf) return true;
  if (_mm_movemask_ps(_mm_cmpge_ps(z, _mm_set1_ps(near_))) != 0xf) return false;
  if (_mm_movemask_ps(_mm_cmple_ps(z, _mm_set1_ps(far_))) == 0) return true;
  const __m128 iz = frame_.orthographic ? _mm_set1_ps(1.f) : _mm_div_ps(_mm_set1_ps(1.f), z);
  const __m128 px = _mm_add_ps(_mm_set1_ps(0.5f * width_), _mm_mul_ps(_mm_mul_ps(x, iz), _mm_set1_ps(sx_)));
  const __m128 py = _mm_sub_ps(_mm_set1_ps(0.5f * height_), _mm_mul_ps(_mm_mul_ps(y, iz), _mm_set1_ps(sy_)));
  // Shows: the box round the corners reaches the screen when some corner
  // lies right of its left edge, some left of its right edge, and so on.
  const __m128 zero = _mm_setzero_ps();
  if (!_mm_movemask_ps(_mm_cmpge_ps(px, zero)) || !_mm_movemask_ps(_mm_cmple_ps(px, _mm_set1_ps(width_))) ||
      !_mm_movemask_ps(_mm_cmpge_ps(py, zero)) || !_mm_movemask_ps(_mm_cmple_ps(py, _mm_set1_ps(height_))))
    return true;
  float sx[4], sy[4];
  _mm_storeu_ps(sx, px);
  _mm_storeu_ps(sy, py);
  const size_t first = out_.vertices.size();
  out_.vertices.resize(first + 4);
  DrawVertex* out = out_.vertices.data() + first;
  Color last = c[0].color;
  VertexColor rgba(last);
  for (int i = 0; i < 4; ++i) {
    const Color& k = c[i].color;
    if (!(k.r == last.r && k.g == last.g && k.b == last.b && k.a == last.a)) {
      last = k;
      rgba = VertexColor(k);
    }
    DrawVertex& d = out[i];
    d.x = sx[i];
    d.y = sy[i];
    rgba.ApplyTo(d);
    d.u = c[i].uv.x;
    d.v = c[i].uv.y;
  }
  AddFan(static_cast<int>(first), kInOrder, 4, texture, blend, highlight);
  return true;
#else
  (void)c, (void)texture, (void)blend, (void)highlight;
  return false;
#endif
}

void WorldDrawContext::Polygon(const WorldVertex* corners, int count, TextureId texture, BlendMode blend,
                               float highlight) {
  if (count < 3 || count > kMaxCorners) return;
  if (count == 4 && Quad(corners, texture, blend, highlight)) return;
  // Straight into the list; taken back when it draws nothing.
  const size_t first = out_.vertices.size();
  out_.vertices.resize(first + static_cast<size_t>(count));
  DrawVertex* projected = out_.vertices.data() + first;
  bool anyBeforeFar = false;
  if (Project(corners, count, projected, anyBeforeFar)) {
    if (anyBeforeFar && Shows(count, [projected](int i) -> const DrawVertex& { return projected[i]; }))
      AddFan(static_cast<int>(first), kInOrder, count, texture, blend, highlight);
    else out_.vertices.resize(first);
    return;
  }
  out_.vertices.resize(first);
  ViewVertex in[kMaxCorners];
  bool allBeforeNear = true;
  anyBeforeFar = false;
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
    const float nearPlane = near_;
    n = ClipPolygon(
        in, count, clipped, kMaxCorners + 1, [nearPlane](const ViewVertex& c) { return c.v.z >= nearPlane; },
        [nearPlane](const ViewVertex& a, const ViewVertex& b) { return Mix(a, b, (nearPlane - a.v.z) / (b.v.z - a.v.z)); });
    if (n < 3) return;
    poly = clipped;
  }
  DrawVertex v[kMaxCorners + 1];
  for (int i = 0; i < n; ++i) {
    const ViewVertex& c = poly[i];
    ToScreen(c.v, v[i]);
    VertexColor(c.color).ApplyTo(v[i]);
    v[i].u = c.uv.x;
    v[i].v = c.uv.y;
  }
  Append(v, n, texture, blend, highlight);
}

namespace {

// The first four lines of `r`: what the gathering and a sprite's or
// shadow's Draw read of it (its fields, its looked-up sprite).
void PrefetchDrawn(const Renderer* r) { PrefetchLines(r, 4 * 64); }
// A renderer's place is fetched in two steps, each reading what the one
// before fetched: the line of its transform with the flags and the parent,
// then the lines its pose is read from: for a child (mostly at rest on its
// parent) the parent's flags, scale and matrix, for a root its own.
void PrefetchFlags(const Transform* t) { PrefetchLines(reinterpret_cast<const char*>(t) + 64, 64); }
void PrefetchPose(const Transform* t) {
  const Transform* from = t->parent() ? t->parent() : t;
  PrefetchLines(reinterpret_cast<const char*>(from) + 64, 3 * 64);
}

bool Drawn(const Renderer* r) { return r && r->isActiveAndEnabled() && !r->drawnByInterface; }
bool Sorted(Renderer::Pass pass) { return pass == Renderer::Pass::Billboard || pass == Renderer::Pass::Particles; }

// Everything a build of `out` through `camera` reads: the view, the sprite
// atlases, then each renderer it draws in the registry's order; and the
// list's own size, so that a list changed by hand is not taken as kept.
// Comparing stops at the first renderer that differs.
void AddListInputs(const Camera& camera, const WorldRegistry* reg, const WorldDrawList& out, DrawInputs& in) {
  const Camera::Frame& f = camera.frame();
  in.Add(f.position);
  in.Add(f.right);
  in.Add(f.up);
  in.Add(f.forward);
  in.Add(f.tanHalfFov);
  in.Add(f.aspect);
  in.Add(f.orthographic);
  in.Add(f.orthographicSize);
  in.Add(camera.nearClipPlane);
  in.Add(camera.farClipPlane);
  in.Add(camera.pixelWidth());
  in.Add(camera.pixelHeight());
  in.Add(camera.backgroundColor);
  in.Add(WorldDrawContext::boundsCulling());
  in.Add(SpriteAtlases::generation());
  in.Add(out.width);
  in.Add(out.height);
  in.Add(out.background);
  in.Add(out.vertices.size());
  in.Add(out.indices.size());
  in.Add(out.commands.size());
  in.Add(reg != nullptr);
  if (!reg || !in.same()) return;
  for (size_t i = 0; i < reg->renderers.size(); ++i) {
    const Renderer* r = reg->renderers[i];
    if (!Drawn(r)) continue;
    r->AddDrawInputs(in);
    if (Sorted(r->pass())) in.Add(r->sortPoint());
    if (!in.same()) return;
  }
}

void Build(const Camera& camera, WorldDrawList& out) {
  out.Clear();
  out.width = camera.pixelWidth();
  out.height = camera.pixelHeight();
  out.background = camera.backgroundColor;
  WorldRegistry* reg = WorldRegistry::Get(false);
  if (!reg) return;
  WorldDrawContext ctx(camera, out);
  for (int p = 0; p < kPassLists; ++p) PassItems(p).clear();
  reg->renderers.BeginWalk();
  // Fetched ahead as in the drawing loop below: the two lines of each
  // renderer the gathering reads, then its place.
  const size_t count = reg->renderers.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + 12 < count)
      if (const Renderer* ahead = reg->renderers[i + 12]) PrefetchLines(ahead, 2 * 64);
    if (i + 8 < count)
      if (const Renderer* ahead = reg->renderers[i + 8]) PrefetchFlags(ahead->transform());
    if (i + 4 < count)
      if (const Renderer* ahead = reg->renderers[i + 4]) PrefetchPose(ahead->transform());
    Renderer* r = reg->renderers[i];
    if (!Drawn(r)) continue;
    auto pass = r->pass();
    float depth = 0.f;
    if (Sorted(pass)) {
      depth = ctx.ViewDepth(r->sortPoint());
      // A lost position (it draws nothing) must not break the order of the rest.
      if (std::isnan(depth)) depth = std::numeric_limits<float>::infinity();
    }
    int list = static_cast<int>(pass);
    if (pass == Renderer::Pass::Billboard && r->sortingOrder >= Renderer::kAboveParticlesOrder) list = kAboveParticles;
    PassItems(list).push_back(Item{r->sortingOrder, depth, r->creationOrder(), r, r->drawRank});
  }
  auto byOrder = [](const Item& a, const Item& b) {
    return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : a.order < b.order;
  };
  auto backToFront = [](const Item& a, const Item& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.order < b.order;
  };
  for (int p : kDrawOrder) {
    auto& items = PassItems(p);
    bool sorted = p == int(Renderer::Pass::Billboard) || p == int(Renderer::Pass::Particles) || p == kAboveParticles;
    // Unsorted passes are mostly in order already: gathered in the order
    // their renderers were enabled.
    if (sorted) SortFromLastFrame(items, backToFront);
    else if (!std::is_sorted(items.begin(), items.end(), byOrder)) std::sort(items.begin(), items.end(), byOrder);
    // Renderers in drawing order lie scattered in memory: each one (the
    // lines its Draw reads) and its place are fetched a few draws ahead.
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + 12 < n) PrefetchDrawn(items[i + 12].renderer);
      if (i + 8 < n) PrefetchFlags(items[i + 8].renderer->transform());
      if (i + 4 < n) PrefetchPose(items[i + 4].renderer->transform());
      Renderer* r = items[i].renderer;
      if (sorted) r->drawRank = static_cast<uint32_t>(i);
      r->Draw(ctx);
    }
  }
  reg->renderers.EndWalk();
}

}  // namespace

void BuildWorldDrawList(const Camera& camera, WorldDrawList& out) {
  // At time scale 0 (a panel over a paused run) the world mostly stands
  // still: the list is kept while every value it was drawn from is as it
  // was, and built and recorded again as soon as one is not.
  const bool paused = Time::timeScale() == 0.f;
  const WorldRegistry* reg = WorldRegistry::Get(false);
  if (paused && out.inputs.recorded()) {
    out.inputs.BeginCompare();
    AddListInputs(camera, reg, out, out.inputs);
    if (out.inputs.EndCompare()) {
      ++out.keptBuilds;
      return;
    }
  }
  Build(camera, out);
  if (!paused) {
    out.inputs.Clear();
    return;
  }
  out.inputs.BeginRecord();
  AddListInputs(camera, WorldRegistry::Get(false), out, out.inputs);
  out.inputs.EndRecord();
}

}  // namespace engine
