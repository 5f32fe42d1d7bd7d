#pragma once
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

struct Aabb {
  Vector3 min, max;
  bool Overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

// A collider's shape in world space. Spheres and capsules are a vertical core
// segment (zero long for a sphere) swollen by a radius; a box is oriented.
struct WorldShape {
  enum class Kind : uint8_t { Sphere, Capsule, Box };
  Kind kind = Kind::Sphere;
  Vector3 center;
  float radius = 0.f;       // sphere, capsule
  float halfSegment = 0.f;  // capsule: half the length of its vertical core segment
  Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};  // box: its world axes
  Vector3 halfExtents;      // box

  bool round() const { return kind != Kind::Box; }
  Aabb Bounds() const;
};

// Where a swept sphere first touches a shape.
struct ShapeHit {
  float distance = 0.f;
  Vector3 point;   // on the shape's surface; the cast origin when the sphere starts inside
  Vector3 normal;  // away from the shape; minus the direction when the sphere starts inside
};

// Exact tests on world shapes. Touching counts as overlapping.
namespace shape_math {

bool OverlapSphere(Vector3 center, float radius, const WorldShape& s);
bool Overlap(const WorldShape& a, const WorldShape& b);
// Sweeps a sphere of radius `radius` (0 for a ray) from `origin` along the unit
// vector `dir` for at most `maxDistance`. A sphere that already overlaps the
// shape hits at distance 0.
bool SphereCast(Vector3 origin, Vector3 dir, float radius, float maxDistance, const WorldShape& s, ShapeHit& hit);

// Squared distance between the segment p0-p1 and the box [-h, h] (box space).
float SegmentBoxDistanceSq(Vector3 p0, Vector3 p1, Vector3 h);

}  // namespace shape_math
}  // namespace engine
