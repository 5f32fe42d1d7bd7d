#pragma once
#include <cmath>
#include <functional>

#include "engine/backend/Input.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace testing_support {

// One finger on the engine's input, as a player would use it: presses,
// drags and lifts arrive through the window's event queue, so the event
// system, the buttons and the touch areas see them exactly as they see a
// real touch. Positions are screen pixels, origin bottom-left. The caller
// steps frames between the calls (`step` runs one frame).
class ScriptedFinger {
 public:
  explicit ScriptedFinger(std::function<void()> step) : step_(std::move(step)) {}

  bool down() const { return down_; }
  engine::Vector2 position() const { return at_; }

  void Press(engine::Vector2 at) {
    at_ = at;
    engine::Input::InjectPointerDown(at);
    down_ = true;
    step_();
  }
  void MoveTo(engine::Vector2 at) {
    at_ = at;
    engine::Input::InjectPointerMove(at);
    step_();
  }
  void Lift() {
    engine::Input::InjectPointerUp(at_);
    down_ = false;
    step_();
  }
  // A press and a release on the same spot, one frame apart.
  void Tap(engine::Vector2 at) {
    Press(at);
    Lift();
  }
  // Taps the middle of an interface node (the canvas's world is the screen).
  // False when there is no such node or it is not shown.
  bool TapNode(const engine::GameObject* node) {
    if (!node || !node->activeInHierarchy()) return false;
    engine::Vector3 p = node->transform()->position();
    if (const engine::RectTransform* rt = node->rectTransform()) {
      engine::Vector3 c[4];
      rt->GetWorldCorners(c);
      p = (c[0] + c[2]) * 0.5f;
    }
    Tap({p.x, p.y});
    return true;
  }
  // Keeps the finger down and walks it round a circle of `radius` pixels
  // around `centre`, `frames` frames of `degreesPerFrame` each (the hero
  // then walks in circles). The finger stays down afterwards.
  void Circle(engine::Vector2 centre, float radius, int frames, float degreesPerFrame) {
    if (!down_) Press(centre);
    for (int i = 0; i < frames; ++i) {
      angle_ += degreesPerFrame;
      const float a = angle_ * 3.14159265f / 180.f;
      MoveTo({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
  }

 private:
  std::function<void()> step_;
  engine::Vector2 at_{};
  float angle_ = 0.f;
  bool down_ = false;
};

}  // namespace testing_support
