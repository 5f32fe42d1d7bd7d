/*
 * Tests world-space shapes against spheres, swept spheres and each other. Spheres and upright
 * capsules are one round kind, a vertical core segment with a radius, whose half length is 0 for a
 * sphere. Boxes are handled in their own axes, where they become [-h, h]. A cast first checks for
 * a start in contact, which the ray helpers leave to it, then finds the entry distance and derives
 * point and normal from that. Shapes that just touch count as overlapping, and cast directions
 * must have unit length.
 */
#include "engine/physics/Shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr float kParallel = 1e-12f;

float Sq(float v) { return v * v; }

// Dot products give the coordinates along the box's axes. FromBox undoes this only while the axes
// are perpendicular and of unit length; such axes also keep distances the same in both spaces.
Vector3 ToBox(const WorldShape& b, Vector3 p) {
  Vector3 d = p - b.center;
  return {Vector3::Dot(d, b.axes[0]), Vector3::Dot(d, b.axes[1]), Vector3::Dot(d, b.axes[2])};
}
Vector3 ToBoxDir(const WorldShape& b, Vector3 d) {
  return {Vector3::Dot(d, b.axes[0]), Vector3::Dot(d, b.axes[1]), Vector3::Dot(d, b.axes[2])};
}
Vector3 FromBox(const WorldShape& b, Vector3 l) { return b.center + b.axes[0] * l.x + b.axes[1] * l.y + b.axes[2] * l.z; }
Vector3 FromBoxDir(const WorldShape& b, Vector3 l) { return b.axes[0] * l.x + b.axes[1] * l.y + b.axes[2] * l.z; }

Vector3 ClampToBox(Vector3 p, Vector3 h) {
  return {std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z)};
}

// The point of a round shape's vertical core segment nearest to p.
Vector3 CorePoint(const WorldShape& s, Vector3 p) {
  // Only y is clamped, because the core is always upright: with centre height 2 and half segment
  // 1, a point at height 5 maps to 3.
  return {s.center.x, std::clamp(p.y, s.center.y - s.halfSegment, s.center.y + s.halfSegment), s.center.z};
}

// Ray (unit dir) against a sphere, from outside it. Returns the entry distance.
bool RaySphere(Vector3 o, Vector3 dir, Vector3 c, float r, float& t) {
  Vector3 m = o - c;
  float b = Vector3::Dot(m, dir);
  // Solves t^2 + 2bt + cc = 0 for the nearer root. From z = -5 along +z at a unit sphere on the
  // origin, b = -5, cc = 24 and disc = 1, so t = 4.
  float cc = m.sqrMagnitude() - r * r;
  if (cc > 0.f && b > 0.f) return false;
  float disc = b * b - cc;
  if (disc < 0.f) return false;
  t = std::max(0.f, -b - std::sqrt(disc));
  return true;
}

// Ray (unit dir) against the capsule a-b of radius r, from outside it.
bool RayCapsule(Vector3 o, Vector3 dir, Vector3 a, Vector3 b, float r, float& tOut) {
  Vector3 d = b - a, m = o - a;
  float dd = Vector3::Dot(d, d), md = Vector3::Dot(m, d), nd = Vector3::Dot(dir, d);
  float best = std::numeric_limits<float>::infinity();
  bool hit = false;
  // This is dd times the squared sine of the angle between ray and axis. Near zero the ray runs
  // along the axis, the division by aa would fail, and the end spheres alone decide.
  float aa = dd - nd * nd;
  if (dd > kParallel && aa > kParallel * dd) {
    float mn = Vector3::Dot(m, dir);
    float k = m.sqrMagnitude() - r * r;
    // The squared distance to the axis line, multiplied by dd to save a division, gives aa t^2 + 2
    // bb t + c = 0. For an axis from (0,0,0) to (0,2,0), r = 1 and a ray from (-5,1,0) along +x:
    // aa = 4, bb = -20, c = 96, so t = 4.
    float c = dd * k - md * md;
    float bb = dd * mn - nd * md;
    float disc = bb * bb - aa * c;
    if (disc < 0.f) return false;  // misses the infinite cylinder, so the capsule too
    float t = (-bb - std::sqrt(disc)) / aa;
    // The position along the axis, scaled so that 0 is a and dd is b. A cylinder hit outside that
    // range lies past an end, where only the end spheres count.
    float along = md + t * nd;
    if (t >= 0.f && along >= 0.f && along <= dd) {
      best = t;
      hit = true;
    }
  }
  float t;
  if (RaySphere(o, dir, a, r, t) && t < best) { best = t; hit = true; }
  if (dd > 0.f && RaySphere(o, dir, b, r, t) && t < best) { best = t; hit = true; }
  if (hit) tOut = best;
  return hit;
}

