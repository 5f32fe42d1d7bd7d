#pragma once
#include "engine/core/Component.h"

// Fits a world-space canvas and its orthographic world camera, once at the
// start, so that at least MinWidth x MinHeight canvas units are visible:
// the canvas is scaled to Scale world units per canvas unit, the camera's
// orthographic size is chosen for the screen's shape, and the canvas
// rectangle is sized to what the camera then shows. A later change of
// screen size is not followed.
class CanvasScalerAdjust : public engine::Component {
  SK_COMPONENT(CanvasScalerAdjust, engine::Component)

 public:
  float Scale = 0.01f;  // world units per canvas unit
  float MinWidth = 768.f;
  float MinHeight = 1280.f;

  // Fits now; false (logged, nothing changed) without a world-space canvas
  // with a rectangle and an orthographic world camera, or with a scale or
  // minimum that is not positive.
  bool Fit();

 protected:
  void Start() override { Fit(); }
};
