#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Material.h"
#include "engine/ui/Texture.h"
#include "engine/ui/UiWalkTag.h"

namespace engine {

class Canvas;
class RectTransform;

struct UIVertex {
  Vector2 position;  // in the graphic's rectangle space (pivot at the origin)
  Vector2 uv;        // texture coordinates, origin top-left
  Color color;
};

struct UIMesh {
  std::vector<UIVertex> vertices;
  std::vector<int> indices;
  void Clear() { vertices.clear(); indices.clear(); }
  // A rectangle; uvMin is the texture coordinate of its bottom-left corner and
  // uvMax of its top-right one (texture v grows downward).
  void AddQuad(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color c);
  void AddTriangle(const UIVertex& a, const UIVertex& b, const UIVertex& c);
};

// Base of everything the canvas draws: a colour, whether raycasts stop on
// it, and a material. The drawn colour is colour x tint, where the tint is
// set by the button or toggle that owns the graphic.
class Graphic : public Component {
  SK_COMPONENT(Graphic, Component)

 public:
  Graphic() { SetWalkTag(kUiWalkGraphic); }
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool r) { raycastTarget_ = r; }
  const std::shared_ptr<Material>& material() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }
  Color tint() const { return tint_; }
  void SetTint(Color c) { tint_ = c; }

  RectTransform* rectTransform() const;
  // The nearest canvas above (or on) this object.
  Canvas* canvas() const;

  // Fills `mesh` in rectangle space; the texture it samples is mainTexture().
  virtual void PopulateMesh(UIMesh& mesh);
  virtual Texture* mainTexture() { return nullptr; }
  // True when a raycast at this local point should stop here.
  virtual bool IsRaycastLocationValid(Vector2 /*local*/) const { return true; }

  // Screen pixels per canvas unit of the canvas that draws this graphic,
  // handed down by the canvas walk before each PopulateMesh (0 until the
  // first walk reached it).
  void SetCanvasScale(float s) { canvasScale_ = s; }

 protected:
  Color color_ = Color::white();
  Color tint_ = Color::white();
  bool raycastTarget_ = true;
  float canvasScale_ = 0.f;
  std::shared_ptr<Material> material_;
};

}  // namespace engine
