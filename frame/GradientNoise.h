#pragma once

namespace Vosk {

// Smooth 2D gradient noise in 0..1: continuous, repeating every 256 units
// on each axis, 0.5 at every whole-number point.
float GradientNoise(float x, float y);

}  // namespace Vosk
