// Pure 2D polygon geometry of VoskUtils.
#include <algorithm>
#include <cmath>

#include "frame/VoskUtils.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// The frame of a directed line: origin at start, x along end - start.
struct LineFrame {
  // dir has unit length, so moving between the two frames keeps distances, and the local x of the
  // line's end is the line's length.
  Vector2 origin, dir;
  LineFrame(Vector2 start, Vector2 end) : origin(start) {
    // A zero-length line gives angle 0, so its frame falls back to the world x axis.
    float a = VoskUtils::CalcIncludedAngle2D({1.f, 0.f}, end - start) * engine::Mathf::Deg2Rad;
    dir = {std::cos(a), std::sin(a)};
  }
  // (distance along the line, signed offset, left positive)
  Vector2 ToLocal(Vector2 p) const {
    // For a line from (0, 0) to (0, 2), the point (-1, 1) becomes (1, 1): one unit along and one
    // unit to the left.
    Vector2 d = p - origin;
    return {d.x * dir.x + d.y * dir.y, dir.x * d.y - dir.y * d.x};
  }
  Vector2 ToWorld(Vector2 l) const { return {origin.x + dir.x * l.x - dir.y * l.y, origin.y + dir.y * l.x + dir.x * l.y}; }
};

// Turns d a quarter turn counter-clockwise and scales it: direction (1, 0) with length 2 gives (0,
// 2).
Vector2 LeftNormal(Vector2 d, float length) {
  Vector2 n = Vector2{-d.y, d.x}.normalized();
  return n * length;
}

// ---- triangulation on a ring of point indices ----
struct PtIndex {
  // index refers to the input points, while next and prev refer to nodes_. After a split, two
  // nodes can carry the same point index.
  int index;
  int next, prev;
};

// Works on rings of nodes linked through next and prev. Step either cuts one corner off a ring or
// splits the ring in two along a diagonal, and calls itself on what is left until three nodes
// remain. The first failure clears ok_, which makes the remaining steps return at once; triangles
// already written stay in out_ for the caller to discard.
class Triangulator {
 public:
  Triangulator(const std::vector<Vector2>& pts, std::vector<int>& out) : pts_(pts), out_(out) {}

  bool Run() {
    const int n = static_cast<int>(pts_.size());
    nodes_.reserve(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; ++i) nodes_.push_back(PtIndex{i, (i + 1) % n, (i + n - 1) % n});
    // Counts indices, not triangles: a square may write (4 - 2) * 3 = 6.
    limit_ = (n - 2) * 3;
    Step(0);
    return ok_;
  }

 private:
  // Duplicates a node, links included; the caller must relink the copy before any ring is walked.
  int Copy(int node) {
    nodes_.push_back(nodes_[static_cast<size_t>(node)]);
    return static_cast<int>(nodes_.size()) - 1;
  }
  PtIndex& N(int i) { return nodes_[static_cast<size_t>(i)]; }
  void Write(int a, int b, int c) {
    if (static_cast<int>(out_.size()) + 3 > limit_) {
      ok_ = false;  // more triangles than a simple polygon has
      return;
    }
    out_.push_back(N(a).index);
    out_.push_back(N(b).index);
    out_.push_back(N(c).index);
  }
  // Gives -1 when the walk takes more steps than there are nodes, which means the links no longer
  // lead back to start. Step treats that like any ring that is too small.
  int RingSize(int start) {
    int count = 1;
    for (int i = N(start).next; i != start; i = N(i).next)
      if (++count > static_cast<int>(nodes_.size())) return -1;
    return count;
  }

