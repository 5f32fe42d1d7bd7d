#pragma once
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace engine {
class Component;
}

// The object named `name` below `owner`'s object (the whole subtree), kept
// in `cache` and searched for again while the cached one is missing or
// destroyed; null when there is none. Behind the cc<Node> accessors.
engine::GameObject* CachedChildNode(const engine::Component* owner, engine::Ref<engine::GameObject>& cache,
                                    std::string_view name);

// Cached node accessors of an interface class, declared in a public section:
//   CC_NODE(bg)              ccbg(), ccbgTransform()
//   CC_COMPONENT(bg, Image)  ccbg_Image()
//   CC_SELF(MyPanel)         ccMyPanel(), ccMyPanelTransform()
//   CC_SELF_COMPONENT(MyPanel, RectTransform)  ccMyPanel_RectTransform()
// A node is searched for from the class's own object on first use and
// searched for again while the cached one is missing or destroyed.
#define CC_NODE(Node)                                                                            \
  engine::GameObject* cc##Node() { return ::CachedChildNode(this, m##Node, #Node); }       \
  engine::Transform* cc##Node##Transform() {                                                     \
    if (engine::Transform* t = m##Node##Transform.get()) return t;                               \
    engine::GameObject* go = cc##Node();                                                         \
    m##Node##Transform = go ? go->transform() : nullptr;                                         \
    return m##Node##Transform.get();                                                             \
  }                                                                                              \
  engine::Ref<engine::GameObject> m##Node;                                                       \
  engine::Ref<engine::Transform> m##Node##Transform;

#define CC_COMPONENT(Node, Type)                                                                 \
  Type* cc##Node##_##Type() {                                                                    \
    if (Type* c = m##Node##_##Type.get()) return c;                                              \
    engine::GameObject* go = cc##Node();                                                         \
    m##Node##_##Type = go ? go->GetComponent<Type>() : nullptr;                                  \
    return m##Node##_##Type.get();                                                               \
  }                                                                                              \
  engine::Ref<Type> m##Node##_##Type;

#define CC_SELF(Class)                                                                           \
  engine::GameObject* cc##Class() { return gameObject(); }                                       \
  engine::Transform* cc##Class##Transform() { return transform(); }

#define CC_SELF_COMPONENT(Class, Type)                                                           \
  Type* cc##Class##_##Type() {                                                                   \
    if (Type* c = m##Class##_##Type.get()) return c;                                             \
    m##Class##_##Type = GetComponent<Type>();                                                    \
    return m##Class##_##Type.get();                                                              \
  }                                                                                              \
  engine::Ref<Type> m##Class##_##Type;
