#pragma once
#include <string>
#include <string_view>

namespace engine {
class Transform;
}

// Effects (a hit spark, a burst where a unit fell, the flash of a pick-up)
// come back here when their time is up instead of being destroyed, and the
// next effect of the same template takes one: the crowd makes them by the
// dozen every second. Only effects made of particle systems alone are kept,
// and a reused one starts as a fresh one would (under the parent asked for,
// at its template pose, no particles, new random streams drawn in the same
// order), so nothing a player sees changes. Its time is given when it is
// taken, or later through Release by a holder that may move it meanwhile;
// an effect goes with the object it is under if that object goes first,
// and a kept one that went is never handed out. Objects of a scene go with
// it.
class EffectPool {
 public:
  // A kept effect of the template named `key` under `parent` (the top level
  // for null; an active one) for `life` seconds (held until Release for a
  // life of 0), or null when none waits (the caller makes one and hands it
  // to Keep).
  static engine::Transform* Take(std::string_view key, float life, engine::Transform* parent = nullptr);
  // Takes over an effect just made from the template named `key`: back to
  // the pool after `life` seconds (or after Release for a life of 0) when it
  // is made of particle systems alone, else destroyed then (or left to its
  // holder).
  static void Keep(engine::Transform* made, std::string_view key, float life);
  // Ends an effect `after` seconds from now: a kept one comes back to the
  // pool then (the time it had is replaced), any other is destroyed then.
  static void Release(engine::Transform* effect, float after);
  // Effects waiting for reuse (all templates).
  static size_t idleCount();
};