  void Step(int node) {
    if (!ok_) return;
    // depth_ is never decreased, so it counts all calls of Step, not just the nested ones, and
    // bounds the total work.
    if (++depth_ > static_cast<int>(pts_.size()) * 4) {
      ok_ = false;
      return;
    }
    int size = RingSize(node);
    if (size < 3) {
      ok_ = false;
      return;
    }
    if (size == 3) {
      Write(node, N(node).next, N(node).prev);
      return;
    }
    // The leftmost corner of a simple ring cannot be a reflex one, so the triangle it forms with
    // its two neighbours lies on the inner side of that corner.
    int v = node;
    for (int i = N(node).next; i != node; i = N(i).next)
      if (pts_[static_cast<size_t>(N(i).index)].x < pts_[static_cast<size_t>(N(v).index)].x) v = i;
    int vn = N(v).next, vp = N(v).prev;
    const Vector2 P = pts_[static_cast<size_t>(N(v).index)];
    std::vector<Vector2> tri = {P, pts_[static_cast<size_t>(N(vn).index)], pts_[static_cast<size_t>(N(vp).index)]};
    int s = -1;
    float best = 0.f;
    // Looks for ring points inside that triangle, which would make cutting the corner off wrong,
    // and keeps the one nearest to P.
    for (int i = N(vn).next; i != vp; i = N(i).next) {
      Vector2 q = pts_[static_cast<size_t>(N(i).index)];
      if (!VoskUtils::IsPointInPoly2D(q, tri)) continue;
      float d = (q - P).sqrMagnitude();
      if (s < 0 || d < best) {
        s = i;
        best = d;
      }
    }
    if (s >= 0) {
      // Split along the diagonal v-s into two rings.
      int sp = N(s).prev;
      int vCopy = Copy(v), sCopy = Copy(s);
      N(vCopy).next = vn;
      N(vn).prev = vCopy;
      N(sp).next = sCopy;
      N(sCopy).prev = sp;
      N(sCopy).next = vCopy;
      N(vCopy).prev = sCopy;
      N(v).next = s;
      N(s).prev = v;
      Step(vCopy);
      Step(v);
      return;
    }
    // The order corner, next, previous keeps the winding of the ring. Linking vp and vn to each
    // other then takes v out, and the walk goes on with one node fewer.
    Write(v, vn, vp);
    N(vp).next = vn;
    N(vn).prev = vp;
    Step(vp);
  }

  const std::vector<Vector2>& pts_;
  std::vector<int>& out_;
  std::vector<PtIndex> nodes_;
  int limit_ = 0;
  int depth_ = 0;
  bool ok_ = true;
};

// Tests every pair of edges that are not neighbours, so the cost grows with the square of the
// point count. Touching counts as crossing, so a polygon that comes back to one of its own corners
// is rejected too.
bool IsSimple(const std::vector<Vector2>& p) {
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;  // neighbours share a corner
      if (VoskUtils::IsLineSegmentIntersect(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return false;
    }
  }
  return true;
}

// ---- cut by a line on a ring of cut points ----
struct CutPoint {
  // pos is in the polygon's coordinates and invPos is the same point in the frame of the cut line.
  // The links are indices into the ring vector, which stay valid when it grows.
  Vector2 pos, invPos;
  int next = -1, prev = -1;
};

}  // namespace

float VoskUtils::CalcIncludedAngle2D(Vector2 from, Vector2 to) {
  float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  float angle = 0.f;
  // Vectors with almost no length give an angle of 0 instead of a division by zero. The clamp
  // keeps rounding from pushing the cosine past 1, where acos gives NaN.
  if (denom >= 1e-15f)
    angle = std::acos(engine::Mathf::Clamp(Vector2::Dot(from, to) / denom, -1.f, 1.f)) * engine::Mathf::Rad2Deg;
  float crossZ = from.x * to.y - from.y * to.x;
  return crossZ > 0.f ? angle : -angle;
}

// Counts the edges crossed on the way from the point towards smaller x; an odd count means inside.
// An empty polygon contains nothing.
bool VoskUtils::IsPointInPoly2D(Vector2 point, const std::vector<Vector2>& poly) {
  bool inside = false;
  const size_t n = poly.size();
  for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
    const Vector2 pi = poly[i], pj = poly[j];
    // The first test is true only when the edge's ends lie on different sides of the point's
    // height, so a corner shared by two edges is not counted twice and the divisor is never 0.
    // Points on the border fall either way: in the unit square (1, 0.5) is inside and (0, 0.5) is
    // outside.
    if ((point.y < pj.y) != (point.y < pi.y) && point.x > pi.x + (pi.y - point.y) * (pj.x - pi.x) / (pi.y - pj.y))
      inside = !inside;
  }
  return inside;
}

