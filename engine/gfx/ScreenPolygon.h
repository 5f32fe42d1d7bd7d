#pragma once
#include <cstdint>

#include "engine/backend/Backend.h"
#include "engine/core/Math.h"

namespace engine {

// What the world's draw list and the interface's meshes both do to put a
// convex polygon on the screen: colour as vertex bytes, the cut at a line
// or plane, and the fan of triangles.

// A colour as the four bytes a vertex carries.
struct VertexColor {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  VertexColor() = default;
  explicit VertexColor(const Color& c) : r(c.R8()), g(c.G8()), b(c.B8()), a(c.A8()) {}
  void ApplyTo(RenderVertex& v) const {
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = a;
  }
};

inline RenderVertex MakeVertex(float x, float y, const Color& c, float u, float v) {
  RenderVertex out{x, y, 255, 255, 255, 255, u, v};
  VertexColor(c).ApplyTo(out);
  return out;
}

// The part of the convex polygon `in` (`count` corners) on the kept side:
// corners where `inside(corner)` holds stay, and where an edge crosses from
// one side to the other `cross(a, b)` gives the corner on the boundary
// between them. Writes at most `capacity` corners to `out`; returns how
// many it wrote.
template <class V, class Inside, class Cross>
int ClipPolygon(const V* in, int count, V* out, int capacity, Inside&& inside, Cross&& cross) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const V& a = in[i];
    const V& b = in[(i + 1) % count];
    const bool aIn = inside(a), bIn = inside(b);
    if (aIn && n < capacity) out[n++] = a;
    if (aIn != bIn && n < capacity) out[n++] = cross(a, b);
  }
  return n;
}

// The triangles of a convex polygon of `count` corners as a fan from its
// first: `triangle(0, i, i + 1)` for each i from 1.
template <class Triangle>
void FanTriangles(int count, Triangle&& triangle) {
  for (int i = 1; i + 1 < count; ++i) triangle(0, i, i + 1);
}

}  // namespace engine
