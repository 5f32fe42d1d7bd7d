#pragma once
#include "engine/core/Math.h"

namespace engine {

class Collider;
class Transform;

// One result of a ray or sphere cast. The collider pointer stays valid for
// the rest of the frame (destroyed components are freed at its end).
struct RaycastHit {
  Vector3 point;     // on the collider's surface; the cast origin when the cast starts inside it
  Vector3 normal;    // away from the surface; minus the cast direction when starting inside
  float distance = 0.f;
  Collider* collider = nullptr;
  Transform* transform() const;
};

}  // namespace engine
