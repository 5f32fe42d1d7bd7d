#pragma once
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

// Turns the finger's moves, presses and releases into interface events:
// down, up, click, enter, exit, begin drag, drag and end drag, sent to the
// handler components of the object hit and, for down, click and drags, of
// its nearest ancestor that has one. A press that moves past the drag
// threshold begins a drag and gives no click. One per engine context; it
// runs in the Input phase, so it works at any time scale.
class EventSystem {
 public:
  // The current engine's event system, made on first use.
  static EventSystem* current();

  int pixelDragThreshold = 10;

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(GameObject* go);
  // Every raycast target under the screen point, top-most first.
  void RaycastAll(Vector2 screen, std::vector<RaycastResult>& out) const;
  RaycastResult Raycast(Vector2 screen) const;
  bool IsPointerOverGameObject() const { return static_cast<bool>(pointer_.pointerEnter); }
  // The finger's event data (the same object every handler gets).
  PointerEventData& pointer() { return pointer_; }

  // Handlers on one object, and the nearest ancestor-or-self with one.
  template <class H> static bool Execute(GameObject* go, PointerEventData& e, void (H::*fn)(PointerEventData&));
  template <class H> static GameObject* GetEventHandler(GameObject* go);
  template <class H>
  static GameObject* ExecuteHierarchy(GameObject* go, PointerEventData& e, void (H::*fn)(PointerEventData&));

  void Install(Engine& e);
  // Handles this frame's pointer events (the Input phase calls it).
  void Process();

 private:
  void Move(Vector2 pos);
  void Press(Vector2 pos);
  void Release(Vector2 pos);
  void Drag();
  void EnterExit(GameObject* target);

  PointerEventData pointer_{this};
  Ref<GameObject> selected_;
};

template <class H>
bool EventSystem::Execute(GameObject* go, PointerEventData& e, void (H::*fn)(PointerEventData&)) {
  if (!go) return false;
  Ref<GameObject> keep(go);
  std::vector<Ref<Component>> targets;
  for (const auto& c : go->components())
    if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) targets.emplace_back(c.get());
  for (auto& t : targets) {
    Component* c = t.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    (dynamic_cast<H*>(c)->*fn)(e);
  }
  return !targets.empty();
}

template <class H>
GameObject* EventSystem::GetEventHandler(GameObject* go) {
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    GameObject* g = t->gameObject();
    for (const auto& c : g->components())
      if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return g;
  }
  return nullptr;
}

template <class H>
GameObject* EventSystem::ExecuteHierarchy(GameObject* go, PointerEventData& e, void (H::*fn)(PointerEventData&)) {
  GameObject* h = GetEventHandler<H>(go);
  if (h) Execute<H>(h, e, fn);
  return h;
}

}  // namespace engine
