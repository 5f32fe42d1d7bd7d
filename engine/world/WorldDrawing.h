#pragma once
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/world/Camera.h"
#include "engine/world/DrawList.h"

namespace engine {

// A corner of a world-space polygon to draw.
struct WorldVertex {
  Vector3 position;
  Vector2 uv;
  Color color;
};

// Turns world polygons into screen triangles of a draw list: clipped at the
// camera's near plane, dropped when wholly off screen or beyond the far plane.
class WorldDrawContext {
 public:
  WorldDrawContext(const Camera& camera, WorldDrawList& out);

  const Camera::Frame& frame() const { return frame_; }
  float ViewDepth(Vector3 world) const { return Vector3::Dot(world - frame_.position, frame_.forward); }
  static constexpr int kMaxCorners = 24;
  // A convex polygon of up to kMaxCorners corners.
  void Polygon(const WorldVertex* corners, int count, TextureId texture, BlendMode blend, float highlight);

  // True when everything within `radius` of `center` is certain to draw
  // nothing: wholly beyond the far plane or wholly outside one side of the
  // view. Renderers test their bounds with it before building corners.
  bool SphereOffScreen(Vector3 center, float radius) const;

  // Corners in camera space (x right, y up, z forward) as parallel arrays.
  static constexpr int kMaxShared = 64;
  struct ViewCorners {
    float x[kMaxShared], y[kMaxShared], z[kMaxShared];
  };
  // Turns the first `count` corners of `view` (at most kMaxShared), with
  // no texture coordinates, to the screen, straight into the list as
  // vertices that the polygons of EmitShared and EmitTriangles then share;
  // corner i takes the colour `colors[i / run]`. Returns the first one's
  // number; -1, with nothing added, when any is not finite or lies before
  // the near plane (such shapes go through Polygon, which clips them).
  // Clears `onScreen` when any lies off the screen or beyond the far plane:
  // then a polygon over them may be dropped.
  int ShareView(const ViewCorners& view, int count, const Color* colors, int run, bool& onScreen);
  // The polygon of shared vertices `first + order[0]`, `first + order[1]`,
  // ... (`count` of them, view depths `depths[order[i]]`, the z of the
  // corners given to ShareView), drawn exactly as
  // Polygon draws the same corners.
  void EmitShared(int first, const float* depths, const uint8_t* order, int count, TextureId texture,
                  BlendMode blend, float highlight);
  // Triangles over shared vertices, `count` indices counted from `first`,
  // drawn as they are: for shapes known to lie wholly on screen and before
  // the far plane.
  void EmitTriangles(int first, const uint8_t* indices, int count, TextureId texture, BlendMode blend,
                     float highlight);

  // Scratch space for sorting, kept between frames.
  std::vector<std::pair<float, uint32_t>>& sortScratch() { return sortScratch_; }

  // Bounds tests on (the default) or off; off draws every shape the long
  // way, which the tests compare against.
  static void SetBoundsCulling(bool on) { boundsCulling_ = on; }
  static bool boundsCulling() { return boundsCulling_; }

 private:
  template <class CornerAt>
  bool Shows(int n, CornerAt at) const;
  // Writes the screen vertices of `count` world corners to `out`; false
  // when any is not finite or lies before the near plane.
  bool Project(const WorldVertex* corners, int count, DrawVertex* out, bool& anyBeforeFar) const;
  void Append(const DrawVertex* vertices, int count, TextureId texture, BlendMode blend, float highlight);
  void AddFan(int first, const uint8_t* order, int n, TextureId texture, BlendMode blend, float highlight);
  void AddIndices(int firstIndex, int added, TextureId texture, BlendMode blend, float highlight);
  void ToScreen(Vector3 view, DrawVertex& d) const;
  // Polygon for four corners side by side; false, with nothing drawn, when
  // some corner lies before the near plane (Polygon then clips it).
  bool Quad(const WorldVertex* corners, TextureId texture, BlendMode blend, float highlight);

  Camera::Frame frame_;
  float near_, far_, width_, height_;
  float sx_, sy_;  // view units to pixels at depth 1
  // Unit normals of the view's four sides (x, z in view space for left and
  // right, y, z for bottom and top), pointing into the view.
  float sideX_[2], sideZx_[2], sideY_[2], sideZy_[2];
  WorldDrawList& out_;
  static inline std::vector<std::pair<float, uint32_t>> sortScratch_;
  static inline bool boundsCulling_ = true;
};

// Inline and without early ways out: every renderer asks it, and whether a
// unit is on screen is anyone's guess for the branch predictor.
inline bool WorldDrawContext::SphereOffScreen(Vector3 center, float radius) const {
  if (!boundsCulling_) return false;
  const Vector3 v = frame_.ToView(center);
  if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(radius))) return false;
  // Generous against rounding in the corners' own projection.
  const float r = std::fabs(radius) * 1.001f + 1e-3f * (1.f + std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z));
  bool off = v.z - r > far_;
  if (frame_.orthographic) {
    const float halfW = 0.5f * width_ / sx_, halfH = 0.5f * height_ / sy_;
    return off | (v.x + r < -halfW) | (v.x - r > halfW) | (v.y + r < -halfH) | (v.y - r > halfH);
  }
  for (int i = 0; i < 2; ++i)
    off = off | (sideX_[i] * v.x + sideZx_[i] * v.z < -r) | (sideY_[i] * v.y + sideZy_[i] * v.z < -r);
  return off;
}

// Draws the world as `camera` sees it into `out` (cleared first, its memory
// kept): ground quads, blob shadows, billboards from back to front,
// particles, lines, in that order; within the ground, shadow and line
// passes by sortingOrder, then creation; billboards and particle systems by
// sortingOrder, then distance (farther first), then creation; billboards of
// sortingOrder Renderer::kAboveParticlesOrder or more after the particles.
// Only enabled renderers on active objects draw. At time scale 0 a list
// built at time scale 0 is kept as it is when nothing it was drawn from
// has changed (see DrawInputs); `out.keptBuilds` counts those builds.
void BuildWorldDrawList(const Camera& camera, WorldDrawList& out);

}  // namespace engine
