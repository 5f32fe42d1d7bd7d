/*
 * Appends quads and triangles to a mesh and supplies the default graphic, one quad over its
 * rectangle. Each add numbers its indices from the current vertex count, so calls can be mixed on
 * one mesh.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void UIMesh::AddQuad(Vector2 mn, Vector2 mx, Vector2 uvMin, Vector2 uvMax, Color c) {
  // With 4 vertices already there, the quad's indices are 5, 6, 7, 5, 7, 4.
  int base = static_cast<int>(vertices.size());
  vertices.push_back({{mn.x, mn.y}, {uvMin.x, uvMin.y}, c});
  vertices.push_back({{mn.x, mx.y}, {uvMin.x, uvMax.y}, c});
  vertices.push_back({{mx.x, mx.y}, {uvMax.x, uvMax.y}, c});
  vertices.push_back({{mx.x, mn.y}, {uvMax.x, uvMin.y}, c});
  // Both triangles start at the top-left corner: SDL's software renderer
  // copies quads laid out this way as rectangles, far faster than triangles.
  indices.insert(indices.end(), {base + 1, base + 2, base + 3, base + 1, base + 3, base});
}

void UIMesh::AddTriangle(const UIVertex& a, const UIVertex& b, const UIVertex& c) {
  int base = static_cast<int>(vertices.size());
  vertices.push_back(a);
  vertices.push_back(b);
  vertices.push_back(c);
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

RectTransform* Graphic::rectTransform() const { return gameObject() ? gameObject()->rectTransform() : nullptr; }

Canvas* Graphic::canvas() const { return GetComponentInParent<Canvas>(); }

void Graphic::PopulateMesh(UIMesh& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  // v is 1 at the bottom because texture v grows downward. Only color_ goes in; tint_ is not
  // applied here.
  mesh.AddQuad(r.min(), r.max(), {0, 1}, {1, 0}, color_);
}

}  // namespace engine
