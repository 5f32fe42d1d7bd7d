#pragma once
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
  // Scratch space for sorting, kept between frames.
  std::vector<std::pair<float, uint32_t>>& sortScratch() { return sortScratch_; }

 private:
  Camera::Frame frame_;
  float near_, far_, width_, height_;
  WorldDrawList& out_;
  static inline std::vector<std::pair<float, uint32_t>> sortScratch_;
};

// Draws the world as `camera` sees it into `out` (cleared first, its memory
// kept): ground quads, blob shadows, billboards from back to front,
// particles, lines, in that order; within the ground, shadow and line
// passes by sortingOrder, then creation; billboards and particle systems by
// sortingOrder, then distance (farther first), then creation. Only enabled
// renderers on active objects draw.
void BuildWorldDrawList(const Camera& camera, WorldDrawList& out);

}  // namespace engine
