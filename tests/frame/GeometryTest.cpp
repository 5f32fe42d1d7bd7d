/*
 * Checks the plane geometry and color helpers of VoskUtils, first on small shapes whose results
 * can be worked out by hand. Triangulation is also run on hundreds of random polygons, made by two
 * generators that both hand their result to ExpectTrianglesCover. The generators use fixed seeds,
 * so a reported round can be run again. Many helpers write into vectors given by the caller, and
 * the tests reuse these between calls, so leftovers of an earlier call would show up in the size
 * checks.
 */
#include <cmath>
#include <random>

#include "frame/VoskUtils.h"
#include "tests/support/EngineTest.h"

using engine::Vector2;
using engine::Vector3;

namespace {
// Unit square, listed counterclockwise with area 1; the expected areas and sides below rest on
// both facts.
const std::vector<Vector2> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
}

TEST(GeometryTest, AnglesSidesAndPointInPolygon) {
  struct Case { Vector2 to; float angle; };
  // Angles are signed, counterclockwise positive, measured from (1, 0). The opposite direction is
  // expected as -180 and not 180, and a zero vector gives 0.
  const Case cases[] = {{{0, 1}, 90.f}, {{0, -1}, -90.f}, {{-1, 0}, -180.f}, {{1, 0}, 0.f}, {{0, 0}, 0.f}};
  for (const Case& c : cases)
    EXPECT_NEAR(VoskUtils::CalcIncludedAngle2D({1, 0}, c.to), c.angle, 1e-3f) << c.to.x << "," << c.to.y;
  EXPECT_TRUE(VoskUtils::IsPointInPoly2D({0.5f, 0.5f}, kSquare));
  EXPECT_FALSE(VoskUtils::IsPointInPoly2D({2.f, 0.5f}, kSquare));
  // The result is a number and not a flag: zero means the point is on the line.
  EXPECT_EQ(VoskUtils::IsPointOnLine2D({0.5f, 0}, {0, 0}, {1, 0}), 0.f);
  EXPECT_NE(VoskUtils::IsPointOnLine2D({0.5f, 1}, {0, 0}, {1, 0}), 0.f);

  Vector2 foot;
  // Starts at a wrong value, so the 1 expected below must have been written by the call.
  float d = 5.f;
  EXPECT_TRUE(VoskUtils::ClosestPointOnLine2D({0.5f, 1}, {0, 0}, {1, 0}, foot, d));
  EXPECT_NEAR(foot.x, 0.5f, 1e-5f);
  EXPECT_NEAR(foot.y, 0.f, 1e-5f);
  EXPECT_NEAR(d, 1.f, 1e-5f);
  // The foot of (2, 1) would lie at x = 2, past the segment's end at 1. The call then returns
  // false and sets the distance to 0.
  EXPECT_FALSE(VoskUtils::ClosestPointOnLine2D({2, 1}, {0, 0}, {1, 0}, foot, d));
  EXPECT_EQ(d, 0.f);

  EXPECT_TRUE(VoskUtils::IsLineSegmentIntersect({0, 0}, {1, 0}, {1, 0}, {2, 1})) << "touching counts";
  EXPECT_FALSE(VoskUtils::IsLineSegmentIntersect({0, 0}, {1, 0}, {0, 1}, {1, 1}));
  // The lines y = x and y = 2 - x meet at (1, 1).
  Vector2 x = VoskUtils::CalcLineIntersection2D({0, 0}, {2, 2}, {0, 2}, {2, 0});
  EXPECT_NEAR(x.x, 1.f, 1e-5f);
  EXPECT_NEAR(x.y, 1.f, 1e-5f);
}

TEST(GeometryTest, TriangulationAndAreas) {
  std::vector<int> tris;
  EXPECT_FLOAT_EQ(VoskUtils::CalcPolygonArea2D(kSquare), 1.f);
  const std::vector<Vector2> L = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  // Six corners make four triangles, so 12 indices. The area is the 2 by 1 base plus the unit
  // square on top, 3 in all. The corner at (1, 1) points inward, which a simple fan from any
  // corner would not respect in general.
  ASSERT_TRUE(VoskUtils::Polygon2Triangles2D(L, tris));
  EXPECT_EQ(tris.size(), 12u);
  EXPECT_NEAR(VoskUtils::CalcPolygonArea2D(L), 3.f, 1e-5f);
  // Two points make no polygon: the call fails and also clears the 12 indices left from the L.
  EXPECT_FALSE(VoskUtils::Polygon2Triangles2D(std::vector<Vector2>{{0, 0}, {1, 1}}, tris));
  EXPECT_TRUE(tris.empty());
  // A bow tie crosses itself: refused rather than written past its triangles.
  const std::vector<Vector2> bowTie = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  // The edges (0, 0)-(2, 2) and (2, 0)-(0, 2) cross at (1, 1).
  EXPECT_FALSE(VoskUtils::Polygon2Triangles2D(bowTie, tris));
  EXPECT_TRUE(tris.empty());
}

