#pragma once
#include "engine/core/Math.h"

namespace engine {

// A half-line: an origin and a unit direction.
struct Ray {
  Vector3 origin;
  Vector3 direction{0.f, 0.f, 1.f};
  Ray() = default;
  Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
