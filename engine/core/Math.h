/*
 * Scalar helpers and small value types for vectors, colours, rectangles, rotations and 4x4
 * matrices. Angles are taken and returned in degrees and become radians only around the
 * trigonometric calls. Euler angles, an axis or a look direction turn into a Quaternion, and
 * Matrix4x4::TRS joins that with a position and a scale into one matrix. Products of quaternions
 * and of matrices apply the right-hand factor first, so a parent goes on the left of its child.
 * The types are plain values with no shared state, and several operations return a fixed fallback
 * for input of zero length.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

namespace Mathf {
inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.f;
inline constexpr float Rad2Deg = 180.f / PI;
// The smallest normal float, not the gap between 1 and the next float: it guards against zero and
// is far too small as a tolerance for values near 1.
inline constexpr float Epsilon = 1.17549435e-38f;
// NaN fails both comparisons and comes back unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// The ends may be in either order: a = 10, b = 0, v = 2.5 gives -7.5 / -10 = 0.75. Equal ends give
// 0 instead of dividing by zero.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.f; }
// Lands exactly on target once it is within maxDelta, so repeated calls settle: from 2 toward 5 by
// 2 gives 4, then 5. A negative maxDelta moves away.
inline float MoveTowards(float cur, float target, float maxDelta) {
  if (std::fabs(target - cur) <= maxDelta) return target;
  return cur + (target > cur ? maxDelta : -maxDelta);
}
// floor, unlike fmod, wraps negative input upward: Repeat(-30, 360) is -30 + 360 = 330. The Clamp
// holds rounding errors inside the range, so length itself can come out for a tiny negative t.
// length must be positive.
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.f, length); }
// Folds a sawtooth of twice the length into a triangle wave: t = 5, length = 3 stays 5 within 6,
// then 3 - |5 - 3| = 1.
inline float PingPong(float t, float length) {
  t = Repeat(t, length * 2.f);
  return length - std::fabs(t - length);
}
// The shortest signed turn, above -180 and up to 180: from 350 to 10 the difference -340 repeats
// to 20, and from 10 to 350 the 340 becomes -20. Exactly opposite angles give +180.
inline float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.f);
  if (d > 180.f) d -= 360.f;
  return d;
}
// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
inline float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  // The cubic 3t^2 - 2t^3 has no slope at either end, so motion starts and stops gently: t = 0.25
  // becomes 0.15625.
  t = -2.f * t * t * t + 3.f * t * t;
  return to * t + from * (1.f - t);
}
inline bool Approximately(float a, float b) {
  // The tolerance is a millionth of the larger magnitude, so it grows with the values. The Epsilon
  // floor keeps it above zero; without it 0 would not equal 0 under the strict comparison.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.f);
}
// Zero counts as positive, so the result is never 0.
inline float Sign(float f) { return f >= 0.f ? 1.f : -1.f; }
// One step of a critically damped spring from `current` toward `target`
// (smoothTime > 0 is about the time to arrive). It never overshoots: on
// reaching or passing the target it stops there with no velocity.
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  const float omega = 2.f / smoothTime;
  const float x = omega * dt;
  const float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // Coming from below, out above the target means it was passed; coming from above, out at or
  // below it does.
  if ((target - current > 0.f) == (out > target)) {
    out = target;
    velocity = 0.f;
  }
  return out;
}
// Truncated toward zero and held at the ends of the int range; NaN gives 0.
// (2^31 is the first float above the range; every float below it converts.)
inline int TruncateToInt(float v) {
  // The cast at the end is undefined for NaN and for values outside the int range, so these are
  // answered before it.
  if (!(v == v)) return 0;
  if (v >= 2147483648.f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
}  // namespace Mathf

struct Vector2 {
  float x = 0.f, y = 0.f;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  static constexpr Vector2 zero() { return {0.f, 0.f}; }
  static constexpr Vector2 one() { return {1.f, 1.f}; }
  Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  Vector2 operator-() const { return {-x, -y}; }
  Vector2 operator*(float s) const { return {x * s, y * s}; }
  Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
  bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // A vector no longer than 1e-5 becomes zero instead of being divided by a tiny length, so the
  // result has length 1 or 0.
  Vector2 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector2{};
  }
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
};
inline Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Vector3 {
  float x = 0.f, y = 0.f, z = 0.f;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0.f) : x(x_), y(y_), z(z_) {}
  // Implicit, so a Vector2 can go wherever a Vector3 is wanted, with z = 0. The way back is
  // explicit because it drops z.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.f) {}
  explicit operator Vector2() const { return {x, y}; }
  static constexpr Vector3 zero() { return {0.f, 0.f, 0.f}; }
  static constexpr Vector3 one() { return {1.f, 1.f, 1.f}; }
  static constexpr Vector3 up() { return {0.f, 1.f, 0.f}; }
  static constexpr Vector3 down() { return {0.f, -1.f, 0.f}; }
  static constexpr Vector3 forward() { return {0.f, 0.f, 1.f}; }
  static constexpr Vector3 back() { return {0.f, 0.f, -1.f}; }
  static constexpr Vector3 right() { return {1.f, 0.f, 0.f}; }
  static constexpr Vector3 left() { return {-1.f, 0.f, 0.f}; }
  Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  // There is no range check: an index other than 0 or 1 means z.
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Returns exact zero for lengths up to 1e-5. Quaternion::LookRotationNormalized relies on this
  // to notice a missing direction or a parallel up vector.
  Vector3 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector3{};
  }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order matters, as swapping the arguments negates the result: Cross(up(), forward()) is
  // right().
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  // Steps along the straight line: from the origin toward (3, 4, 0), 5 away, a maxDelta of 2.5
  // gives (1.5, 2, 0). The test for m == 0 matters when maxDelta is negative, where the first test
  // fails and d / m would be NaN.
  static Vector3 MoveTowards(Vector3 cur, Vector3 target, float maxDelta) {
    Vector3 d = target - cur;
    float m = d.magnitude();
    if (m <= maxDelta || m == 0.f) return target;
    return cur + d / m * maxDelta;
  }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float m = v.magnitude();
    return m > maxLength && m > 0.f ? v / m * maxLength : v;
  }
  // n need not be unit length, since the division by Dot(n, n) cancels it: v = (3, 4, 0) and n =
  // (0, 2, 0) give 8 / 4 = 2 and so (3, 0, 0). A zero n leaves v as it is.
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 n) {
    float s = Dot(n, n);
    return s < Mathf::Epsilon ? v : v - n * (Dot(v, n) / s);
  }
  static float Angle(Vector3 a, Vector3 b) {
    float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
    if (d < 1e-15f) return 0.f;
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. The angle
    // is unsigned, from 0 to 180.
    return std::acos(Mathf::Clamp(Dot(a, b) / d, -1.f, 1.f)) * Mathf::Rad2Deg;
  }
};
inline Vector3 operator*(float s, Vector3 v) { return v * s; }

struct Vector4 {
  float x = 0.f, y = 0.f, z = 0.f, w = 0.f;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
};

// Channels are floats that arithmetic may take outside 0 to 1; only the byte getters clamp. A
// default colour is opaque white.
struct Color {
  float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  // These are the bytes 255, 235 and 4 divided by 255, not a pure 1, 1, 0.
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
  }
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  static Color Lerp(Color a, Color b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Color LerpUnclamped(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
  // Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 127.5, then 128. Bytes
  // given to FromBytes therefore come back unchanged.
  uint8_t R8() const { return static_cast<uint8_t>(Mathf::Clamp01(r) * 255.f + 0.5f); }
  uint8_t G8() const { return static_cast<uint8_t>(Mathf::Clamp01(g) * 255.f + 0.5f); }
  uint8_t B8() const { return static_cast<uint8_t>(Mathf::Clamp01(b) * 255.f + 0.5f); }
  uint8_t A8() const { return static_cast<uint8_t>(Mathf::Clamp01(a) * 255.f + 0.5f); }
};

struct Rect {
  float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 size() const { return {width, height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // The lower edges belong to the rect and the upper ones do not, so of two rects side by side
  // only one holds a point on the shared edge.
  bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  // The comparisons are strict: rects that merely touch along an edge do not overlap.
  bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// Used as a rotation it must have unit length; several methods below assume that without checking.
// q and -q are the same turn, yet operator== tells them apart.
struct Quaternion {
  float x = 0.f, y = 0.f, z = 0.f, w = 1.f;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

  // a * b turns by b first, then by a.
  Quaternion operator*(const Quaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Expands the quaternion into its rotation matrix and applies that to v. The expansion holds for
  // unit length only; another length would distort the vector.
  Vector3 operator*(const Vector3& v) const {
    float x2 = x * 2.f, y2 = y * 2.f, z2 = z * 2.f;
    float xx = x * x2, yy = y * y2, zz = z * z2, xy = x * y2, xz = x * z2, yz = y * z2;
    float wx = w * x2, wy = w * y2, wz = w * z2;
    return {(1.f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1.f - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1.f - (xx + yy)) * v.z};
  }
  // Negating the vector part is the inverse only at unit length, because nothing is divided by the
  // squared length.
  Quaternion Inverse() const { return {-x, -y, -z, w}; }
  Quaternion normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    return m > 1e-8f ? Quaternion{x / m, y / m, z / m, w / m} : identity();
  }
  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

  // Rotation about z, then x, then y (degrees), as the usual game engines apply Euler angles.
  static Quaternion Euler(float ex, float ey, float ez) {
    // Half angles, because a quaternion acts twice on the vector it turns: 90 degrees about x
    // gives sx and cx of about 0.7071 each.
    float cx = std::cos(ex * Mathf::Deg2Rad * 0.5f), sx = std::sin(ex * Mathf::Deg2Rad * 0.5f);
    float cy = std::cos(ey * Mathf::Deg2Rad * 0.5f), sy = std::sin(ey * Mathf::Deg2Rad * 0.5f);
    float cz = std::cos(ez * Mathf::Deg2Rad * 0.5f), sz = std::sin(ez * Mathf::Deg2Rad * 0.5f);
    Quaternion qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
    return qy * qx * qz;
  }
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  // The axis may have any length that normalized() does not treat as zero.
  static Quaternion AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    float h = degrees * Mathf::Deg2Rad * 0.5f, s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
  }
  Vector3 eulerAngles() const {
    // Inverse of Euler(): y * x * z order.
    float sinx = 2.f * (w * x - y * z);
    float ex, ey, ez;
    // Near a pitch of 90 degrees the y and z turns share one axis and only their combination can
    // be recovered, so it all goes into y and z is set to 0. The bound means that pitches beyond
    // about 89.2 degrees read as exactly 90.
    if (std::fabs(sinx) >= 0.9999f) {
      ex = std::copysign(90.f, sinx);
      ey = std::atan2(-2.f * (x * z - w * y), 1.f - 2.f * (y * y + z * z)) * Mathf::Rad2Deg;
      ez = 0.f;
    } else {
      ex = std::asin(sinx) * Mathf::Rad2Deg;
      ey = std::atan2(2.f * (x * z + w * y), 1.f - 2.f * (x * x + y * y)) * Mathf::Rad2Deg;
      ez = std::atan2(2.f * (x * y + w * z), 1.f - 2.f * (x * x + z * z)) * Mathf::Rad2Deg;
    }
    // fmod keeps the sign, so negative angles are lifted by a full turn: -90 reads as 270. Angles
    // given to Euler() may thus come back as different numbers for the same turn.
    auto wrap = [](float a) { a = std::fmod(a, 360.f); return a < 0.f ? a + 360.f : a; };
    return {wrap(ex), wrap(ey), wrap(ez)};
  }
  // Builds the turn that takes +z to forward and keeps +y as near to up as it can.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up()) {
    return LookRotationNormalized(forward.normalized(), up);
  }
  // The same for a direction already normalized (Vector3::normalized()), for
  // a caller that has it anyway.
  static Quaternion LookRotationNormalized(Vector3 f, Vector3 up = Vector3::up()) {
    if (f.sqrMagnitude() < 1e-10f) return identity();
    Vector3 r = Vector3::Cross(up, f).normalized();
    // With up parallel to f the cross product vanishes, so the z axis stands in for up. Looking
    // straight up with the default up gives r = (-1, 0, 0).
    if (r.sqrMagnitude() < 1e-10f) r = Vector3::Cross(Vector3::forward(), f).normalized();
    Vector3 u = Vector3::Cross(f, r);
    // The axes r, u and f are the columns. The digits here are row then column, the reverse of the
    // indices in Matrix4x4::m.
    float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quaternion q;
    // Each branch solves for one component first and divides the others by s, four times that
    // component. Choosing by trace and largest diagonal keeps s well away from zero. For no turn
    // at all the trace is 3, s is 4 and w is 1.
    if (tr > 0.f) {
      float s = std::sqrt(tr + 1.f) * 2.f;
      q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
      float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
      q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
      float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
      q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
      float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
      q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
  }
  static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
  // Both inputs must be unit length. A t outside 0 to 1 carries on along the same arc.
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // b and -b are the same turn; taking the one on a's side gives the shorter way round.
    if (d < 0.f) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
    // For turns less than about 3.6 degrees apart sin(th) is close to zero and the division below
    // loses precision, so a straight blend, normalized again, replaces it.
    if (d > 0.9995f) {
      return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
          .normalized();
    }
    float th = std::acos(d), s = std::sin(th);
    float wa = std::sin((1.f - t) * th) / s, wb = std::sin(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  }
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) { return Slerp(a, b, t); }
  // The absolute value treats q and -q as one turn, so the result is from 0 to 180. Differences
  // below about 0.16 degrees read as 0, which makes RotateTowards finish on its target.
  static float Angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(Dot(a, b)), 1.f);
    return d > 0.999999f ? 0.f : std::acos(d) * 2.f * Mathf::Rad2Deg;
  }
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.f) return to;
    // Converts the step into a fraction of the arc: 30 of 90 degrees is t = 1/3. The cap at 1
    // prevents overshoot, and the return above avoids dividing by zero.
    return SlerpUnclamped(from, to, std::min(1.f, maxDegrees / angle));
  }
};

// Column-major 4x4 matrix; m[col][row].
struct Matrix4x4 {
  // A new matrix is the identity. Translation sits in m[3][0] to m[3][2].
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix4x4 identity() { return {}; }
  // Each of the first three columns is an axis scaled and then turned, so a point is scaled,
  // turned and moved in that order. With scale 2, 90 degrees about z and t = (5, 0, 0), the point
  // (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and finally (5, 2, 0).
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s) {
    Matrix4x4 out;
    Vector3 cx = r * Vector3{s.x, 0, 0}, cy = r * Vector3{0, s.y, 0}, cz = r * Vector3{0, 0, s.z};
    out.m[0][0] = cx.x; out.m[0][1] = cx.y; out.m[0][2] = cx.z; out.m[0][3] = 0;
    out.m[1][0] = cy.x; out.m[1][1] = cy.y; out.m[1][2] = cy.z; out.m[1][3] = 0;
    out.m[2][0] = cz.x; out.m[2][1] = cz.y; out.m[2][2] = cz.z; out.m[2][3] = 0;
    out.m[3][0] = t.x; out.m[3][1] = t.y; out.m[3][2] = t.z; out.m[3][3] = 1;
    return out;
  }
  Matrix4x4 operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
      for (int rr = 0; rr < 4; ++rr) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += m[k][rr] * o.m[c][k];
        r.m[c][rr] = s;
      }
    return r;
  }
  Vector3 MultiplyPoint(Vector3 p) const {
    float x = m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0];
    float y = m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1];
    float z = m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2];
    float w = m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3];
    // The divide is for projective matrices. With w = 0 it is impossible and the undivided point
    // is returned; with w = 1 it would change nothing.
    return w != 0.f && w != 1.f ? Vector3{x / w, y / w, z / w} : Vector3{x, y, z};
  }
  // Skips w, so it fits only matrices whose bottom row is 0, 0, 0, 1, such as those from TRS.
  Vector3 MultiplyPoint3x4(Vector3 p) const {
    return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
            m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
            m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
  }
  // For directions: translation is left out, but scale still changes the length.
  Vector3 MultiplyVector(Vector3 v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
  }
  Matrix4x4 Inverse() const;
};

}  // namespace engine