// Slab test of a ray against the box [-h, h]. `axis` is the entry axis (-1 when starting inside).
bool RayBox(Vector3 o, Vector3 d, Vector3 h, float& tEnter, int& axis) {
  float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
  axis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of planes never crosses them, so it must already lie between
    // them; this also avoids dividing by almost zero.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -h[i] || o[i] > h[i]) return false;
      continue;
    }
    float inv = 1.f / d[i];
    float t1 = (-h[i] - o[i]) * inv, t2 = (h[i] - o[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    // The last plane pair entered gives the entry distance and axis. From x = -5 along +x at a box
    // of half size 1, t1 = 4 and t2 = 6, so the entry is 4 on axis 0.
    if (t1 > tmin) { tmin = t1; axis = i; }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (tmax < 0.f) return false;
  if (tmin < 0.f) { tmin = 0.f; axis = -1; }
  tEnter = tmin;
  return true;
}

bool CastBox(Vector3 origin, Vector3 dir, float r, float maxDistance, const WorldShape& s, ShapeHit& hit) {
  Vector3 o = ToBox(s, origin), d = ToBoxDir(s, dir);
  const Vector3 h = s.halfExtents;
  Vector3 q = ClampToBox(o, h);
  // A start in contact is answered here, since the steps below expect the sphere to begin clear of
  // the box.
  if ((o - q).sqrMagnitude() <= r * r) {
    hit = ShapeHit{0.f, origin, -dir};
    return true;
  }
  float t = 0.f;
  int axis = -1;
  if (r <= 0.f) {
    if (!RayBox(o, d, h, t, axis) || t > maxDistance) return false;
  } else {
    // Entering the box grown by r, then the rounded edges and corners
    // (the moving-sphere test of Ericson's Real-Time Collision Detection, 5.5.7).
    Vector3 e{h.x + r, h.y + r, h.z + r};
    // The grown box has square edges where the true swept shape is rounded, so its entry distance
    // is never too long, and one beyond maxDistance settles the miss.
    if (!RayBox(o, d, e, t, axis) || t > maxDistance) return false;
    Vector3 p = o + d * t;
    int u = 0, v = 0;
    for (int i = 0; i < 3; ++i) {
      // Records on which axes the entry point lies past the low (u) or high (v) face. One bit
      // means a face, where t stands; two mean an edge and three a corner. With h = (1,1,1) and p
      // = (1.5,1.2,0), v is 3: the edge along z.
      if (p[i] < -h[i]) u |= 1 << i;
      if (p[i] > h[i]) v |= 1 << i;
    }
    int m = u | v;
    int bits = (m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1);
    auto corner = [&](int mask) {
      return Vector3{(mask & 1) ? h.x : -h.x, (mask & 2) ? h.y : -h.y, (mask & 4) ? h.z : -h.z};
    };
    if (bits >= 2) {
      float best = std::numeric_limits<float>::infinity();
      bool any = false;
      float te;
      if (bits == 3) {
        // The rounded corner is covered by capsules along the three edges that meet there;
        // flipping one bit of v gives the far end of each.
        Vector3 c = corner(v);
        for (int i = 0; i < 3; ++i) {
          Vector3 c2 = corner(v ^ (1 << i));
          if (RayCapsule(o, d, c, c2, r, te) && te < best) { best = te; any = true; }
        }
      } else {
        int k = 0;
        while (m & (1 << k)) ++k;  // the axis along the edge
        Vector3 a = corner(v), b = corner(v | (1 << k));
        a[k] = -h[k];
        b[k] = h[k];
        if (RayCapsule(o, d, a, b, r, te)) { best = te; any = true; }
      }
      if (!any || best > maxDistance) return false;
      t = best;
      // The axis found for the grown box no longer describes this hit.
      axis = -1;
    }
  }
  Vector3 c = o + d * t;
  // The contact is the box point nearest to the sphere's centre, and the normal runs from it to
  // the centre. For a ray the two coincide, so the normal comes from the entry axis instead.
  Vector3 near = ClampToBox(c, h);
  Vector3 n = c - near;
  float len = n.magnitude();
  if (len > 1e-6f) {
    n = n / len;
  } else {
    n = Vector3{};
    if (axis < 0) {  // pick the face the point lies on
      float bestGap = std::numeric_limits<float>::infinity();
      for (int i = 0; i < 3; ++i) {
        float gap = h[i] - std::fabs(c[i]);
        if (gap < bestGap) { bestGap = gap; axis = i; }
      }
    }
    n[axis] = c[axis] >= 0.f ? 1.f : -1.f;
  }
  hit.distance = t;
  hit.point = FromBox(s, near);
  hit.normal = FromBoxDir(s, n);
  return true;
}

bool CastRound(Vector3 origin, Vector3 dir, float r, float maxDistance, const WorldShape& s, ShapeHit& hit) {
  // Sweeping a sphere against a round shape equals casting a ray against that shape grown by the
  // sphere's radius.
  const float R = r + s.radius;
  if ((origin - CorePoint(s, origin)).sqrMagnitude() <= R * R) {
    hit = ShapeHit{0.f, origin, -dir};
    return true;
  }
  float t;
  bool ok;
  if (s.halfSegment > 0.f) {
    Vector3 a = s.center - Vector3{0.f, s.halfSegment, 0.f}, b = s.center + Vector3{0.f, s.halfSegment, 0.f};
    ok = RayCapsule(origin, dir, a, b, R, t);
  } else {
    ok = RaySphere(origin, dir, s.center, R, t);
  }
  if (!ok || t > maxDistance) return false;
  Vector3 c = origin + dir * t;
  Vector3 core = CorePoint(s, c);
  Vector3 n = (c - core).normalized();
  // The centre can lie on the core itself, as when both radii are 0, which leaves no direction to
  // take.
  if (n.sqrMagnitude() == 0.f) n = -dir;
  hit.distance = t;
  hit.normal = n;
  // Uses the shape's own radius, not R, to land on its surface: with r = 0.5 and radius 1 the
  // centre stops 1.5 from the core and the point is 1 from it.
  hit.point = core + n * s.radius;
  return true;
}

bool OverlapBoxes(const WorldShape& A, const WorldShape& B) {
  // Separating axes of two oriented boxes (Ericson 4.4.1).
  float R[3][3], AbsR[3][3];
  // When two edges are parallel their cross product nearly vanishes and rounding noise could pass
  // for a gap. The margin prevents that, at the price of counting boxes a hair apart as touching.
  const float eps = 1e-6f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Vector3::Dot(A.axes[i], B.axes[j]);
      AbsR[i][j] = std::fabs(R[i][j]) + eps;
    }
  Vector3 tw = B.center - A.center;
  float t[3] = {Vector3::Dot(tw, A.axes[0]), Vector3::Dot(tw, A.axes[1]), Vector3::Dot(tw, A.axes[2])};
  const Vector3& a = A.halfExtents;
  const Vector3& b = B.halfExtents;
  float ra, rb;
  for (int i = 0; i < 3; ++i) {
    ra = a[i];
    rb = b[0] * AbsR[i][0] + b[1] * AbsR[i][1] + b[2] * AbsR[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    ra = a[0] * AbsR[0][j] + a[1] * AbsR[1][j] + a[2] * AbsR[2][j];
    rb = b[j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
  }
  // The last nine axes are the cross products of an edge of A with an edge of B, written out in
  // terms of R so that none has to be computed. Boxes overlap only if no axis separates them.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      ra = a[i1] * AbsR[i2][j] + a[i2] * AbsR[i1][j];
      rb = b[j1] * AbsR[i][j2] + b[j2] * AbsR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

bool OverlapRoundBox(const WorldShape& round, const WorldShape& box) {
  // The core is upright in the world but may be tilted in the box's axes, hence the general
  // segment test. A sphere gives two equal ends, which that test accepts.
  Vector3 p0 = ToBox(box, round.center - Vector3{0.f, round.halfSegment, 0.f});
  Vector3 p1 = ToBox(box, round.center + Vector3{0.f, round.halfSegment, 0.f});
  return shape_math::SegmentBoxDistanceSq(p0, p1, box.halfExtents) <= round.radius * round.radius;
}

}  // namespace

Aabb WorldShape::Bounds() const {
  if (kind != Kind::Box) {
    Vector3 e{radius, radius + halfSegment, radius};
    return {center - e, center + e};
  }
  // Each world axis adds up the reach of all three box axes: a cube of half size 1 turned 45
  // degrees about y reaches 0.707 + 0.707 = 1.414 along x.
  Vector3 e;
  for (int i = 0; i < 3; ++i)
    e[i] = std::fabs(axes[0][i]) * halfExtents.x + std::fabs(axes[1][i]) * halfExtents.y +
           std::fabs(axes[2][i]) * halfExtents.z;
  return {center - e, center + e};
}

namespace shape_math {

float SegmentBoxDistanceSq(Vector3 p0, Vector3 p1, Vector3 h) {
  // The squared distance along the segment is convex and piecewise quadratic,
  // with pieces bounded where the segment crosses a face plane: minimise each
  // piece exactly.
  Vector3 d = p1 - p0;
  auto distSq = [&](float t) {
    Vector3 p = p0 + d * t;
    return (p - ClampToBox(p, h)).sqrMagnitude();
  };
  // Room for both ends and at most two face crossings on each of three axes.
  float ts[8];
  int n = 0;
  ts[n++] = 0.f;
  ts[n++] = 1.f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) continue;
    for (float bound : {-h[i], h[i]}) {
      float t = (bound - p0[i]) / d[i];
      if (t > 0.f && t < 1.f) ts[n++] = t;
    }
  }
  std::sort(ts, ts + n);
  float best = std::min(distSq(0.f), distSq(1.f));
  for (int k = 0; k + 1 < n; ++k) {
    float t0 = ts[k], t1 = ts[k + 1];
    if (t1 <= t0) continue;
    float tm = 0.5f * (t0 + t1);
    // No face plane is crossed inside a piece, so its midpoint tells which faces the whole piece
    // lies beyond.
    Vector3 pm = p0 + d * tm;
    float A = 0.f, B = 0.f;
    for (int i = 0; i < 3; ++i) {
      float off;
      if (pm[i] < -h[i]) off = p0[i] + h[i];
      else if (pm[i] > h[i]) off = p0[i] - h[i];
      else continue;
      A += d[i] * d[i];
      B += 2.f * d[i] * off;
    }
    // The distance does not change along this piece, and the ends or the neighbouring pieces
    // already supply its value.
    if (A <= 0.f) continue;
    // The lowest point of A t^2 + B t, kept within the piece. From (-3,2,0) to (3,2,0) with h =
    // (1,1,1), the first piece has A = 36 and B = -24, so t = 1/3 and the squared distance is 1.
    float t = std::clamp(-B / (2.f * A), t0, t1);
    best = std::min(best, distSq(t));
  }
  return best;
}

bool OverlapSphere(Vector3 c, float r, const WorldShape& s) {
  if (s.kind == WorldShape::Kind::Box) {
    Vector3 l = ToBox(s, c);
    return (l - ClampToBox(l, s.halfExtents)).sqrMagnitude() <= r * r;
  }
  return (c - CorePoint(s, c)).sqrMagnitude() <= Sq(r + s.radius);
}

bool Overlap(const WorldShape& a, const WorldShape& b) {
  if (a.round() && b.round()) {
    // Two vertical segments: horizontal offset plus the gap between their heights.
    float dxz = Sq(a.center.x - b.center.x) + Sq(a.center.z - b.center.z);
    // At most one difference is positive, and overlapping heights give 0. Cores spanning 0 to 2
    // and 3 to 5 have a gap of 1.
    float gap = std::max({0.f, (a.center.y - a.halfSegment) - (b.center.y + b.halfSegment),
                          (b.center.y - b.halfSegment) - (a.center.y + a.halfSegment)});
    return dxz + gap * gap <= Sq(a.radius + b.radius);
  }
  if (a.round()) return OverlapRoundBox(a, b);
  if (b.round()) return OverlapRoundBox(b, a);
  return OverlapBoxes(a, b);
}

// The hit is written only when the result is true, so a caller can keep an earlier one across
// misses.
bool SphereCast(Vector3 origin, Vector3 dir, float radius, float maxDistance, const WorldShape& s, ShapeHit& hit) {
  if (s.kind == WorldShape::Kind::Box) return CastBox(origin, dir, radius, maxDistance, s, hit);
  return CastRound(origin, dir, radius, maxDistance, s, hit);
}

}  // namespace shape_math
}  // namespace engine
