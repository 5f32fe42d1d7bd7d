#pragma once
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/core/Event.h"

namespace engine {

// Keys, the one finger (the mouse, or a touch that SDL turns into mouse
// events), the back key (Escape), application focus and window close.
// Polled once per frame in the Input phase from the backend's window and
// from events that tests inject. State and handlers belong to the current
// engine context.
class Input {
 public:
  // Starts polling on the current engine (idempotent).
  static void Install();

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);  // went down this frame
  static bool GetKeyUp(KeyCode key);    // came up this frame
  // Button 0 is the finger.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  // Screen pixels, origin bottom-left.
  static Vector2 mousePosition();
  static bool multiTouchEnabled();
  static void SetMultiTouchEnabled(bool enabled);

  // Raised when the back key (Escape) is released.
  static Event<>& onBackKey();
  // Raised with true when the window gains focus, false when it loses it.
  static Event<bool>& onApplicationFocus();

  // The pointer events of this frame, in arrival order.
  static const std::vector<InputEvent>& pointerEvents();

  // Events as if from the window, handled at the next Input phase. Positions
  // are screen pixels with the origin at the bottom-left.
  static void Inject(const InputEvent& e);
  static void InjectPointerDown(Vector2 screen);
  static void InjectPointerMove(Vector2 screen);
  static void InjectPointerUp(Vector2 screen);
  static void InjectKey(KeyCode key, bool down);
  static void InjectFocus(bool focused);
};

}  // namespace engine
