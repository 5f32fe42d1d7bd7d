#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Texture.h"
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

class CanvasCamera;

// One run of a graphic's kept triangles drawn with one texture and blend.
struct GraphicMeshPart {
  Texture* texture = nullptr;  // null draws plain vertex colours
  Texture::Variant variant = Texture::Variant::Normal;
  int hue = 0;
  BlendMode blend = BlendMode::Alpha;
  bool needsTexture = false;  // left out while its texture cannot be uploaded
  uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
};

// What a graphic's kept triangles were made from. Everything here is a
// version counter or a small value, so telling a kept mesh is current costs
// a few compares.
struct GraphicMeshKey {
  uint32_t graphicVersion = 0;
  uint32_t transformChanges = 0;
  const Material* material = nullptr;
  uint32_t materialVersion = 0;
  const Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  float alpha = 1.f;
  float scale = 0.f;
  const CanvasCamera* camera = nullptr;
  int screenHeight = 0;
  const void* rasterizer = nullptr;
  bool operator==(const GraphicMeshKey&) const = default;
};

// A graphic's triangles as the canvas draws them, kept between frames and
// made again only when something that shapes them changes. On a
// screen-space canvas the vertices are in output pixels; seen through a
// world camera they are in the graphic's rectangle space and are projected
// each frame.
struct GraphicMesh {
  GraphicMeshKey key;
  bool valid = false;
  bool animated = false;  // made while the graphic said its mesh moves each frame
  uint64_t stamp = 0;     // new with every build
  std::vector<RenderVertex> vertices;
  std::vector<int> indices;  // relative to their part's first vertex
  std::vector<GraphicMeshPart> parts;
  void Clear() {
    vertices.clear();
    indices.clear();
    parts.clear();
  }
};

// Base of everything the canvas draws: a colour, whether raycasts stop on
// it, and a material. The drawn colour is colour x tint, where the tint is
// set by the button or toggle that owns the graphic.
class Graphic : public Component {
  SK_COMPONENT(Graphic, Component)

 public:
  Graphic() { SetWalkTag(kUiWalkGraphic); }
  Color color() const { return color_; }
  void SetColor(Color c) {
    if (c == color_) return;
    color_ = c;
    SetMeshDirty();
  }
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool r) { raycastTarget_ = r; }
  const std::shared_ptr<Material>& material() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> m) {
    if (m == material_) return;
    material_ = std::move(m);
    SetMeshDirty();
  }
  Color tint() const { return tint_; }
  void SetTint(Color c) {
    if (c == tint_) return;
    tint_ = c;
    SetMeshDirty();
  }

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

  // Bumped by every setter that changes how the graphic looks; the canvas
  // makes its kept mesh again when this, its transform, material, canvas
  // group alpha or canvas scale changed.
  uint32_t meshVersion() const { return meshVersion_; }
  // True while the mesh changes every frame by itself (live particles):
  // the canvas then makes it again each frame.
  virtual bool meshAnimated() const { return false; }
  // The canvas's kept mesh of this graphic (made when first drawn, kept
  // apart so that a graphic stays small for the walk), and how often it was
  // made.
  GraphicMesh& drawnMesh() {
    if (!drawn_) drawn_ = std::make_unique<GraphicMesh>();
    return *drawn_;
  }
  uint32_t meshBuilds() const { return meshBuilds_; }
  void CountMeshBuild() { ++meshBuilds_; }

 protected:
  void SetMeshDirty() { ++meshVersion_; }

  Color color_ = Color::white();
  Color tint_ = Color::white();
  bool raycastTarget_ = true;
  float canvasScale_ = 0.f;
  std::shared_ptr<Material> material_;

 private:
  uint32_t meshVersion_ = 0;
  uint32_t meshBuilds_ = 0;
  std::unique_ptr<GraphicMesh> drawn_;
};

}  // namespace engine