// Returns a cross product, not a yes or no: 0 on the line, positive to the left of start to end,
// negative to the right. For the line (0, 0) to (1, 0), the point (0, 1) gives 1.
float VoskUtils::IsPointOnLine2D(Vector2 p, Vector2 start, Vector2 end) {
  return (start.x - p.x) * (end.y - p.y) - (start.y - p.y) * (end.x - p.x);
}

// The cross product of a - c and b - c. It is computed in float and widened afterwards, so the
// double carries no extra precision.
double VoskUtils::mult(Vector2 a, Vector2 b, Vector2 c) {
  float r = (a.x - c.x) * (b.y - c.y) - (b.x - c.x) * (a.y - c.y);
  return static_cast<double>(r);
}

float VoskUtils::CalcTriangleArea2D(Vector3 p1, Vector3 p2, Vector3 p3) {
  return std::fabs(p1.y * p3.x + p1.x * p2.y + p2.x * p3.y - p1.x * p3.y - p1.y * p2.x - p2.y * p3.x) * 0.5f;
}

// The sum of the triangle areas, independent of winding. Zero also stands for a polygon that
// cannot be triangulated, such as one whose edges cross.
float VoskUtils::CalcPolygonArea2D(const std::vector<Vector2>& points) {
  if (points.size() < 3) return 0.f;
  if (points.size() == 3) return CalcTriangleArea2D(points[0], points[1], points[2]);
  std::vector<int> tris;
  if (!Polygon2Triangles2D(points, tris)) return 0.f;
  float area = 0.f;
  for (size_t i = 0; i + 2 < tris.size(); i += 3)
    area += CalcTriangleArea2D(points[static_cast<size_t>(tris[i])], points[static_cast<size_t>(tris[i + 1])],
                               points[static_cast<size_t>(tris[i + 2])]);
  return area;
}

// Succeeds only when the foot of the perpendicular falls strictly between the two ends; beyond
// them it does not snap to the nearer end but returns false with zeroed outputs. d is signed,
// positive to the left of the line.
bool VoskUtils::ClosestPointOnLine2D(Vector2 point, Vector2 start, Vector2 end, Vector2& retPoint, float& d) {
  LineFrame f(start, end);
  Vector2 l = f.ToLocal(point);
  float L = f.ToLocal(end).x;
  if (l.x > 0.f && l.x < L) {
    d = l.y;
    retPoint = f.ToWorld({l.x, 0.f});
    return true;
  }
  d = 0.f;
  retPoint = {0.f, 0.f};
  return false;
}

// Treats both pairs as endless lines, so the result may lie outside the given points. The lines
// must not be parallel, since a - b is then 0.
Vector2 VoskUtils::CalcLineIntersection2D(Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4) {
  Vector2 d1 = p2 - p1, d2 = p4 - p3;
  float a = d1.y * d2.x, b = d1.x * d2.y;
  float x = (d1.x * (p3.y - p1.y) * d2.x + p1.x * a - p3.x * b) / (a - b);
  float y = (d1.y * (p3.x - p1.x) * d2.y + p1.y * d1.x * d2.y - d1.y * p3.y * d2.x) / (b - a);
  return {x, y};
}

bool VoskUtils::IsLineSegmentIntersect(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
  // The bounding boxes must overlap first. Separate segments on one common line have cross
  // products of 0 and would pass both tests below.
  if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(a.y, b.y) < std::min(c.y, d.y) ||
      std::max(c.x, d.x) < std::min(a.x, b.x) || std::max(c.y, d.y) < std::min(a.y, b.y))
    return false;
  // The product is negative when c and d lie on the same side of the line through a and b. Zero,
  // an end lying on that line, is let through, so touching segments count as meeting.
  if (mult(c, b, a) * mult(b, d, a) < 0.0) return false;
  if (mult(a, d, c) * mult(d, b, c) < 0.0) return false;
  return true;
}

