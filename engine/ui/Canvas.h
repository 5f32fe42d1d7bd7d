#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace engine {

// What a world-space canvas is seen through (the world's camera).
class CanvasCamera {
 public:
  virtual ~CanvasCamera() = default;
  // Pixels from the bottom left, z the distance in front of the camera.
  virtual Vector3 WorldToScreenPoint(Vector3 world) const = 0;
};

// An interface root. In screen space (the default) its world space is the
// screen (pixels, origin bottom-left): a root canvas fills the screen,
// scaled by its CanvasScaler, and everything under it is drawn in hierarchy
// order, clipped by RectMasks, on top of the world. A world-space root
// canvas instead keeps its own transform and size (world units) and is drawn
// as its `worldCamera` sees it, still on top of the world; it takes no
// pointer events, and without a world camera it draws nothing. A canvas
// under another canvas is drawn as part of it. Canvases with a higher
// sortingOrder are drawn (and hit) above the others.
class Canvas : public Component {
  SK_COMPONENT(Canvas, Component)

 public:
  enum class RenderMode { ScreenSpaceOverlay, WorldSpace };

  int sortingOrder = 0;
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  // A component that is a CanvasCamera (a Camera), for world space.
  Ref<Component> worldCamera;

  // The root canvas's world camera when the root is in world space, else null.
  const CanvasCamera* projection();

  // Screen pixels per canvas unit.
  float scaleFactor() const;
  bool isRootCanvas() const;
  // The topmost canvas this one belongs to (itself when it is a root).
  Canvas* rootCanvas();
  // Canvas units from the canvas's lower-left corner, and back.
  Vector2 ScreenToCanvasPoint(Vector2 screen);
  Vector2 CanvasToScreenPoint(Vector2 canvasPoint);
  // Fits a root canvas to the current screen now.
  void UpdateScale();
  // Fits every canvas and runs every layout group now.
  static void ForceUpdateCanvases();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  float scale_ = 1.f;
  bool fitted_ = false;  // the rectangle was sized to the screen
};

}  // namespace engine
