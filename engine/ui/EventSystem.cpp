/*
 * Replays the frame's pointer events in order against the interface. Each down, move or up first
 * moves the pointer, which raycasts and sends exits and enters; a press or release then acts on
 * what that raycast found. One PointerEventData is shared by all steps and handlers: the targets
 * and click eligibility set by a press live there until a drag or the release clears them. Layout
 * is updated once before the batch, because hits are tested against the rectangles.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/EngineLocal.h"
#include "engine/backend/Input.h"
#include "engine/time/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"

namespace engine {

EventSystem* EventSystem::current() { return EngineLocal<EventSystem>::Get(); }

void EventSystem::Install(Engine& e) {
  Input::Install();  // polled first, in the same phase
  e.AddSystem(Engine::Phase::Input, [] {
    if (EventSystem* s = EngineLocal<EventSystem>::Find()) s->Process();
  });
}

void EventSystem::SetSelectedGameObject(GameObject* go) { selected_ = Ref<GameObject>(go); }

void EventSystem::RaycastAll(Vector2 screen, std::vector<RaycastResult>& out) const {
  out.clear();
  UiSystem* ui = UiSystem::Find();
  if (!ui) return;
  int depth = 0;
  ui->Walk([&](const GraphicVisit& v) {
    // Counted before any rejection, so depth is the place in the whole walk: hits on the 2nd and
    // 5th graphics get depths 2 and 5, and the reverse at the end puts 5 first.
    ++depth;
    Graphic* g = v.graphic;
    if (!g->raycastTarget() || !v.blocksRaycasts) return;
    if (v.camera) return;  // world-space canvases take no pointer events
    if (v.clipped && !v.clip.Contains(screen)) return;
    RectTransform* rt = g->rectTransform();
    if (!rt) return;
    Vector3 local = rt->InverseTransformPoint({screen.x, screen.y, 0.f});
    Rect r = rt->rect();
    Vector2 p{local.x, local.y};
    // All four edges are inclusive, so a point on an edge shared by two graphics hits both.
    if (!(p.x >= r.x && p.x <= r.xMax() && p.y >= r.y && p.y <= r.yMax())) return;
    if (!g->IsRaycastLocationValid(p)) return;
    out.push_back(RaycastResult{Ref<GameObject>(g->gameObject()), Ref<Graphic>(g), screen, depth});
  });
  std::reverse(out.begin(), out.end());
}

RaycastResult EventSystem::Raycast(Vector2 screen) const {
  std::vector<RaycastResult> hits;
  RaycastAll(screen, hits);
  return hits.empty() ? RaycastResult{{}, {}, screen, 0} : hits.front();
}

void EventSystem::Process() {
  // Copy: a handler may inject more events (they wait for the next frame).
  auto events = Input::pointerEvents();
  if (events.empty()) return;
  if (UiSystem* ui = UiSystem::Find()) ui->UpdateLayout();
  for (const InputEvent& ev : events) {
    switch (ev.type) {
      case InputEvent::Type::PointerDown:
        // Press does no raycast of its own; it reads the one this move stores.
        Move(ev.position);
        Press(ev.position);
        break;
      case InputEvent::Type::PointerMove: Move(ev.position); break;
      case InputEvent::Type::PointerUp:
        Move(ev.position);
        Release(ev.position);
        break;
      default: break;
    }
  }
}

void EventSystem::Move(Vector2 pos) {
  PointerEventData& e = pointer_;
  e.delta = pos - e.position;
  e.position = pos;
  e.pointerCurrentRaycast = Raycast(pos);
  EnterExit(e.pointerCurrentRaycast.gameObject.get());
  // On the move that leads a first press, pressed is still false, so the jump to the press point
  // starts no drag.
  if (e.pressed) Drag();
}

void EventSystem::EnterExit(GameObject* target) {
  PointerEventData& e = pointer_;
  GameObject* old = e.pointerEnter.get();
  if (old == target) return;
  // The closest object that both the old and the new target sit under.
  GameObject* common = nullptr;
  if (old && target) {
    for (Transform* a = old->transform(); a && !common; a = a->parent())
      for (Transform* b = target->transform(); b; b = b->parent())
        if (a == b) { common = a->gameObject(); break; }
  }
  // Both lists are filled before any handler runs, since a handler may destroy or reparent
  // objects; each Ref is read again just before its call. Going from A/B/C to A/D exits C then B
  // and enters D, while A hears nothing.
  std::vector<Ref<GameObject>> exits, enters;
  for (Transform* t = old ? old->transform() : nullptr; t && t->gameObject() != common; t = t->parent())
    exits.emplace_back(t->gameObject());
  for (Transform* t = target ? target->transform() : nullptr; t && t->gameObject() != common; t = t->parent())
    enters.emplace_back(t->gameObject());
  e.pointerEnter = Ref<GameObject>(target);
  for (auto& r : exits)
    if (GameObject* g = r.get()) Execute<IPointerExitHandler>(g, e, &IPointerExitHandler::OnPointerExit);
  for (auto& r : enters)
    if (GameObject* g = r.get()) Execute<IPointerEnterHandler>(g, e, &IPointerEnterHandler::OnPointerEnter);
}

void EventSystem::Press(Vector2 pos) {
  PointerEventData& e = pointer_;
  e.pressed = true;
  e.eligibleForClick = true;
  e.delta = {};
  e.dragging = false;
  e.useDragThreshold = true;
  e.pressPosition = pos;
  e.pointerPressRaycast = e.pointerCurrentRaycast;
  GameObject* hit = e.pointerCurrentRaycast.gameObject.get();
  // Pressing anything but the selected object's subtree drops the selection.
  GameObject* selectable = GetEventHandler<Selectable>(hit);
  // A press on empty space finds no Selectable, so it clears the selection too.
  if (selectable != selected_.get()) SetSelectedGameObject(nullptr);
  GameObject* press = ExecuteHierarchy<IPointerDownHandler>(hit, e, &IPointerDownHandler::OnPointerDown);
  // An object that handles clicks but not downs must still be recorded as the press target, or
  // Release would have nothing to match the click against.
  if (!press) press = GetEventHandler<IPointerClickHandler>(hit);
  e.pointerPress = Ref<GameObject>(press);
  e.rawPointerPress = Ref<GameObject>(hit);
  float now = Time::unscaledTime();
  // Presses at 1.0, 1.2 and 1.4 seconds count 1, 2, 3; one at 1.8 starts again at 1. Position
  // plays no part.
  e.clickCount = now - e.clickTime < 0.3f ? e.clickCount + 1 : 1;
  e.clickTime = now;
  e.pointerDrag = Ref<GameObject>(GetEventHandler<IDragHandler>(hit));
  // Runs after useDragThreshold was set to true above, so a handler can turn it off for this press
  // and have the drag begin on the first movement.
  if (GameObject* d = e.pointerDrag.get())
    Execute<IInitializePotentialDragHandler>(d, e, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void EventSystem::Drag() {
  PointerEventData& e = pointer_;
  GameObject* drag = e.pointerDrag.get();
  if (!drag) return;
  if (!e.dragging) {
    if (e.delta.x == 0.f && e.delta.y == 0.f) return;
    float t = static_cast<float>(pixelDragThreshold);
    // Measured from the press point, not from the last event, and compared squared: with a
    // threshold of 10, an offset of (6, 8) gives 100 and begins the drag.
    bool past = !e.useDragThreshold || (e.position - e.pressPosition).sqrMagnitude() >= t * t;
    if (!past) return;
    Execute<IBeginDragHandler>(drag, e, &IBeginDragHandler::OnBeginDrag);
    e.dragging = true;
    e.eligibleForClick = false;
    // A press taken by another object than the drag ends here.
    GameObject* press = e.pointerPress.get();
    // Resetting pointerPress here keeps Release from sending this object a second up.
    if (press && press != e.pointerDrag.get()) {
      Execute<IPointerUpHandler>(press, e, &IPointerUpHandler::OnPointerUp);
      e.pointerPress.Reset();
      e.rawPointerPress.Reset();
    }
  }
  // Drags are sent for movement only (a release where the finger already is sends none).
  if (e.delta.x == 0.f && e.delta.y == 0.f) return;
  // Fetched again because the handlers called above may have destroyed the drag target.
  if (GameObject* d = e.pointerDrag.get()) Execute<IDragHandler>(d, e, &IDragHandler::OnDrag);
}

void EventSystem::Release(Vector2) {
  PointerEventData& e = pointer_;
  if (!e.pressed) return;
  GameObject* press = e.pointerPress.get();
  if (press) Execute<IPointerUpHandler>(press, e, &IPointerUpHandler::OnPointerUp);
  GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(e.pointerCurrentRaycast.gameObject.get());
  // The click needs the release to resolve to the same handler as the press, so pressing a
  // button's label and releasing on its icon still clicks the button. pointerPress is read again
  // in case the up handler destroyed it.
  if (press && e.pointerPress.get() == press && clickHandler == press && e.eligibleForClick)
    Execute<IPointerClickHandler>(press, e, &IPointerClickHandler::OnPointerClick);
  if (e.dragging)
    if (GameObject* d = e.pointerDrag.get()) Execute<IEndDragHandler>(d, e, &IEndDragHandler::OnEndDrag);
  // Cleared only after the handlers ran, so OnEndDrag still sees dragging and pointerDrag. The
  // click time and count stay for the next press.
  e.pressed = false;
  e.eligibleForClick = false;
  e.dragging = false;
  e.pointerPress.Reset();
  e.rawPointerPress.Reset();
  e.pointerDrag.Reset();
}

}  // namespace engine