std::vector<Vector2> VoskUtils::BezierCurveWithArray(int precision, const std::vector<Vector2>& points) {
  std::vector<Vector2> out;
  if (points.empty()) return out;
  if (points.size() == 1) return {points[0]};
  precision = std::max(precision, 1);
  std::vector<Vector2> work(points.size());
  // Yields precision + 1 points, both ends of the curve included.
  for (int i = 0; i <= precision; ++i) {
    float t = engine::Mathf::Clamp01((1.f / static_cast<float>(precision)) * static_cast<float>(i));
    work = points;
    // Each pass blends neighbours and leaves one point fewer, until work[0] is the point on the
    // curve. With (0, 0), (1, 2), (2, 0) and t = 0.5, the first pass gives (0.5, 1) and (1.5, 1),
    // the second (1, 1).
    for (size_t level = work.size() - 1; level > 0; --level)
      for (size_t k = 0; k < level; ++k) work[k] = Vector2::Lerp(work[k], work[k + 1], t);
    out.push_back(work[0]);
  }
  return out;
}

// Replaces each corner with precision + 1 points of a curve that starts on the edge before it, is
// drawn towards the corner and ends on the edge after it. The output lies at z = 0.
std::vector<Vector3> VoskUtils::SmoothingPolygon2D(const std::vector<Vector3>& points, float range, int precision,
                                                   bool cornerEquidistance) {
  std::vector<Vector3> out;
  range = engine::Mathf::Clamp01(range);
  precision = std::max(precision, 1);
  // Half the range, so that even at range 1 the curves of two neighbouring corners meet at the
  // middle of their edge and do not overlap.
  const float h = range * 0.5f, step = 1.f / static_cast<float>(precision);
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    Vector2 P{points[i].x, points[i].y};
    Vector2 A{points[(i + n - 1) % n].x, points[(i + n - 1) % n].y};
    Vector2 B{points[(i + 1) % n].x, points[(i + 1) % n].y};
    Vector2 e1 = P + (A - P) * h, e2 = P + (B - P) * h;
    if (cornerEquidistance) {
      // Uses the shorter cut on both sides: edges of length 2 and 6 at range 1 would be cut at 1
      // and 3, and are both cut at 1.
      float d = std::min((P - e1).magnitude(), (P - e2).magnitude());
      e1 = P + (A - P).normalized() * d;
      e2 = P + (B - P).normalized() * d;
    }
    for (int j = 0; j <= precision; ++j) {
      float t = step * static_cast<float>(j);
      Vector2 q1 = Vector2::Lerp(e1, P, t), q2 = Vector2::Lerp(P, e2, t);
      Vector2 q = Vector2::Lerp(q1, q2, t);
      out.emplace_back(q.x, q.y, 0.f);
    }
  }
  return out;
}

// Walks the ring and drops the middle point of three neighbours when their triangle is smaller
// than optimization. The result can start at another point than the input did, and can shrink to
// two points.
std::vector<Vector2> VoskUtils::OptimizePolygon2D(const std::vector<Vector2>& in, float optimization) {
  const int n = static_cast<int>(in.size());
  if (n == 0) return {};
  std::vector<int> next(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) next[static_cast<size_t>(i)] = (i + 1) % n;
  std::vector<bool> gone(static_cast<size_t>(n), false);
  int size = n;
  int first = 0, node = 0;
  auto nx = [&](int i) { return next[static_cast<size_t>(i)]; };
  for (int guard = 0; guard < n * 4 && size >= 3; ++guard) {
    int b = nx(node), c = nx(b);
    Vector2 pn = in[static_cast<size_t>(node)];
    float area = CalcTriangleArea2D(pn, in[static_cast<size_t>(b)], in[static_cast<size_t>(c)]);
    if (area < optimization) {
      // node stays where it is after a removal, so the next round tests it against its new
      // neighbours. With (0, 0), (1, 0), (2, 0), (2, 2), (0, 2) and a limit of 0.1, only (1, 0)
      // goes.
      next[static_cast<size_t>(node)] = c;
      gone[static_cast<size_t>(b)] = true;
      --size;
      if (b == first) break;  // the walk lost its starting node
      continue;
    }
    node = b;
    if (node == first) break;
  }
  std::vector<Vector2> out;
  // Starts from node and not from first, because first may have been dropped while node is still
  // linked.
  int start = node;
  int i = start;
  do {
    out.push_back(in[static_cast<size_t>(i)]);
    i = nx(i);
  } while (i != start && static_cast<int>(out.size()) <= n);
  return out;
}

