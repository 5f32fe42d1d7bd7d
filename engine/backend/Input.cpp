/*
 * Turns the window's and injected events into key and pointer state that can be queried for the
 * length of a frame. Poll rebuilds the down and up flags and the event lists from nothing, while
 * held keys, the held pointer and its position carry over. The static functions reach that state
 * through S(), and when it gives null they answer with a default or do nothing. An injected event
 * only waits in a list, so a query made before the next Poll still sees the old state.
 */
#include "engine/backend/Input.h"

#include <array>

#include "engine/core/EngineLocal.h"
#include "engine/platform/Platform.h"

namespace engine {
namespace {
// The key arrays are indexed by key value up to Down; a larger value fails the k < kKeys tests and
// is ignored.
constexpr size_t kKeys = static_cast<size_t>(KeyCode::Down) + 1;

struct InputState {
  std::array<bool, kKeys> held{}, down{}, up{};
  bool pointerHeld = false, pointerDown = false, pointerUp = false;
  Vector2 pointer;
  bool multiTouch = true;
  std::vector<InputEvent> injected;
  std::vector<InputEvent> frame;    // all events of this frame
  std::vector<InputEvent> pointers;  // the pointer ones
  Event<> backKey;
  Event<bool> focus;

  void Install(Engine& e) {
    // The system captures this, so the state must stay at one address for as long as the engine
    // runs it.
    e.AddSystem(Engine::Phase::Input, [this] { Poll(); });
  }
  void Poll() {
    down.fill(false);
    up.fill(false);
    pointerDown = pointerUp = false;
    frame.clear();
    pointers.clear();
    Backend::window().PollEvents(frame);
    // Injected events follow the window's, so the last injected pointer position wins. The list is
    // emptied before any handler runs, so what a handler injects is kept for the next frame.
    frame.insert(frame.end(), injected.begin(), injected.end());
    injected.clear();
    bool back = false;
    std::vector<bool> focusChanges;
    for (const InputEvent& ev : frame) {
      size_t k = static_cast<size_t>(ev.key);
      switch (ev.type) {
        case InputEvent::Type::PointerDown:
          pointerHeld = true;
          pointerDown = true;
          pointer = ev.position;
          pointers.push_back(ev);
          break;
        case InputEvent::Type::PointerMove:
          pointer = ev.position;
          pointers.push_back(ev);
          break;
        case InputEvent::Type::PointerUp:
          pointerHeld = false;
          pointerUp = true;
          pointer = ev.position;
          pointers.push_back(ev);
          break;
        case InputEvent::Type::KeyDown:
          // Only a change of held counts, so a second KeyDown for a held key sets nothing. A press
          // and release in one frame leave held false with both down and up true.
          if (k < kKeys && !held[k]) { held[k] = true; down[k] = true; }
          break;
        case InputEvent::Type::KeyUp:
          // A release with no press before it is dropped: injecting Escape up alone does not raise
          // backKey.
          if (k < kKeys && held[k]) {
            held[k] = false;
            up[k] = true;
            if (ev.key == KeyCode::Escape) back = true;
          }
          break;
        case InputEvent::Type::FocusGained: focusChanges.push_back(true); break;
        case InputEvent::Type::FocusLost: focusChanges.push_back(false); break;
        case InputEvent::Type::Resized:
          if (ev.width > 0 && ev.height > 0) Platform::SetScreenSize(ev.width, ev.height);
          break;
        case InputEvent::Type::Quit:
          if (Engine::HasCurrent()) Engine::Current().RequestQuit();
          break;
      }
    }
    // Raised after the loop, so handlers see the state of the whole frame. Focus changes keep
    // their order; back is raised once, however many Escape releases came.
    for (bool f : focusChanges) focus.Raise(f);
    if (back) backKey.Raise();
  }
};

InputState* S() { return EngineLocal<InputState>::Get(); }
size_t K(KeyCode k) { return static_cast<size_t>(k); }
}  // namespace

void Input::Install() { S(); }

bool Input::GetKey(KeyCode key) { auto* s = S(); return s && K(key) < kKeys && s->held[K(key)]; }
bool Input::GetKeyDown(KeyCode key) { auto* s = S(); return s && K(key) < kKeys && s->down[K(key)]; }
bool Input::GetKeyUp(KeyCode key) { auto* s = S(); return s && K(key) < kKeys && s->up[K(key)]; }
bool Input::GetMouseButton(int b) { auto* s = S(); return s && b == 0 && s->pointerHeld; }
bool Input::GetMouseButtonDown(int b) { auto* s = S(); return s && b == 0 && s->pointerDown; }
bool Input::GetMouseButtonUp(int b) { auto* s = S(); return s && b == 0 && s->pointerUp; }
Vector2 Input::mousePosition() { auto* s = S(); return s ? s->pointer : Vector2{}; }
bool Input::multiTouchEnabled() { auto* s = S(); return s ? s->multiTouch : true; }
void Input::SetMultiTouchEnabled(bool enabled) { if (auto* s = S()) s->multiTouch = enabled; }

Event<>& Input::onBackKey() {
  static Event<> none;
  auto* s = S();
  return s ? s->backKey : none;
}
Event<bool>& Input::onApplicationFocus() {
  static Event<bool> none;
  auto* s = S();
  return s ? s->focus : none;
}

// The next Poll clears and refills this list, so a caller that needs the events for longer must
// copy them.
const std::vector<InputEvent>& Input::pointerEvents() {
  static const std::vector<InputEvent> none;
  auto* s = S();
  return s ? s->pointers : none;
}

void Input::Inject(const InputEvent& e) { if (auto* s = S()) s->injected.push_back(e); }
void Input::InjectPointerDown(Vector2 p) { Inject({InputEvent::Type::PointerDown, p}); }
void Input::InjectPointerMove(Vector2 p) { Inject({InputEvent::Type::PointerMove, p}); }
void Input::InjectPointerUp(Vector2 p) { Inject({InputEvent::Type::PointerUp, p}); }
void Input::InjectKey(KeyCode key, bool down) {
  Inject({down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, {}, key});
}
void Input::InjectFocus(bool focused) {
  Inject({focused ? InputEvent::Type::FocusGained : InputEvent::Type::FocusLost});
}

}  // namespace engine
