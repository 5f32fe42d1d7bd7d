// Colour and point-array conversions of VoskUtils.
#include <algorithm>
#include <cmath>

#include "frame/VoskUtils.h"

using engine::Color;
using engine::Vector2;
using engine::Vector3;

void VoskUtils::RGB2HSV(Color c, float& h, float& s, float& v) {
  float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  v = mx;
  // Black has no hue or saturation, and leaving here also avoids dividing by zero below.
  if (mx == 0.f) {
    s = 0.f;
    h = -1.f;
    return;
  }
  float delta = mx - mn;
  s = delta / mx;
  // Near-greys get hue 0, since dividing by a tiny delta would make the hue jump about.
  if (std::fabs(delta) > 0.001f) {
    if (c.r == mx) h = 60.f * ((c.g - c.b) / delta);
    else if (c.g == mx) h = 60.f * ((c.b - c.r) / delta + 2.f);
    else h = 60.f * ((c.r - c.g) / delta + 4.f);
    // Red with some blue comes out negative: (1, 0, 0.5) gives -30, which becomes 330.
    if (h < 0.f) h += 360.f;
  } else {
    h = 0.f;
  }
}

Color VoskUtils::HSV2RGB(float h, float s, float v, float alpha) {
  s = engine::Mathf::Clamp01(s);
  v = engine::Mathf::Clamp01(v);
  Color out(v, v, v, alpha);
  // Greys need no hue, so the -1 that RGB2HSV returns for black is harmless here.
  if (s == 0.f) return out;
  // A negative hue is mirrored, not wrapped: -30 reads as 30.
  h = std::fabs(h);
  float whole = std::floor(h);
  float frac = h - whole;
  h = std::fmod(whole, 360.f) + frac;
  h /= 60.f;
  // Picks one of six 60-degree sectors; hue 90 gives i = 1 and f = 0.5, so full saturation and
  // value yield (0.5, 1, 0).
  int i = static_cast<int>(std::floor(h));
  float f = h - static_cast<float>(i);
  i = std::clamp(i, 0, 5);
  float p = v * (1.f - s), q = v * (1.f - s * f), t = v * (1.f - s * (1.f - f));
  switch (i) {
    case 0: return {v, t, p, alpha};
    case 1: return {q, v, p, alpha};
    case 2: return {p, v, t, alpha};
    case 3: return {p, q, v, alpha};
    case 4: return {t, p, v, alpha};
    default: return {v, p, q, alpha};
  }
}

std::vector<Vector2> VoskUtils::V3sToV2s(const std::vector<Vector3>& in) {
  std::vector<Vector2> out;
  out.reserve(in.size());
  for (const Vector3& p : in) out.emplace_back(p.x, p.y);
  return out;
}

std::vector<Vector3> VoskUtils::V2sToV3s(const std::vector<Vector2>& in) {
  std::vector<Vector3> out;
  out.reserve(in.size());
  for (const Vector2& p : in) out.emplace_back(p.x, p.y, 0.f);
  return out;
}