bool VoskUtils::Polygon2Triangles2D(const std::vector<Vector2>& points, std::vector<int>& triangles) {
  triangles.clear();
  if (points.size() < 3) return false;
  if (!IsSimple(points)) return false;
  Triangulator t(points, triangles);
  if (!t.Run()) {
    // A failed run may already have written some triangles.
    triangles.clear();
    return false;
  }
  return true;
}

bool VoskUtils::Polygon2Triangles2D(const std::vector<Vector3>& points, std::vector<int>& triangles) {
  std::vector<Vector2> flat;
  flat.reserve(points.size());
  for (const Vector3& p : points) flat.emplace_back(p.x, p.y);
  return Polygon2Triangles2D(flat, triangles);
}

// Inserts a node wherever the segment crosses an edge, pairs these cuts along the line, and
// relinks the ring at each pair so that it falls into separate pieces. Each piece is then
// collected by walking from one of its nodes. Returns false when no crossing, or no complete pair,
// is found.
bool VoskUtils::CutPolygon2D(Vector2 start, Vector2 end, const std::vector<Vector2>& points,
                             std::vector<PolygonPointSet>& polygons) {
  polygons.clear();
  const int n = static_cast<int>(points.size());
  if (n < 3) return false;
  const bool inside = IsPointInPoly2D(start, points);
  LineFrame f(start, end);
  const float L = f.ToLocal(end).x;
  std::vector<CutPoint> ring(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CutPoint& c = ring[static_cast<size_t>(i)];
    c.pos = points[static_cast<size_t>(i)];
    c.invPos = f.ToLocal(c.pos);
    c.next = (i + 1) % n;
    c.prev = (i + n - 1) % n;
  }
  auto R = [&](int i) -> CutPoint& { return ring[static_cast<size_t>(i)]; };
  std::vector<int> cuts;  // sorted by local x
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    Vector2 q = R(i).invPos, m = R(j).invPos;
    // A corner exactly on the line counts as lying on the right, so a crossing through a corner is
    // not registered on both of its edges.
    if ((q.y > 0.f) == (m.y > 0.f)) continue;
    if ((q.x < 0.f && m.x < 0.f) || (q.x > L && m.x > L)) continue;
    // Splits the edge in proportion to the distances from the line: heights 1 and -3 with x
    // running from 0 to 4 put the cut at x = 1.
    float xc = q.x + std::fabs(q.y) / (std::fabs(q.y) + std::fabs(m.y)) * (m.x - q.x);
    if (!(xc > 0.f && xc < L)) continue;
    CutPoint c;
    c.invPos = {xc, 0.f};
    c.pos = f.ToWorld({xc, 0.f});
    int before = R(j).prev;  // i, or a cut already inserted on this edge
    c.prev = before;
    c.next = j;
    ring.push_back(c);
    int id = static_cast<int>(ring.size()) - 1;
    R(before).next = id;
    R(j).prev = id;
    // The cuts are kept in order along the line, because consecutive ones are paired below.
    auto at = std::upper_bound(cuts.begin(), cuts.end(), xc, [&](float x, int k) { return x < R(k).invPos.x; });
    cuts.insert(at, id);
  }
  if (cuts.empty()) return false;
  // Takes a cut out of the links but leaves its slot in the vector, so the other indices still
  // hold.
  auto unlink = [&](int id) {
    R(R(id).prev).next = R(id).next;
    R(R(id).next).prev = R(id).prev;
  };
  // When the segment starts inside, its first crossing is an exit with no entry before it, so it
  // cannot form a pair.
  if (inside) {
    unlink(cuts.front());
    cuts.erase(cuts.begin());
  }
  // An odd cut left over means the segment ends inside the polygon, so its last entry has no exit.
  if (cuts.size() % 2 == 1) {
    unlink(cuts.back());
    cuts.pop_back();
  }
  const size_t maxWalk = ring.size() * 2 + 4;
  auto onRing = [&](int node, const std::vector<int>& heads) {
    for (int h : heads) {
      int k = h;
      size_t steps = 0;
      do {
        if (k == node) return true;
        k = R(k).next;
      } while (k != h && ++steps < maxWalk);
    }
    return false;
  };
  std::vector<int> heads;
  // The cut a-b becomes an edge of both pieces, so each end is doubled. For a square 0 to 3 with
  // cut 4 on edge 0-1 and cut 5 on edge 2-3, the ring 0, 4, 1, 2, 5, 3 becomes 6, 1, 2, 7 and 4,
  // 5, 3, 0, where 6 copies 4 and 7 copies 5.
  for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
    int a = cuts[k], b = cuts[k + 1];
    int oldNext = R(a).next, bPrev = R(b).prev;
    // Copied by value, as push_back may move the vector's storage and leave references from R
    // dangling.
    CutPoint p = R(a);
    p.next = oldNext;
    ring.push_back(p);
    int pid = static_cast<int>(ring.size()) - 1;
    CutPoint c = R(b);
    c.next = pid;
    ring.push_back(c);
    int cid = static_cast<int>(ring.size()) - 1;
    R(oldNext).prev = pid;
    R(pid).prev = cid;
    R(bPrev).next = cid;
    R(cid).prev = bPrev;
    R(a).next = b;
    R(b).prev = a;
    // Adds a head only if no known head leads to this node, so a piece touched by several cuts is
    // returned once.
    if (!onRing(pid, heads)) heads.push_back(pid);
    if (!onRing(a, heads)) heads.push_back(a);
  }
  for (int h : heads) {
    PolygonPointSet set;
    int k = h;
    size_t steps = 0;
    do {
      set.Points.push_back(R(k).pos);
      // Cut points have local y = 0 and say nothing about the side; the first point off the line
      // decides.
      if (set.Side == 0 && R(k).invPos.y != 0.f) set.Side = R(k).invPos.y > 0.f ? 1 : -1;
      k = R(k).next;
    } while (k != h && ++steps < maxWalk);
    polygons.push_back(std::move(set));
  }
  return !polygons.empty();
}