namespace {
// The triangles of a simple polygon: n - 2 of them, each in the polygon's
// winding, covering exactly its area.
void ExpectTrianglesCover(const std::vector<Vector2>& poly, int round) {
  const int n = static_cast<int>(poly.size());
  // Twice the signed area of the polygon: the sign tells the winding, positive for
  // counterclockwise. Doubles keep float rounding out of the reference value.
  double shoelace = 0;
  for (int i = 0; i < n; ++i) {
    const Vector2 a = poly[static_cast<size_t>(i)], b = poly[static_cast<size_t>((i + 1) % n)];
    shoelace += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  std::vector<int> tris;
  // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next round;
  // the round number in the message tells them apart.
  ASSERT_TRUE(VoskUtils::Polygon2Triangles2D(poly, tris)) << "round " << round;
  ASSERT_EQ(tris.size(), static_cast<size_t>(3 * (n - 2))) << "round " << round;
  double sum = 0;
  for (size_t t = 0; t < tris.size(); t += 3) {
    const Vector2 a = poly[static_cast<size_t>(tris[t])], b = poly[static_cast<size_t>(tris[t + 1])],
                  c = poly[static_cast<size_t>(tris[t + 2])];
    // Twice the signed area of this triangle, to be compared in sign with the polygon's own sum.
    double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                   (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    // The product is negative only if the two windings differ. The small allowance lets flat
    // triangles pass whose area rounds to just below zero.
    EXPECT_GE(cross * shoelace, -1e-9) << "every triangle keeps the polygon's winding, round " << round;
    sum += std::fabs(cross) * 0.5;
  }
  // Overlapping triangles would push the sum above the polygon's area, and a gap would leave it
  // below.
  EXPECT_NEAR(sum, std::fabs(shoelace) * 0.5, 1e-4) << "round " << round;
}
}  // namespace

// Random simple polygons star-shaped around the origin, in either winding.
TEST(GeometryTest, TrianglesOfRandomSimplePolygonsCoverTheirArea) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> radius(0.3f, 1.f);
  for (int round = 0; round < 300; ++round) {
    // Gives 3 to 32 corners.
    int n = 3 + static_cast<int>(rng() % 30);
    std::vector<Vector2> poly;
    for (int i = 0; i < n; ++i) {
      // The angle only grows with i and each angle has one radius, so no two edges can cross
      // whatever radii are drawn.
      float a = 2.f * engine::Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
      float r = radius(rng);
      poly.push_back({r * std::cos(a), r * std::sin(a)});
    }
    if (round % 2) std::reverse(poly.begin(), poly.end());
    ExpectTrianglesCover(poly, round);
  }
}

// Random points joined in random order, then untangled (two crossing edges
// are swapped for their uncrossed pair until none cross): simple polygons of
// any shape, deep pockets included.
TEST(GeometryTest, TrianglesOfUntangledRandomPolygonsCoverTheirArea) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-1.f, 1.f);
  // Finds the first pair of crossing edges that are not neighbors and reports the index at which
  // each starts.
  auto crossing = [](const std::vector<Vector2>& p, size_t& ei, size_t& ej) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 2; j < n; ++j) {
        // The first and last edge share point 0. Touching counts as an intersection, so neighbors
        // must be skipped or every polygon would seem crossed; starting j at i + 2 does the same
        // for the other pairs.
        if (i == 0 && j == n - 1) continue;
        if (VoskUtils::IsLineSegmentIntersect(p[i], p[i + 1], p[j], p[(j + 1) % n])) {
          ei = i;
          ej = j;
          return true;
        }
      }
    return false;
  };
  int tested = 0;
  for (int round = 0; round < 150; ++round) {
    // Gives 4 to 19 points; with three there would be no edges to untangle.
    const size_t n = 4 + rng() % 16;
    std::vector<Vector2> poly;
    for (size_t i = 0; i < n; ++i) poly.push_back({coord(rng), coord(rng)});
    size_t i = 0, j = 0;
    int guard = 0;
    // Reversing points i + 1 to j replaces the two crossing edges by i to j and i + 1 to j + 1.
    // With i = 0 and j = 2 the order 0 1 2 3 becomes 0 2 1 3. For a proper crossing this shortens
    // the outline, so it cannot go round in circles; the guard ends the remaining cases.
    while (crossing(poly, i, j) && ++guard < 2000) std::reverse(poly.begin() + static_cast<long>(i) + 1,
                                                                 poly.begin() + static_cast<long>(j) + 1);
    if (guard >= 2000) continue;  // points nearly in line: no clean polygon to test
    ++tested;
    ExpectTrianglesCover(poly, round);
  }
  // Rounds that could not be untangled are skipped, so this keeps the test from passing on too few
  // polygons.
  EXPECT_GT(tested, 100);
}

