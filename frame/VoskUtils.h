#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/res/Template.h"

// Finding children by name, making objects from templates by resource path,
// and the safe-area margins.
class VoskUtils {
 public:
  // The first direct child named `name`, in child order.
  static engine::GameObject* FindGameObjectByName(engine::GameObject* parent, std::string_view name);
  // Direct children first, then the whole subtree of each child in child
  // order (that child's direct children first again). The root never
  // matches; inactive objects are found.
  static engine::GameObject* FindGameObjectByNameInAllChildren(engine::GameObject* parent, std::string_view name);
  template <class T>
  static T* FindComponent(engine::GameObject* parent, std::string_view name) {
    engine::GameObject* go = FindGameObjectByNameInAllChildren(parent, name);
    return go ? go->GetComponent<T>() : nullptr;
  }

  // Template loading goes through an optional hook (nothing in the game sets one).
  using LoadHook = std::function<std::shared_ptr<const engine::Template>(const std::string&)>;
  static std::shared_ptr<const engine::Template> ResourcesLoad(const std::string& path);
  static engine::Event<const std::string&>::Handle AddResourcesLoad(LoadHook hook);
  static void RemoveResourcesLoad(engine::Event<const std::string&>::Handle h);
  static void OverrideResourcesLoad(LoadHook hook);

  static engine::GameObject* Instantiate(const std::string& path);
  // A copy of the template under `parent` (a scene root when null), keeping
  // the template's own local pose.
  static engine::GameObject* Instantiate(const std::string& path, engine::Transform* parent);
  static engine::GameObject* Instantiate(const std::string& path, engine::Transform* parent, engine::Vector3 localPosition,
                                         engine::Quaternion localRotation, engine::Vector3 localScale);
  static engine::GameObject* AddChild(engine::GameObject* child, engine::Transform* parent);
  static engine::GameObject* AddChild(engine::GameObject* child, engine::Transform* parent,
                                      engine::Vector3 localPosition, engine::Quaternion localRotation,
                                      engine::Vector3 localScale);
  static engine::Transform* CreateTransform(const std::string& name, engine::Transform* parent);
  static engine::GameObject* CreateGameObject(const std::string& name, engine::Transform* parent);
  static engine::GameObject* CreateGameObject(const std::string& name, engine::Transform* parent,
                                              engine::Vector3 localPosition, engine::Quaternion localRotation,
                                              engine::Vector3 localScale);
  // The active scene object named "Canvas" (looked up on every call).
  static engine::GameObject* RootCanvasObject();

  static float safeAreaLeft();
  static float safeAreaTop();
  static float safeAreaRight();
  static float safeAreaBottom();

  // Cached lookups behind the cc<Node> accessors.
  static engine::GameObject* CachedNode(const engine::Component* owner, engine::Ref<engine::GameObject>& cache,
                                        std::string_view name);
};

// Cached node accessors of an interface class, declared in a public section:
//   CC_NODE(bg)              ccbg(), ccbgTransform()
//   CC_COMPONENT(bg, Image)  ccbg_Image()
//   CC_SELF(MyPanel)         ccMyPanel(), ccMyPanelTransform()
//   CC_SELF_COMPONENT(MyPanel, RectTransform)  ccMyPanel_RectTransform()
// A node is searched for from the class's own object on first use and
// searched for again while the cached one is missing or destroyed.
#define CC_NODE(Node)                                                                            \
  engine::GameObject* cc##Node() { return ::VoskUtils::CachedNode(this, m##Node, #Node); }       \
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
