#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Messages.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

// A node of the scene tree: a name, an active flag, a layer, a transform and
// components in the order they were added. Made and owned by the engine.
class GameObject : public Object {
 public:
  // Makes an object under `parent` (a scene root when null). A `rect` object
  // carries a RectTransform, as every interface object does.
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr, bool rect = false);
  // The first active object with this name (or "a/b" path from a root), depth first.
  static GameObject* Find(std::string_view name);

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  Transform* transform() const { return transform_; }
  RectTransform* rectTransform() const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  int layer() const { return layer_; }
  void SetLayer(int layer) {
    int l = layer < 0 ? 0 : (layer > 31 ? 31 : layer);
    if (l != layer_) ++layerChanges_;
    layer_ = l;
  }
  // Counts layer changes of all objects, so that caches of layers (physics)
  // know when to look again.
  static uint64_t layerChangeCount() { return layerChanges_; }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  int sceneHandle() const;
  bool isDestroying() const { return destroying_; }

  template <class T, class... A> T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* p = c.get();
    // Only classes that override a per-frame hook are walked for it.
    c->wantsUpdate_ = OverridesUpdate<T>();
    c->wantsLateUpdate_ = OverridesLateUpdate<T>();
    Attach(std::move(c));
    return p;
  }
  // Adds a component made elsewhere (the template loader's factories).
  Component* AddComponent(std::unique_ptr<Component> c) { return Attach(std::move(c)); }

  template <class T> T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* p = dynamic_cast<T*>(c.get())) return p;
    return nullptr;
  }
  template <class T> std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    return out;
  }
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(this, includeInactive, out);
    return out;
  }
  template <class T> T* GetComponentInParent() const;
  Component* GetComponentByTypeName(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the method on every component that has it.
  void SendMessage(std::string_view method, const MessageArg& arg = {},
                   SendMessageOptions options = SendMessageOptions::RequireReceiver);
  void BroadcastMessage(std::string_view method, const MessageArg& arg = {},
                        SendMessageOptions options = SendMessageOptions::RequireReceiver);

  ~GameObject() override;

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  GameObject() = default;
  Component* Attach(std::unique_ptr<Component> c);
  void UpdateActiveInHierarchy(bool parentActive);
  bool CallOn(std::string_view method, const MessageArg& arg);
  template <class T>
  static void CollectInChildren(const GameObject* go, bool includeInactive, std::vector<T*>& out) {
    if (!includeInactive && !go->activeInHierarchy_) return;
    for (auto* c : go->GetComponents<T>()) out.push_back(c);
    for (Transform* ch : go->transform_->children()) CollectInChildren<T>(ch->gameObject(), includeInactive, out);
  }

  template <class T> static constexpr bool OverridesUpdate() {
    if constexpr (requires { &T::Update; }) return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    else return true;  // overridden in a private or protected section
  }
  template <class T> static constexpr bool OverridesLateUpdate() {
    if constexpr (requires { &T::LateUpdate; })
      return !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    else return true;
  }

  std::string name_;
  Transform* transform_ = nullptr;  // also components_[0]
  std::vector<std::unique_ptr<Component>> components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  int sceneHandle_ = 0;
  size_t rootIndex_ = SIZE_MAX;  // its place in the engine's roots while it is one
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
  static inline uint64_t layerChanges_ = 0;
};

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* p = GetComponent<T>()) return p;
  for (Transform* ch : transform_->children())
    if (T* p = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return p;
  return nullptr;
}
template <class T> T* GameObject::GetComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (T* p = t->gameObject()->GetComponent<T>()) return p;
  return nullptr;
}
template <class T> T* Component::GetComponent() const { return gameObject_ ? gameObject_->GetComponent<T>() : nullptr; }
template <class T> T* Component::GetComponentInChildren(bool inc) const {
  return gameObject_ ? gameObject_->GetComponentInChildren<T>(inc) : nullptr;
}
template <class T> T* Component::GetComponentInParent() const {
  return gameObject_ ? gameObject_->GetComponentInParent<T>() : nullptr;
}

// Destruction and keeping, as free functions on any object.
void Destroy(Object* obj, float delaySeconds = 0.f);
void DestroyImmediate(Object* obj);
void DontDestroyOnLoad(Object* obj);

}  // namespace engine
