/*
 * Tests the pure geometry in shape_math without any scene: overlaps, swept sphere casts and the
 * segment to box distance. Three small builders make world-space shapes, which feed hand-computed
 * tables and casts first and seeded random trials after. The random trials use one routine to
 * judge another: a cast's distance must be where the overlap test begins to succeed, and the exact
 * segment distance must match a brute-force sampling. A ray is a sphere cast of radius 0
 * throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/physics/Shapes.h"

namespace engine {
namespace {

// Sets just the fields a sphere needs; the others keep WorldShape's defaults.
WorldShape Sphere(Vector3 c, float r) {
  WorldShape s;
  s.kind = WorldShape::Kind::Sphere;
  s.center = c;
  s.radius = r;
  return s;
}
// Builds on Sphere for centre and radius, then changes the kind. halfSegment is half the core line
// without the caps, so a tip lies halfSegment + radius from the centre: centre y 1, radius 1 and
// half 0.5 give a top at 2.5.
WorldShape Capsule(Vector3 c, float r, float halfSegment) {
  WorldShape s = Sphere(c, r);
  s.kind = WorldShape::Kind::Capsule;
  s.halfSegment = halfSegment;
  return s;
}
// The axes are the rotated unit directions, and half[i] is measured along axes[i]. Both must keep
// the order right, up, forward, or a turned box gets its sizes on the wrong sides.
WorldShape Box(Vector3 c, Vector3 half, Quaternion q = Quaternion::identity()) {
  WorldShape s;
  s.kind = WorldShape::Kind::Box;
  s.center = c;
  s.halfExtents = half;
  s.axes[0] = q * Vector3::right();
  s.axes[1] = q * Vector3::up();
  s.axes[2] = q * Vector3::forward();
  return s;
}

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Shapes, OverlapSphereTable) {
  struct Case {
    const char* what;
    Vector3 c;
    float r;
    WorldShape s;
    bool overlap;
  };
  // Touching counts as overlapping: radii 1 and 2 at distance 3 do, 1 and 1.9 do not. The
  // capsule's top is at 2.5, so a sphere of 0.5 at y 3.1 ends at 2.6 and misses, while at 2.9 it
  // reaches 2.4. Off the box corner the gap is 0.4 on each axis, about 0.69 in all, beyond 0.5
  // although each axis alone is within it. The turned box has its half size of 2 along z, so 2.3 -
  // 0.5 = 1.8 is inside.
  const Case cases[] = {
      {"spheres apart", {3, 0, 0}, 1, Sphere({0, 0, 0}, 1.9f), false},
      {"spheres touching", {3, 0, 0}, 1, Sphere({0, 0, 0}, 2.f), true},
      {"beside capsule core", {1.4f, 1.5f, 0}, 0.5f, Capsule({0, 1, 0}, 1, 0.5f), true},
      {"above capsule cap", {0, 3.1f, 0}, 0.5f, Capsule({0, 1, 0}, 1, 0.5f), false},
      {"on capsule cap", {0, 2.9f, 0}, 0.5f, Capsule({0, 1, 0}, 1, 0.5f), true},
      {"near box face", {2.4f, 0, 0}, 0.5f, Box({0, 0, 0}, {2, 1, 1}), true},
      {"off box corner", {2.4f, 1.4f, 1.4f}, 0.5f, Box({0, 0, 0}, {2, 1, 1}), false},
      {"turned box reaches", {0, 0, 2.3f}, 0.5f, Box({0, 0, 0}, {2, 1, 0.2f}, Quaternion::Euler(0, 90, 0)), true},
      {"inside box", {0.1f, 0.1f, 0.1f}, 0.01f, Box({0, 0, 0}, {2, 1, 1}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(shape_math::OverlapSphere(c.c, c.r, c.s), c.overlap) << c.what;
}

TEST(Shapes, OverlapShapesTable) {
  struct Case {
    const char* what;
    WorldShape a, b;
    bool overlap;
  };
  // A unit box turned by 45 degrees reaches sqrt(2), about 1.414, along x. The capsule of radius
  // 0.2 therefore touches at 1.6, where its side is at 1.4, and misses at 1.7. A straight and a
  // turned box meet within 1 + 1.414 = 2.414, so 2.3 overlaps; two turned ones need 2.828, so 2.9
  // is apart.
  const Case cases[] = {
      {"capsules side by side", Capsule({0, 1, 0}, 0.5f, 0.5f), Capsule({0.99f, 1, 0}, 0.5f, 0.5f), true},
      {"capsules stacked apart", Capsule({0, 1, 0}, 0.5f, 0.5f), Capsule({0, 3.1f, 0}, 0.5f, 0.5f), false},
      {"capsule over sphere", Capsule({0, 1, 0}, 0.5f, 0.5f), Sphere({0.3f, 2.3f, 0}, 0.5f), true},
      {"capsule through box", Capsule({0, 0, 0}, 0.2f, 5), Box({0, 0, 0}, {1, 0.1f, 1}), true},
      {"capsule beside turned box", Capsule({1.6f, 0, 0}, 0.2f, 1),
       Box({0, 0, 0}, {1, 1, 1}, Quaternion::Euler(0, 45, 0)), true},
      {"capsule off turned box", Capsule({1.7f, 0, 0}, 0.2f, 1),
       Box({0, 0, 0}, {1, 1, 1}, Quaternion::Euler(0, 45, 0)), false},
      {"boxes apart", Box({0, 0, 0}, {1, 1, 1}), Box({2.1f, 0, 0}, {1, 1, 1}), false},
      {"boxes turned into each other", Box({0, 0, 0}, {1, 1, 1}), Box({2.3f, 0, 0}, {1, 1, 1}, Quaternion::Euler(0, 45, 0)),
       true},
      {"boxes edge to edge apart", Box({0, 0, 0}, {1, 1, 1}, Quaternion::Euler(0, 45, 0)),
       Box({2.9f, 0, 0}, {1, 1, 1}, Quaternion::Euler(0, 45, 0)), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shape_math::Overlap(c.a, c.b), c.overlap) << c.what;
    // Overlap must not depend on argument order, which matters for pairs of different kinds.
    EXPECT_EQ(shape_math::Overlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
  }
}

TEST(Shapes, CastsHitWhereExpected) {
  // One hit record is reused by every cast here, so the casts that must hit use ASSERT: after a
  // miss the checks that follow would have no valid result to read.
  ShapeHit h;
  // A ray along +x onto a sphere.
  ASSERT_TRUE(shape_math::SphereCast({-5, 0, 0}, {1, 0, 0}, 0, 100, Sphere({0, 0, 0}, 1), h));
  EXPECT_NEAR(h.distance, 4, 1e-4f);
  ExpectNear(h.point, {-1, 0, 0});
  ExpectNear(h.normal, {-1, 0, 0});
  // Too short.
  EXPECT_FALSE(shape_math::SphereCast({-5, 0, 0}, {1, 0, 0}, 0, 3.9f, Sphere({0, 0, 0}, 1), h));
  // A swept sphere onto a capsule's side and onto its cap.
  ASSERT_TRUE(shape_math::SphereCast({-5, 1, 0}, {1, 0, 0}, 0.5f, 100, Capsule({0, 1, 0}, 0.5f, 0.5f), h));
  // The centre stops at 5 - 0.5 - 0.5 = 4, both radii taken off. The point below is on the
  // capsule's surface at x -0.5, not at the swept centre.
  EXPECT_NEAR(h.distance, 4, 1e-4f);
  ExpectNear(h.point, {-0.5f, 1, 0});
  ASSERT_TRUE(shape_math::SphereCast({0, 10, 0}, {0, -1, 0}, 0.5f, 100, Capsule({0, 1, 0}, 0.5f, 0.5f), h));
  // The capsule's top is at 1 + 0.5 + 0.5 = 2, and the swept radius adds 0.5.
  EXPECT_NEAR(h.distance, 10 - 2.5f, 1e-4f);
  ExpectNear(h.normal, {0, 1, 0});
  // A ray onto a box face; a ray down onto a turned box.
  ASSERT_TRUE(shape_math::SphereCast({0, 0, -5}, {0, 0, 1}, 0, 100, Box({0, 0, 0}, {1, 1, 2}), h));
  EXPECT_NEAR(h.distance, 3, 1e-4f);
  ExpectNear(h.normal, {0, 0, -1});
  ASSERT_TRUE(shape_math::SphereCast({0.3f, 5, 0.3f}, {0, -1, 0}, 0, 100,
                                     Box({0, 0, 0}, {1, 1, 1}, Quaternion::Euler(0, 30, 0)), h));
  // Turning about y leaves the top face at y 1, so 5 - 1 = 4 whatever the angle.
  EXPECT_NEAR(h.distance, 4, 1e-4f);
  ExpectNear(h.normal, {0, 1, 0});
  // A swept sphere past a box corner touches its rounded corner, not the grown box.
  Vector3 dir = Vector3{1, 0, 1}.normalized();
  ASSERT_TRUE(shape_math::SphereCast({-3, 0, -3}, dir, 0.5f, 100, Box({0, 0, 0}, {1, 1, 1}), h));
  // The edge at x -1, z -1 is 2 * sqrt(2) from the start, and the sphere touches it 0.5 earlier,
  // at about 2.33. A box grown by 0.5 on all sides would report about 2.12.
  EXPECT_NEAR(h.distance, std::sqrt(2.f) * 2.f - 0.5f, 1e-4f);
  ExpectNear(h.point, {-1, 0, -1});
  // Beside a box edge: inside the grown box but clear of the rounded edge, then just touching it.
  EXPECT_FALSE(shape_math::SphereCast({-3, 1.4f, -1.4f}, {1, 0, 0}, 0.5f, 100, Box({0, 0, 0}, {1, 1, 1}), h));
  ASSERT_TRUE(shape_math::SphereCast({-3, 1.3f, -1.3f}, {1, 0, 0}, 0.5f, 100, Box({0, 0, 0}, {1, 1, 1}), h));
  // Now 0.09 + 0.09 = 0.18 is less than 0.25. The corner is touched sqrt(0.07), about 0.26, before
  // the centre reaches x -1, which gives about 1.74.
  EXPECT_NEAR(h.distance, 2.f - std::sqrt(0.25f - 0.18f), 1e-4f);
  ExpectNear(h.point, {-1, 1, -1});
}

TEST(Shapes, CastStartingInsideHitsAtZeroWithOrigin) {
  ShapeHit h;
  const WorldShape shapes[] = {Sphere({0, 0, 0}, 1), Capsule({0, 0, 0}, 1, 1),
                               Box({0, 0, 0}, {1, 1, 1}, Quaternion::Euler(10, 20, 30))};
  for (const auto& s : shapes) {
    // The start lies inside all three shapes. There is no surface to report, so the point is the
    // origin itself and the normal is the cast direction reversed.
    ASSERT_TRUE(shape_math::SphereCast({0.2f, 0.1f, 0}, {1, 0, 0}, 0, 10, s, h));
    EXPECT_EQ(h.distance, 0.f);
    ExpectNear(h.point, {0.2f, 0.1f, 0});
    ExpectNear(h.normal, {-1, 0, 0});
    // A swept sphere whose start merely grazes the shape counts as inside too.
    ASSERT_TRUE(shape_math::SphereCast({0, 0, 1.4f}, {1, 0, 0}, 0.5f, 10, s, h));
    EXPECT_EQ(h.distance, 0.f);
  }
}

// At the reported distance the swept sphere touches the shape, and a little
// earlier it does not: casts agree with overlaps on random shapes.
TEST(Shapes, CastsAgreeWithOverlapsOnRandomShapes) {
  // The fixed seed repeats the same trials on every run, so the index printed with a failure finds
  // its case again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  int hits = 0;
  for (int i = 0; i < 4000; ++i) {
    WorldShape s;
    // Shapes repeat every 3 rounds and plain rays every 4, so over 12 rounds each kind of shape
    // meets both rays and swept spheres. The added 0.1 or 0.2 keeps sizes away from zero.
    switch (i % 3) {
      case 0: s = Sphere({u(rng), u(rng), u(rng)}, 0.2f + std::fabs(u(rng))); break;
      case 1: s = Capsule({u(rng), u(rng), u(rng)}, 0.2f + std::fabs(u(rng)), std::fabs(u(rng))); break;
      default:
        s = Box({u(rng), u(rng), u(rng)}, {0.1f + std::fabs(u(rng)), 0.1f + std::fabs(u(rng)), 0.1f + std::fabs(u(rng))},
                Quaternion::Euler(u(rng) * 180, u(rng) * 180, u(rng) * 180));
    }
    Vector3 origin{u(rng) * 5, u(rng) * 5, u(rng) * 5};
    // Aiming close to the origin, where the shapes are, makes hits frequent.
    Vector3 target{u(rng), u(rng), u(rng)};
    Vector3 dir = (target - origin).normalized();
    float r = i % 4 == 0 ? 0.f : std::fabs(u(rng));
    ShapeHit h;
    // A miss is checked by walking the path in steps of 0.05. The sphere is shrunk by 0.001 there
    // so that a near graze does not fail on rounding.
    if (!shape_math::SphereCast(origin, dir, r, 100, s, h)) {
      // Nothing along the path touches it either.
      for (float t = 0; t < 12; t += 0.05f) ASSERT_FALSE(shape_math::OverlapSphere(origin + dir * t, r - 1e-3f, s)) << i;
      continue;
    }
    ++hits;
    // A distance of 0 means the start already overlaps, so there is no earlier clear position to
    // check.
    if (h.distance == 0.f) {
      EXPECT_TRUE(shape_math::OverlapSphere(origin, r + 1e-4f, s)) << i;
      continue;
    }
    EXPECT_TRUE(shape_math::OverlapSphere(origin + dir * h.distance, r + 1e-3f, s)) << i;
    // Stepping back 0.002 must clear the shape, which proves the distance is the first contact and
    // not one deeper in.
    EXPECT_FALSE(shape_math::OverlapSphere(origin + dir * (h.distance - 2e-3f), r, s)) << i;
    // The point lies on the shape's surface, at the sphere's radius from its centre.
    EXPECT_TRUE(shape_math::OverlapSphere(h.point, 1e-3f, s)) << i;
    EXPECT_NEAR((h.point - (origin + dir * h.distance)).magnitude(), r, 2e-3f) << i;
    EXPECT_NEAR(h.normal.magnitude(), 1.f, 1e-3f) << i;
  }
  // Without this floor the test could pass with hardly any hits to check.
  EXPECT_GT(hits, 1000);
}

TEST(Shapes, SegmentBoxDistanceMatchesSampling) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-3.f, 3.f);
  for (int i = 0; i < 500; ++i) {
    // The box is centred on the origin and aligned to the axes: only its half extents are passed,
    // so the segment is given in the box's own frame.
    Vector3 h{0.2f + std::fabs(u(rng)) * 0.5f, 0.2f + std::fabs(u(rng)) * 0.5f, 0.2f + std::fabs(u(rng)) * 0.5f};
    Vector3 p0{u(rng), u(rng), u(rng)}, p1{u(rng), u(rng), u(rng)};
    float sampled = 1e30f;
    for (int k = 0; k <= 2000; ++k) {
      Vector3 p = p0 + (p1 - p0) * (k / 2000.f);
      // Clamping each coordinate to the half extents gives the box point nearest to p, or p itself
      // when it is inside, which makes the distance 0.
      Vector3 q{std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z)};
      sampled = std::min(sampled, (p - q).sqrMagnitude());
    }
    float exact = shape_math::SegmentBoxDistanceSq(p0, p1, h);
    // Samples can only overestimate the minimum, so exact may not exceed them. The other way, a
    // segment is at most about 10.4 long, so samples are about 0.0052 apart and the nearest is
    // within 0.0026 of the best point, inside the 0.005 allowed.
    EXPECT_LE(exact, sampled + 1e-5f) << i;
    EXPECT_NEAR(std::sqrt(exact), std::sqrt(sampled), 5e-3f) << i;
  }
}

}  // namespace
}  // namespace engine
