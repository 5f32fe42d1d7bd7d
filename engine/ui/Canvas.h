#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace engine {

// Scales a root canvas from its reference resolution to the screen:
// between matching the width (0) and the height (1), on a log scale.
class CanvasScaler : public Component {
  SK_COMPONENT(CanvasScaler, Component)

 public:
  Vector2 referenceResolution{720.f, 1280.f};
  float matchWidthOrHeight = 0.5f;
  // Screen pixels per canvas unit for a screen of this size.
  float ScaleFor(Vector2 screen) const;
};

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

// Fades, disables or lets raycasts through a whole subtree.
class CanvasGroup : public Component {
  SK_COMPONENT(CanvasGroup, Component)

 public:
  float alpha() const { return alpha_; }
  void SetAlpha(float a) { alpha_ = Mathf::Clamp01(a); }
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

 private:
  float alpha_ = 1.f;
};

// Clips the drawing and the raycasts of its subtree to its rectangle.
class RectMask : public Component {
  SK_COMPONENT(RectMask, Component)

 public:
  // The rectangle in screen pixels (axis-aligned bounds of its corners),
  // seen through `camera` on a world-space canvas.
  Rect ScreenRect(const CanvasCamera* camera = nullptr) const;
};

// Places its active children in a grid of equal cells.
class GridLayoutGroup : public Component {
  SK_COMPONENT(GridLayoutGroup, Component)

 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  Vector4 padding;  // left, right, top, bottom
  Vector2 cellSize{100.f, 100.f};
  Vector2 spacing;
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  int childAlignment = 0;  // a TextAnchor: UpperLeft 0 ... LowerRight 8
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  // Places the children now (the canvas also does it every frame).
  void SetLayout();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
