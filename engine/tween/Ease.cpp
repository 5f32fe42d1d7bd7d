/*
 * Turns linear progress into eased progress with closed formulas that keep no state between calls.
 * EvaluateEase picks the curve, and the bounce and elastic cases go through helpers, with the
 * InOut forms built from two half-size copies. Progress is not clamped for the curves as a whole,
 * so keep t in 0..1.
 */
#include "engine/tween/Ease.h"

#include <cmath>

namespace engine {
namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;
constexpr float kPeriod = 0.3f;

// Four parabolas that meet at height 1, each later one shifted and lifted so that its dip is
// shallower. For t = 0.5 the second applies: t becomes about -0.045 and the result is about 0.766.
float OutBounce(float t) {
  const float n = 7.5625f, d = 2.75f;
  if (t < 1.f / d) return n * t * t;
  if (t < 2.f / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
  if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}
float InElastic(float t) {
  // The ends are pinned because the formula gives about -0.0005 at t = 0, not 0.
  if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
  float s = kPeriod / 4.f;
  return -std::pow(2.f, 10.f * (t - 1.f)) * std::sin((t - 1.f - s) * (2.f * kPi) / kPeriod);
}
float OutElastic(float t) {
  if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
  float s = kPeriod / 4.f;
  return std::pow(2.f, -10.f * t) * std::sin((t - s) * (2.f * kPi) / kPeriod) + 1.f;
}
}  // namespace

float EvaluateEase(Ease e, float t) {
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.f - std::cos(t * kPi / 2.f);
    case Ease::OutSine: return std::sin(t * kPi / 2.f);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.f);
    case Ease::InQuad: return t * t;
    // The tween code swaps Unset for the configured default before calling, so this fixed choice
    // serves direct callers.
    case Ease::Unset:
    case Ease::OutQuad: return -t * (t - 2.f);
    case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : -1.f + (4.f - 2.f * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1.f; return u * u * u + 1.f; }
    case Ease::InOutCubic: return t < 0.5f ? 4.f * t * t * t : 1.f + 4.f * (t - 1.f) * (t - 1.f) * (t - 1.f);
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: { float u = t - 1.f; return 1.f - u * u * u * u; }
    case Ease::InOutQuart: {
      if (t < 0.5f) return 8.f * t * t * t * t;
      float u = t - 1.f;
      return 1.f - 8.f * u * u * u * u;
    }
    case Ease::InExpo: return t <= 0.f ? 0.f : std::pow(2.f, 10.f * (t - 1.f));
    case Ease::OutExpo: return t >= 1.f ? 1.f : 1.f - std::pow(2.f, -10.f * t);
    case Ease::InOutExpo:
      if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
      return t < 0.5f ? 0.5f * std::pow(2.f, 20.f * t - 10.f) : 1.f - 0.5f * std::pow(2.f, -20.f * t + 10.f);
    case Ease::InBack: return t * t * ((kBack + 1.f) * t - kBack);
    case Ease::OutBack: { float u = t - 1.f; return u * u * ((kBack + 1.f) * u + kBack) + 1.f; }
    case Ease::InOutBack: {
      // Each half is scaled by 0.5, which would halve the overshoot; the larger factor keeps it
      // near 10 percent.
      float s = kBack * 1.525f;
      float u = t * 2.f;
      if (u < 1.f) return 0.5f * (u * u * ((s + 1.f) * u - s));
      u -= 2.f;
      return 0.5f * (u * u * ((s + 1.f) * u + s) + 2.f);
    }
    case Ease::InBounce: return 1.f - OutBounce(1.f - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1.f - OutBounce(1.f - 2.f * t)) * 0.5f : OutBounce(2.f * t - 1.f) * 0.5f + 0.5f;
    case Ease::InElastic: return InElastic(t);
    case Ease::OutElastic: return OutElastic(t);
    case Ease::InOutElastic: return t < 0.5f ? 0.5f * InElastic(2.f * t) : 0.5f * OutElastic(2.f * t - 1.f) + 0.5f;
  }
  return t;
}

}  // namespace engine
