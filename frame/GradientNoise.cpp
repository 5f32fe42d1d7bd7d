#include "frame/GradientNoise.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Vosk {
namespace {

// A fixed shuffle of 0..255 (made once by a small linear congruential
// generator, so the noise is the same on every run and platform).
const std::array<uint8_t, 512>& Permutation() {
  static const std::array<uint8_t, 512> table = [] {
    std::array<uint8_t, 256> p{};
    for (int i = 0; i < 256; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    uint32_t state = 0x5EED1234u;
    for (int i = 255; i > 0; --i) {
      state = state * 1664525u + 1013904223u;
      int j = static_cast<int>((state >> 8) % static_cast<uint32_t>(i + 1));
      std::swap(p[static_cast<size_t>(i)], p[static_cast<size_t>(j)]);
    }
    std::array<uint8_t, 512> doubled{};
    for (size_t i = 0; i < 512; ++i) doubled[i] = p[i & 255];
    return doubled;
  }();
  return table;
}

float Fade(float t) { return t * t * t * (t * (t * 6.f - 15.f) + 10.f); }

// The dot product of one of eight unit gradients with (x, y).
float Gradient(uint8_t hash, float x, float y) {
  constexpr float d = 0.70710678f;
  switch (hash & 7) {
    case 0: return x;
    case 1: return -x;
    case 2: return y;
    case 3: return -y;
    case 4: return (x + y) * d;
    case 5: return (x - y) * d;
    case 6: return (-x + y) * d;
    default: return (-x - y) * d;
  }
}

}  // namespace

float GradientNoise(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0.5f;
  const auto& p = Permutation();
  const float fx = std::floor(x), fy = std::floor(y);
  // Whole parts wrapped into 0..255 (also for negative and huge inputs).
  const int xi = static_cast<int>(std::fmod(fx, 256.f) + 256.f) & 255;
  const int yi = static_cast<int>(std::fmod(fy, 256.f) + 256.f) & 255;
  const float dx = x - fx, dy = y - fy;
  const float u = Fade(dx), v = Fade(dy);
  auto corner = [&](int cx, int cy) {
    return p[static_cast<size_t>(p[static_cast<size_t>(xi + cx)] + yi + cy)];
  };
  const float n00 = Gradient(corner(0, 0), dx, dy);
  const float n10 = Gradient(corner(1, 0), dx - 1.f, dy);
  const float n01 = Gradient(corner(0, 1), dx, dy - 1.f);
  const float n11 = Gradient(corner(1, 1), dx - 1.f, dy - 1.f);
  const float nx0 = n00 + (n10 - n00) * u, nx1 = n01 + (n11 - n01) * u;
  const float n = nx0 + (nx1 - nx0) * v;
  // Unit gradients keep |n| within sqrt(1/2).
  const float out = 0.5f + n * 0.70710678f;
  return out < 0.f ? 0.f : (out > 1.f ? 1.f : out);
}

}  // namespace Vosk
