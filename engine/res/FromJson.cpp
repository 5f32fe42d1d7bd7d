/*
 * Converts parsed JSON values into numbers, strings, vectors, rotations, colours and rectangles.
 * The overloads share two readers: Num takes one number, and Floats fills a small array from a
 * JSON array or object. The multi-component overloads let Floats work on a local array and assign
 * the target only after it succeeds, so a bad third element cannot leave a vector half changed.
 */
#include "engine/res/FromJson.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace engine {

// The length test comes first because std::equal walks b for a.size() characters. The casts keep
// bytes above 127 from reaching std::tolower as negative values, which is undefined.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
namespace {
bool Num(const Json& j, float& out) {
  if (!j.is_number()) return false;
  out = j.get<float>();
  return true;
}
// An array needs at least n elements; extra ones are ignored. An object may omit keys, and a
// missing one leaves out[i] as the caller seeded it. On failure, earlier elements may already be
// overwritten.
bool Floats(const Json& j, float* out, size_t n, const char* const* keys) {
  if (j.is_array()) {
    if (j.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (!Num(j[i], out[i])) return false;
    return true;
  }
  if (j.is_object()) {
    for (size_t i = 0; i < n; ++i) {
      auto it = j.find(keys[i]);
      if (it != j.end() && !Num(*it, out[i])) return false;
    }
    return true;
  }
  return false;
}
const char* const kXyzw[] = {"x", "y", "z", "w"};
const char* const kRgba[] = {"r", "g", "b", "a"};
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool FromJson(const Json& j, bool& out) {
  if (j.is_boolean()) { out = j.get<bool>(); return true; }
  if (j.is_number_integer()) { out = j.get<int64_t>() != 0; return true; }
  return false;
}
bool FromJson(const Json& j, int& out) {
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    // The negated range test also refuses NaN, which fails both comparisons. The cast then drops
    // the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (!(d >= INT32_MIN && d <= INT32_MAX)) return false;
    out = static_cast<int>(d);
    return true;
  }
  if (j.is_boolean()) { out = j.get<bool>() ? 1 : 0; return true; }
  return false;
}
bool FromJson(const Json& j, int64_t& out) {
  if (j.is_number_integer()) { out = j.get<int64_t>(); return true; }
  return false;
}
bool FromJson(const Json& j, float& out) { return Num(j, out); }
bool FromJson(const Json& j, double& out) {
  if (!j.is_number()) return false;
  out = j.get<double>();
  return true;
}
bool FromJson(const Json& j, std::string& out) {
  if (!j.is_string()) return false;
  out = j.get<std::string>();
  return true;
}
bool FromJson(const Json& j, Vector2& out) {
  float f[2] = {out.x, out.y};
  if (!Floats(j, f, 2, kXyzw)) return false;
  out = {f[0], f[1]};
  return true;
}
bool FromJson(const Json& j, Vector3& out) {
  float f[3] = {out.x, out.y, out.z};
  // A two-element array sets x and y and keeps the target's z.
  if (j.is_array() && j.size() == 2) {
    if (!Floats(j, f, 2, kXyzw)) return false;
  } else if (!Floats(j, f, 3, kXyzw)) {
    return false;
  }
  out = {f[0], f[1], f[2]};
  return true;
}
bool FromJson(const Json& j, Vector4& out) {
  float f[4] = {out.x, out.y, out.z, out.w};
  if (!Floats(j, f, 4, kXyzw)) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}
bool FromJson(const Json& j, Quaternion& out) {
  // Four numbers in an array are x, y, z, w. Other shapes are read as Euler angles, so a "w" key
  // in an object is ignored.
  if (j.is_array() && j.size() == 4) {
    float f[4];
    if (!Floats(j, f, 4, kXyzw)) return false;
    out = Quaternion{f[0], f[1], f[2], f[3]}.normalized();
    return true;
  }
  Vector3 e;
  if (!FromJson(j, e)) return false;
  out = Quaternion::Euler(e);
  return true;
}
bool FromJson(const Json& j, Color& out) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (s.empty() || s[0] != '#' || (s.size() != 7 && s.size() != 9)) return false;
    int v[4] = {0, 0, 0, 255};
    // Each pass reads one digit pair after the '#': "#FF8000" gives 255, 128, 0, and v[3] keeps
    // its preset 255.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      int hi = Hex(s[i + 1]), lo = Hex(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      v[i / 2] = hi * 16 + lo;
    }
    out = Color::FromBytes(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                           static_cast<uint8_t>(v[3]));
    return true;
  }
  float f[4] = {out.r, out.g, out.b, out.a};
  // Three numbers keep the target's alpha, unlike "#RRGGBB", which sets it to 255.
  if (j.is_array() && j.size() == 3) {
    if (!Floats(j, f, 3, kRgba)) return false;
  } else if (!Floats(j, f, 4, kRgba)) {
    return false;
  }
  out = {f[0], f[1], f[2], f[3]};
  return true;
}
bool FromJson(const Json& j, Rect& out) {
  float f[4];
  // f is not seeded here, so objects, whose missing keys would leave gaps, are refused.
  if (!j.is_array() || !Floats(j, f, 4, kXyzw)) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}
bool FromJson(const Json& j, Json& out) {
  out = j;
  return true;
}

}  // namespace engine