// Cuts along two lines, each half of cutLineWidth from the given one, and keeps the pieces left of
// the left line and right of the right line, so the strip between them disappears. Both lines must
// cut the polygon. The result is still true when minArea filters out every piece.
bool VoskUtils::CutPolygon2D(Vector2 start, Vector2 end, float cutLineWidth, float minArea,
                             const std::vector<Vector2>& points, std::vector<PolygonPointSet>& polygons) {
  polygons.clear();
  Vector2 o = LeftNormal(end - start, cutLineWidth * 0.5f);
  std::vector<PolygonPointSet> upper, lower;
  if (!CutPolygon2D(start + o, end + o, points, upper)) return false;
  if (!CutPolygon2D(start - o, end - o, points, lower)) return false;
  for (auto& p : upper)
    if (p.Side == 1 && CalcPolygonArea2D(p.Points) > minArea) polygons.push_back(p);
  for (auto& p : lower)
    if (p.Side == -1 && CalcPolygonArea2D(p.Points) > minArea) polygons.push_back(p);
  return true;
}

// Finds where the borders of a band of the given width meet at the middle point, up on the left
// and down on the right. For (0, 0), (2, 0), (2, 2) and width 2, up is (1, 1) and down is (3, -1).
// Both outputs stay zero unless exactly three points come in.
void VoskUtils::CalcThreePointsIntersection2D(float width, Vector2& up, Vector2& down,
                                              const std::vector<Vector2>& p) {
  up = down = {0.f, 0.f};
  if (p.size() != 3) return;
  Vector2 o1 = LeftNormal(p[1] - p[0], width * 0.5f), o2 = LeftNormal(p[2] - p[1], width * 0.5f);
  up = CalcLineIntersection2D(p[0] + o1, p[1] + o1, p[1] + o2, p[2] + o2);
  down = CalcLineIntersection2D(p[0] - o1, p[1] - o1, p[1] - o2, p[2] - o2);
}

