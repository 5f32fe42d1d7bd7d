#pragma once
// The tween engine's own data; only the tween sources include this.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/tween/InlineFunction.h"
#include "engine/tween/Tween.h"

namespace engine::tween_detail {

// Up to four floats tweened together (a float, a vector, a colour or Euler
// angles); a shake or punch follows a path of offsets instead.
struct Spec {
  int n = 1;
  float end[4] = {0, 0, 0, 0};
  InlineFunction<void(float*)> read;
  InlineFunction<void(const float*)> apply;
  ObjectId targetObject;
  std::weak_ptr<const void> targetResource;
  bool hasResource = false;
  const void* targetPtr = nullptr;
  float duration = 0.f;
  bool rotation = false;  // angles: the shortest way unless beyond360
  bool beyond360 = false;
  bool snapping = false;
  // Path tweens: fills the offsets from the start when the tween starts.
  InlineFunction<void(std::vector<Vector3>&)> makePath;
  Ease ease = Ease::Unset;
};

Tweener Create(Spec spec);

}  // namespace engine::tween_detail