TEST(GeometryTest, CutsByALineAndByABand) {
  std::vector<VoskUtils::PolygonPointSet> pieces;
  // The cut runs along y = 0.5 and leaves the square on both sides, giving two halves of area 0.5.
  ASSERT_TRUE(VoskUtils::CutPolygon2D({-1, 0.5f}, {2, 0.5f}, kSquare, pieces));
  ASSERT_EQ(pieces.size(), 2u);
  int up = 0, down = 0;
  for (auto& p : pieces) {
    EXPECT_NEAR(VoskUtils::CalcPolygonArea2D(p.Points), 0.5f, 1e-4f);
    up += p.Side == 1;
    down += p.Side == -1;
    // Side 1 is the piece left of the cut's direction: above it.
    for (Vector2 q : p.Points) EXPECT_TRUE(p.Side == 1 ? q.y >= 0.5f - 1e-5f : q.y <= 0.5f + 1e-5f) << p.Side;
  }
  EXPECT_EQ(up, 1);
  EXPECT_EQ(down, 1);
  // This cut ends in the middle of the square, so it crosses only the left edge.
  EXPECT_FALSE(VoskUtils::CutPolygon2D({-1, 0.5f}, {0.5f, 0.5f}, kSquare, pieces)) << "one crossing is dropped";

  ASSERT_TRUE(VoskUtils::CutPolygon2D({-1, 0.5f}, {2, 0.5f}, 0.2f, 0.3f, kSquare, pieces));
  ASSERT_EQ(pieces.size(), 2u);
  // Two pieces of 0.4 leave 0.2 of the square's area for the band that is taken out.
  for (auto& p : pieces) EXPECT_NEAR(VoskUtils::CalcPolygonArea2D(p.Points), 0.4f, 1e-4f);
  // With 0.5 in place of 0.3 neither piece of 0.4 is returned. The call still succeeds, so callers
  // must be ready for an empty list.
  ASSERT_TRUE(VoskUtils::CutPolygon2D({-1, 0.5f}, {2, 0.5f}, 0.2f, 0.5f, kSquare, pieces));
  EXPECT_TRUE(pieces.empty());
}