bool VoskUtils::CalcPolygonOutlineBorder2D(const std::vector<Vector2>& pts, float width,
                                           std::vector<Vector2>& borderPoints, std::vector<Vector2>& uvs,
                                           std::vector<int>& triangles, bool calcUv) {
  borderPoints.clear();
  uvs.clear();
  triangles.clear();
  const size_t n = pts.size();
  if (n < 3) return false;
  std::vector<Vector2> ups(n), downs(n);
  for (size_t k = 0; k < n; ++k)
    CalcThreePointsIntersection2D(width, ups[k], downs[k], {pts[(k + n - 1) % n], pts[k], pts[(k + 1) % n]});
  // Without measured uvs, neighbouring edges can share their corner vertices, which makes 2n
  // vertices in up, down order.
  if (!calcUv) {
    for (size_t k = 0; k < n; ++k) {
      borderPoints.push_back(ups[k]);
      borderPoints.push_back(downs[k]);
    }
    const int count = static_cast<int>(borderPoints.size());
    for (int k = 0; k < count - 2; k += 2) triangles.insert(triangles.end(), {k, k + 1, k + 2, k + 1, k + 2, k + 3});
    // Closes the band from the last corner back to the first.
    triangles.insert(triangles.end(), {0, 1, count - 2, 1, count - 1, count - 2});
    for (int i = 0; i < count; ++i) uvs.push_back(i % 2 == 0 ? Vector2{0.5f, 1.f} : Vector2{0.5f, 0.f});
    return true;
  }
  borderPoints.push_back(ups[0]);
  borderPoints.push_back(downs[0]);
  // Each corner but the first is stored twice, and the first again at the end, so edge k owns
  // vertices 4k to 4k + 3 and can have its own u values.
  for (size_t k = 1; k < n; ++k)
    for (int twice = 0; twice < 2; ++twice) {
      borderPoints.push_back(ups[k]);
      borderPoints.push_back(downs[k]);
    }
  borderPoints.push_back(ups[0]);
  borderPoints.push_back(downs[0]);
  const int count = static_cast<int>(borderPoints.size());
  for (int off = 0; off + 3 < count; off += 4)
    triangles.insert(triangles.end(), {off, off + 1, off + 2, off + 1, off + 2, off + 3});
  // Carries the length of the earlier edges into u, so a texture runs on around the outline: on a
  // square of side 2, the edges start from 0, 2, 4 and 6.
  float along = 0.f;
  for (size_t k = 0; k < n; ++k) {
    Vector2 a = pts[k], b = pts[(k + 1) % n];
    LineFrame f(a, b);
    for (int q = 0; q < 4; ++q) {
      Vector2 local = f.ToLocal(borderPoints[k * 4 + static_cast<size_t>(q)]);
      uvs.push_back({local.x + along, q % 2 == 0 ? 1.f : 0.f});
    }
    along += (b - a).magnitude();
  }
  return true;
}

