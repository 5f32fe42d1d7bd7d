#pragma once
#include "engine/core/Math.h"

// The damage traits of whatever dealt a hit: the colour of the damage
// numbers it causes and its critical-hit values. The damage entry looks for
// it on the attacking component (missiles, beams, area attacks, enemies).
class IDamageHandle {
 public:
  virtual ~IDamageHandle() = default;
  // Colour of the damage numbers this attacker causes.
  virtual engine::Color color() = 0;
  // Damage multiplier of a critical hit.
  virtual float atkStrikeMultiple() = 0;
  // Chance of a critical hit in percent (0 to 100).
  virtual float atkStrikeOdds() = 0;
};

// A body others are pushed out of by the crowd separation.
class IObstacleHandle {
 public:
  virtual ~IObstacleHandle() = default;
  virtual float radius() = 0;
  // A body pushes another out of itself only when its weight is at least
  // the other's.
  virtual int weight() = 0;
};
