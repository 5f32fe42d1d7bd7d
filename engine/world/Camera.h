#pragma once
#include <cmath>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Ray.h"
#include "engine/ui/Canvas.h"
#include "engine/world/OrderedSlot.h"

namespace engine {

// A view of the world from its object's position and rotation, looking
// along its forward axis: perspective, or orthographic (parallel rays, a view
// `orthographicSize` world units from its centre to its top edge). Screen
// points are in pixels from the bottom left (y up) with z the distance in
// front of the camera; viewport points are the same in 0..1. The screen is
// the window (or headless surface) size, shared by all cameras. A camera is
// also what a world-space canvas is seen through.
class Camera : public Component, public CanvasCamera {
  SK_COMPONENT(Camera, Component)

 public:
  float fieldOfView = 60.f;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5.f;  // half the view's height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.f};

  // The camera tagged "MainCamera", else the first enabled one; null when none.
  static Camera* main();
  // Counts the times a camera stopped drawing (disabled, or destroyed while
  // enabled). While it holds, every camera that was drawing still is and
  // lives, so a pointer to it may be kept instead of a Ref resolved per use.
  static uint32_t stopCount();
  // Between its OnEnable and its OnDisable.
  bool drawing() const { return drawing_; }
  ~Camera() override;
  static void SetScreenSize(int width, int height);
  static int screenWidth();
  static int screenHeight();

  int pixelWidth() const { return screenWidth(); }
  int pixelHeight() const { return screenHeight(); }
  float aspect() const { return float(pixelWidth()) / float(pixelHeight()); }

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 WorldToScreenPoint(Vector3 world) const override;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // From the near plane through the screen point.
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // The camera's frame: position and unit axes (no scale).
  struct Frame {
    Vector3 position, right, up, forward;
    float tanHalfFov = 0.f, aspect = 1.f;
    bool orthographic = false;
    float orthographicSize = 5.f;
    // Half the view's height at view depth z (1 for orthographic views:
    // their height does not grow with depth).
    float HalfHeight(float z) const { return orthographic ? orthographicSize : tanHalfFov * z; }
    // Camera space: x right, y up, z forward.
    Vector3 ToView(Vector3 world) const {
      Vector3 d = world - position;
      return {Vector3::Dot(d, right), Vector3::Dot(d, up), Vector3::Dot(d, forward)};
    }
    // Viewport point of a world point: x and y 0..1 across the view, z the
    // view depth. A frame taken once projects any number of points.
    Vector3 ToViewport(Vector3 world) const {
      Vector3 v = ToView(world);
      float z = v.z;
      float half = HalfHeight(orthographic ? 1.f : (std::fabs(z) > 1e-20f ? z : 1e-20f));
      return {0.5f + 0.5f * v.x / (half * aspect), 0.5f + 0.5f * v.y / half, z};
    }
    // The world point of a viewport point at view depth vp.z.
    Vector3 FromViewport(Vector3 vp) const {
      float half = HalfHeight(vp.z);
      float x = (vp.x * 2.f - 1.f) * half * aspect;
      float y = (vp.y * 2.f - 1.f) * half;
      return position + right * x + up * y + forward * vp.z;
    }
  };
  // Kept until the camera's pose, view settings or the screen change, so
  // that projecting many points in a frame costs one frame.
  Frame frame() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct FrameKey {
    uint32_t change = 0;
    float fieldOfView = 0.f, orthographicSize = 0.f;
    bool orthographic = false;
    int width = 0, height = 0;
    bool operator==(const FrameKey&) const = default;
  };
  mutable Frame frame_;
  mutable FrameKey frameKey_;
  mutable bool frameKept_ = false;
  bool drawing_ = false;
  friend class WorldRegistry;
  OrderedSlot registrySlot_;
};

}  // namespace engine
