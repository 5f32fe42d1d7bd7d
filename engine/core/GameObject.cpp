/*
 * Builds the scene tree's nodes, attaches components to them and carries activation, name lookups
 * and messages through the tree. Each node caches whether it is active in the hierarchy: Create
 * takes this from the parent, and SetActive pushes changes down through UpdateActiveInHierarchy.
 * Hooks that Attach puts off on an inactive object run in that walk once the object becomes
 * active. Create and Attach need a current engine, while Find and the free functions do nothing
 * without one.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

GameObject* GameObject::Create(std::string name, Transform* parent, bool rect) {
  auto* go = new GameObject();
  go->name_ = std::move(name);
  std::unique_ptr<Component> t;
  if (rect) t = std::make_unique<RectTransform>();
  else t = std::make_unique<Transform>();
  go->transform_ = static_cast<Transform*>(t.get());
  t->gameObject_ = go;
  t->transform_ = go->transform_;
  t->awoken_ = true;
  // Slot 0 is filled directly rather than through Attach, so the transform is not registered here
  // and gets no hooks; the hook loop in UpdateActiveInHierarchy starts at 1 to match.
  go->components_.push_back(std::move(t));
  Engine& e = Engine::Current();
  go->sceneHandle_ = e.activeSceneHandle();
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(go->transform_);
    go->activeInHierarchy_ = parent->gameObject()->activeInHierarchy();
  } else {
    e.AddRoot(go);
  }
  go->transform_->RefreshActive();
  return go;
}

GameObject::~GameObject() = default;

RectTransform* GameObject::rectTransform() const {
  return transform_->isRect() ? static_cast<RectTransform*>(transform_) : nullptr;
}

// Only the root's handle counts, so a child moved under another root follows that root's scene
// whatever its own field says.
int GameObject::sceneHandle() const {
  const Transform* t = transform_;
  while (t->parent()) t = t->parent();
  return t->gameObject()->sceneHandle_;
}

namespace {
GameObject* FindIn(GameObject* go, std::string_view name) {
  // An inactive node ends the search of its whole subtree, since nothing below it can be active in
  // the hierarchy.
  if (!go->activeInHierarchy() || go->isDestroying()) return nullptr;
  if (go->name() == name) return go;
  for (Transform* c : go->transform()->children())
    if (GameObject* f = FindIn(c->gameObject(), name)) return f;
  return nullptr;
}
}  // namespace

GameObject* GameObject::Find(std::string_view name) {
  if (!Engine::HasCurrent()) return nullptr;
  size_t slash = name.find('/');
  auto roots = Engine::Current().roots();  // copy: nothing may change it here, but be safe
  // Only the first slash splits: "A/B/C" looks for a root "A" and hands "B/C" to its transform.
  // Roots sharing the name are tried in turn until one has an active match.
  if (slash != std::string_view::npos) {
    std::string_view first = name.substr(0, slash);
    for (GameObject* r : roots) {
      if (r->name() != first || !r->activeInHierarchy()) continue;
      if (Transform* t = r->transform()->Find(name.substr(slash + 1)))
        if (t->gameObject()->activeInHierarchy()) return t->gameObject();
    }
    return nullptr;
  }
  for (GameObject* r : roots)
    if (GameObject* f = FindIn(r, name)) return f;
  return nullptr;
}

Component* GameObject::Attach(std::unique_ptr<Component> c) {
  Component* p = c.get();
  p->gameObject_ = this;
  p->transform_ = transform_;
  p->RefreshActive();
  components_.push_back(std::move(c));
  Engine& e = Engine::Current();
  e.RegisterComponent(p);
  if (activeInHierarchy_ && !e.lifecycleSuspended() && !destroying_) {
    // Set before the call, so that a hook which toggles the object's activity does not run Awake a
    // second time.
    p->awoken_ = true;
    p->Awake();
    // Tested again because Awake may have disabled or destroyed the component, or switched the
    // object off.
    if (p->enabled_ && !p->destroyed_ && activeInHierarchy_) {
      p->enabledCalled_ = true;
      p->OnEnable();
    }
  }
  return p;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* p = transform_->parent();
  // Under an inactive parent only activeSelf_ changes: the effective state stays false, so no hook
  // runs until the parent is activated.
  UpdateActiveInHierarchy(!p || p->gameObject()->activeInHierarchy());
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  // Children depend only on this state and their own flags, so an unchanged state ends the descent
  // here.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Every component is refreshed before the first hook runs, so no hook meets a sibling still
  // holding the old state.
  for (auto& c : components_) c->RefreshReady();
  bool hooks = !(Engine::HasCurrent() && Engine::Current().lifecycleSuspended()) && !destroying_;
  if (hooks) {
    // Walk by index: a hook may add components.
    for (size_t i = 1; i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (c->destroyed_) continue;
      if (now) {
        if (!c->awoken_) { c->awoken_ = true; c->Awake(); }
        // activeInHierarchy_ is read afresh because an earlier hook in this loop may have switched
        // the object off again.
        if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy_) { c->enabledCalled_ = true; c->OnEnable(); }
      } else {
        if (c->enabledCalled_) { c->enabledCalled_ = false; c->OnDisable(); }
        // Outside the OnDisable test, so routines also stop on a component that was already
        // disabled by itself.
        Routines().StopOwner(c->id().Packed());
      }
    }
  }
  // A copy, since a hook may re-parent; on the stack for the usual few
  // children, so that showing and hiding pooled objects allocates nothing.
  const std::vector<Transform*>& kids = transform_->children();
  const size_t n = kids.size();
  if (n == 0) return;
  constexpr size_t kInline = 16;
  Transform* inlineKids[kInline];
  std::vector<Transform*> heapKids;
  Transform** list = inlineKids;
  if (n > kInline) {
    heapKids.assign(kids.begin(), kids.end());
    list = heapKids.data();
  } else {
    std::copy(kids.begin(), kids.end(), inlineKids);
  }
  // Passes the current field rather than `now`: if a hook flipped the state, the nested call has
  // already updated the children, and handing them the old value would undo that.
  for (size_t i = 0; i < n; ++i) list[i]->gameObject()->UpdateActiveInHierarchy(activeInHierarchy_);
}

Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
  for (auto& c : components_)
    if (!c->destroyed_ && typeName == c->TypeName()) return c.get();
  return nullptr;
}

bool GameObject::CallOn(std::string_view method, const MessageArg& arg) {
  // Refs: a method may destroy components of this object. Most objects have
  // few components, so their refs sit on the stack and a message allocates
  // nothing (animation events and trigger contacts are sent every frame).
  constexpr size_t kInline = 16;
  Ref<Component> inlineTargets[kInline];
  std::vector<Ref<Component>> heapTargets;
  const size_t n = components_.size();
  Ref<Component>* targets = inlineTargets;
  if (n > kInline) {
    heapTargets.resize(n);
    targets = heapTargets.data();
  }
  // The targets are fixed before the first call, so a component added by a method does not receive
  // this message.
  for (size_t i = 0; i < n; ++i) targets[i] = Ref<Component>(components_[i].get());
  bool any = false;
  // The call stands on the right of |=, which does not short-circuit, so components after the
  // first receiver are still called.
  for (size_t i = 0; i < n; ++i)
    if (Component* c = targets[i].get()) any |= c->CallMethod(method, arg);
  return any;
}

void GameObject::SendMessage(std::string_view method, const MessageArg& arg, SendMessageOptions options) {
  bool any = CallOn(method, arg);
  if (!any && options == SendMessageOptions::RequireReceiver)
    Log::Warning("SendMessage '", method, "' has no receiver on '", name_, "'");
}

// Gathers the whole subtree, inactive objects included, before sending anything, so methods may
// re-parent or destroy objects without upsetting the walk.
void GameObject::BroadcastMessage(std::string_view method, const MessageArg& arg, SendMessageOptions options) {
  std::vector<Ref<GameObject>> all;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    all.emplace_back(g);
    const auto& ch = g->transform_->children();
    // Pushed in reverse so that the stack yields children in order: for A then B, B goes in first
    // and A comes out first, with its subtree ahead of B.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  bool any = false;
  for (auto& r : all)
    if (GameObject* g = r.get()) any |= g->CallOn(method, arg);
  if (!any && options == SendMessageOptions::RequireReceiver)
    Log::Warning("BroadcastMessage '", method, "' has no receiver under '", name_, "'");
}

void Destroy(Object* obj, float delaySeconds) {
  if (obj && Engine::HasCurrent()) Engine::Current().Destroy(obj, delaySeconds);
}
void DestroyImmediate(Object* obj) {
  if (obj && Engine::HasCurrent()) Engine::Current().DestroyImmediate(obj);
}
void DontDestroyOnLoad(Object* obj) {
  if (!obj || !Engine::HasCurrent()) return;
  GameObject* go = dynamic_cast<GameObject*>(obj);
  // A component stands for the object it sits on, so the whole object is kept.
  if (!go) {
    if (auto* c = dynamic_cast<Component*>(obj)) go = c->gameObject();
  }
  if (go) Engine::Current().DontDestroyOnLoad(go);
}

}  // namespace engine