TEST(GeometryTest, CurvesReductionAndMeshes) {
  // A count of 0 leaves just the two end points; a count of 4 gives 5 points further down, one
  // more than the count.
  auto curve = VoskUtils::BezierCurveWithArray(0, {{0, 0}, {1, 1}, {2, 0}});
  ASSERT_EQ(curve.size(), 2u);
  EXPECT_EQ(curve[0], (Vector2{0, 0}));
  EXPECT_EQ(curve[1], (Vector2{2, 0}));
  EXPECT_TRUE(VoskUtils::BezierCurveWithArray(4, {}).empty());
  EXPECT_EQ(VoskUtils::BezierCurveWithArray(4, {{0, 0}, {1, 1}, {2, 0}}).size(), 5u);

  // The point (0.5, 0) lies on the straight edge from (0, 0) to (1, 0), so dropping it does not
  // change the shape.
  auto reduced = VoskUtils::OptimizePolygon2D({{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.01f);
  EXPECT_EQ(reduced.size(), 4u);
  EXPECT_TRUE(std::find(reduced.begin(), reduced.end(), Vector2{0.5f, 0}) == reduced.end());

  auto smooth = VoskUtils::SmoothingPolygon2D({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0.5f, 4, false);
  EXPECT_EQ(smooth.size(), 20u);

  std::vector<Vector2> border, uvs;
  std::vector<int> tris;
  // Two points for each of the four corners make 8, and each side is a quad of two triangles: 4 *
  // 6 = 24 indices.
  ASSERT_TRUE(VoskUtils::CalcPolygonOutlineBorder2D(kSquare, 0.1f, border, uvs, tris, false));
  EXPECT_EQ(border.size(), 8u);
  EXPECT_EQ(tris.size(), 24u);
  // The last argument doubles the points to 16, four for each side, while the triangle count stays
  // the same.
  ASSERT_TRUE(VoskUtils::CalcPolygonOutlineBorder2D(kSquare, 0.1f, border, uvs, tris, true));
  EXPECT_EQ(border.size(), 16u);
  EXPECT_EQ(uvs.size(), 16u);
  EXPECT_EQ(tris.size(), 24u);
  for (int t : tris) EXPECT_LT(t, 16);

  std::vector<Vector3> outline;
  // Three edges with 8 points and 12 indices each give 24 and 36.
  VoskUtils::CalcPolygonOutline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0.1f, outline, uvs, tris);
  EXPECT_EQ(outline.size(), 24u);
  EXPECT_EQ(tris.size(), 36u);

  std::vector<Vector3> verts;
  std::vector<Vector2> uv;
  // A diamond lit along +x: the two edges on its left face the light.
  VoskUtils::CalcPolygonHighlightArea({{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}}, {1, 0}, 0.1f, verts, tris, uv);
  // Each of the two lit edges becomes a quad of 4 points and 6 indices.
  EXPECT_EQ(verts.size(), 8u);
  EXPECT_EQ(tris.size(), 12u);
  for (const Vector3& v : verts) EXPECT_LE(v.x, 0.f + 1e-5f);
}

TEST(ColorTest, HsvConversions) {
  struct ToHsv { engine::Color c; float h, s, v; };
  // Hue is in degrees. Black has no hue and is marked with -1, while gray gets hue 0 and is told
  // from red by its zero saturation.
  const ToHsv toHsv[] = {{{1, 0, 0}, 0, 1, 1},     {{0, 0, 1}, 240, 1, 1}, {{1, 0, 0.5f}, 330, 1, 1},
                         {{0, 0, 0}, -1, 0, 0},    {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f}};
  for (const ToHsv& c : toHsv) {
    float h, s, v;
    VoskUtils::RGB2HSV(c.c, h, s, v);
    EXPECT_NEAR(h, c.h, 1e-3f) << c.c.r << "," << c.c.g << "," << c.c.b;
    EXPECT_NEAR(s, c.s, 1e-5f);
    EXPECT_NEAR(v, c.v, 1e-5f);
  }
  struct ToRgb { float h, s, v, a; engine::Color c; };
  // Hue 480 is one full turn past 120 and gives the same green. A hue of -120 is also expected to
  // give green, not the blue that adding a turn (240) would give. A value of 2 is limited to 1,
  // and alpha passes through.
  const ToRgb toRgb[] = {{120, 1, 1, 1, {0, 1, 0, 1}},
                         {-120, 1, 1, 1, {0, 1, 0, 1}},
                         {480, 1, 1, 1, {0, 1, 0, 1}},
                         {0, 0, 2, 0.5f, {1, 1, 1, 0.5f}}};
  for (const ToRgb& c : toRgb) {
    engine::Color got = VoskUtils::HSV2RGB(c.h, c.s, c.v, c.a);
    EXPECT_NEAR(got.r, c.c.r, 1e-5f) << "hue " << c.h;
    EXPECT_NEAR(got.g, c.c.g, 1e-5f) << "hue " << c.h;
    EXPECT_NEAR(got.b, c.c.b, 1e-5f) << "hue " << c.h;
    EXPECT_FLOAT_EQ(got.a, c.c.a);
  }
  // Going to two dimensions drops z and coming back sets it to 0, so the 3 is lost on the round
  // trip.
  auto v2 = VoskUtils::V3sToV2s({{1, 2, 3}});
  ASSERT_EQ(v2.size(), 1u);
  EXPECT_EQ(v2[0], (Vector2{1, 2}));
  EXPECT_EQ(VoskUtils::V2sToV3s(v2)[0], (Vector3{1, 2, 0}));
}