// Builds the outline from a square of side 2r on each point and a band of width 2r along each
// edge. The squares fill the first 4n vertices and 6n indices, the bands the second half, so the
// offsets in both loops must match the sizes assigned here.
void VoskUtils::CalcPolygonOutline(const std::vector<Vector3>& p, float r, std::vector<Vector3>& borderPoints,
                                   std::vector<Vector2>& uvs, std::vector<int>& triangles) {
  const size_t n = p.size();
  borderPoints.assign(n * 8, Vector3{});
  uvs.assign(n * 8, Vector2{});
  triangles.assign(n * 12, 0);
  for (size_t k = 0; k < n; ++k) {
    const size_t b = 4 * k;
    const Vector3 P{p[k].x, p[k].y, 0.f};
    borderPoints[b] = P + Vector3{-r, -r, 0};
    borderPoints[b + 1] = P + Vector3{r, -r, 0};
    borderPoints[b + 2] = P + Vector3{r, r, 0};
    borderPoints[b + 3] = P + Vector3{-r, r, 0};
    uvs[b] = {0, 0};
    uvs[b + 1] = {1, 0};
    uvs[b + 2] = {1, 1};
    uvs[b + 3] = {0, 1};
    const int i = static_cast<int>(b);
    // With a positive r, these triangles and those of the bands below all wind clockwise.
    const int t[6] = {i, i + 2, i + 1, i, i + 3, i + 2};
    std::copy(t, t + 6, triangles.begin() + static_cast<long>(6 * k));
  }
  for (size_t k = 0; k < n; ++k) {
    const size_t b = 4 * n + 4 * k;
    const Vector3 a = p[k], c = p[(k + 1) % n];
    Vector2 m2 = LeftNormal({c.x - a.x, c.y - a.y}, r);
    Vector3 m{m2.x, m2.y, 0.f};
    borderPoints[b] = a + m;
    borderPoints[b + 1] = c + m;
    borderPoints[b + 2] = a - m;
    borderPoints[b + 3] = c - m;
    // The bands sample only the column u = 0.5, while the squares show the whole texture.
    uvs[b] = uvs[b + 1] = {0.5f, 1.f};
    uvs[b + 2] = uvs[b + 3] = {0.5f, 0.f};
    const int i = static_cast<int>(b);
    const int t[6] = {i, i + 1, i + 2, i + 1, i + 3, i + 2};
    std::copy(t, t + 6, triangles.begin() + static_cast<long>(6 * n + 6 * k));
  }
}

// Lays a band of the given width along the edges that face the incoming light. The points are
// first turned so that the light runs along +x, which reduces the facing test and the offset to
// changes in x.
void VoskUtils::CalcPolygonHighlightArea(const std::vector<Vector3>& points, Vector2 lightDirection, float width,
                                         std::vector<Vector3>& vertices, std::vector<int>& triangles,
                                         std::vector<Vector2>& uv) {
  vertices.clear();
  triangles.clear();
  uv.clear();
  LineFrame f({0.f, 0.f}, lightDirection);
  std::vector<Vector2> local;
  local.reserve(points.size());
  for (const Vector3& p : points) local.push_back(f.ToLocal({p.x, p.y}));
  const size_t n = local.size();
  for (size_t j = 0; j < n; ++j) {
    Vector2 s = local[j], e = local[(j + 1) % n];
    Vector2 mid = (s + e) * 0.5f;
    // A point just before the edge's middle, against the light, lies inside the polygon when the
    // edge faces away. On a square lit along +x, the left edge is kept and the right one skipped.
    if (IsPointInPoly2D({mid.x - 0.001f, mid.y}, local)) continue;
    for (Vector2 v : {e, s, s - Vector2{width, 0.f}, e - Vector2{width, 0.f}}) {
      Vector2 w = f.ToWorld(v);
      vertices.emplace_back(w.x, w.y, 0.f);
    }
  }
  // In each group of four, the two vertices on the edge get v = 0 and the two moved out towards
  // the light get v = 1.
  for (size_t j = 0; j < vertices.size(); ++j) uv.push_back({0.5f, static_cast<float>((j / 2) % 2)});
  for (int off = 0; off + 3 < static_cast<int>(vertices.size()); off += 4)
    triangles.insert(triangles.end(), {off, off + 1, off + 2, off, off + 2, off + 3});
}
