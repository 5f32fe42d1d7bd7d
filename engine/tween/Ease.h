#pragma once

namespace engine {

// Easing curves: progress 0..1 in, eased progress out (back and elastic
// leave 0..1 on the way). Unset means the engine's default, OutQuad.
enum class Ease {
  Unset,
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InExpo, OutExpo, InOutExpo,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  InElastic, OutElastic, InOutElastic,
};

float EvaluateEase(Ease ease, float t);

}  // namespace engine
