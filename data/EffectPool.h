#pragma once
#include <string>
#include <string_view>

namespace engine {
class Transform;
}

// Timed effects made at the scene's top level (a hit spark, a burst where a
// unit fell) come back here when their time is up instead of being
// destroyed, and the next effect of the same template takes one: the crowd
// makes them by the dozen every second. Only effects made of particle
// systems alone are kept, and a reused one starts as a fresh one would
// (its template pose, no particles, new random streams drawn in the same
// order), so nothing a player sees changes. Objects of a scene go with it.
class EffectPool {
 public:
  // A kept effect of the template named `key` for `life` seconds, or null
  // when none waits (the caller makes one and hands it to Keep).
  static engine::Transform* Take(std::string_view key, float life);
  // Takes over a new top-level effect made from the template named `key`:
  // back to the pool after `life` seconds when it is made of particle
  // systems alone, else destroyed then.
  static void Keep(engine::Transform* made, std::string_view key, float life);
  // Effects waiting for reuse (all templates).
  static size_t idleCount();
};
