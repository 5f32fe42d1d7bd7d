#pragma once
#include <cstdint>
#include <random>

#include "engine/platform/Platform.h"

namespace engine {

// The default random source: a Mersenne Twister seeded from the device
// unless a seed is given.
class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(uint32_t seed = std::random_device{}()) : gen_(seed) {}
  float Value() override;
  int Range(int min, int maxExclusive) override;

 private:
  std::mt19937 gen_;
};

}  // namespace engine
