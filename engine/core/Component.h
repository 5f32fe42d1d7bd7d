#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Messages.h"
#include "engine/core/Object.h"
#include "engine/time/Routine.h"

namespace engine {

class GameObject;
class Transform;
class Engine;

template <class T>
concept HasRegisterMethods = requires(MethodBuilder<T>& b) { T::RegisterMethods(b); };
template <class T>
void RegisterMethodsOf(MethodTable& t) {
  if constexpr (HasRegisterMethods<T>) {
    MethodBuilder<T> b(t);
    T::RegisterMethods(b);
  }
}

// Declares a component class: its type name, its base, and its table of
// methods callable by name (filled by an optional static
// public `static void RegisterMethods(engine::MethodBuilder<Type>&)`).
#define SK_COMPONENT(Type, Base)                                                                  \
 public:                                                                                          \
  using Super [[maybe_unused]] = Base;                                                            \
  static const char* StaticTypeName() { return #Type; }                                           \
  const char* TypeName() const override { return #Type; }                                         \
  static const ::engine::MethodTable& StaticMethods() {                                           \
    static const ::engine::MethodTable table = [] {                                               \
      ::engine::MethodTable t(&Base::StaticMethods());                                            \
      ::engine::RegisterMethodsOf<Type>(t);                                                      \
      return t;                                                                                   \
    }();                                                                                          \
    return table;                                                                                 \
  }                                                                                               \
  const ::engine::MethodTable& Methods() const override { return StaticMethods(); }               \
                                                                                                  \
 private:

// A routine started by a component; stopping it or the component ends it.
struct Coroutine {
  RoutineScheduler::Id id = 0;
  explicit operator bool() const { return id != 0; }
};

// Base of every behaviour. Hooks run on the main thread in this order:
// Awake (inside AddComponent, or when the object first becomes active),
// OnEnable, Start (before the first Update, never in the frame the component
// was made), Update, LateUpdate, OnDisable, OnDestroy.
class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  // Components come from pools of equal-sized blocks, so that the components
  // the frame loops walk lie close together in memory. In the pooled build a
  // block longer than one 64-byte cache line starts on a line.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  static const char* StaticTypeName() { return "Component"; }
  virtual const char* TypeName() const { return "Component"; }
  static const MethodTable& StaticMethods();
  virtual const MethodTable& Methods() const { return StaticMethods(); }

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const { return transform_; }
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return activeAndEnabled_; }

  template <class T> T* GetComponent() const;
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;

  // Delayed calls by method name on this component, on the scaled clock.
  void Invoke(std::string_view method, float delay);
  void InvokeRepeating(std::string_view method, float delay, float rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking() const;
  bool IsInvoking(std::string_view method) const;

  // Calls a method of this component by name; false when it has none.
  bool CallMethod(std::string_view method, const MessageArg& arg = {});

  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(Coroutine c);
  void StopAllCoroutines();

  bool started() const { return started_; }

  // A byte that a subsystem gives its own component classes (set in their
  // constructors), so that its per-frame walks tell them apart without a
  // cast or a name compare; 0 for every other component.
  uint8_t walkTag() const { return walkTag_; }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  void SetWalkTag(uint8_t tag) { walkTag_ = tag; }

 public:
  // Per-frame hooks; public so that the engine's loops can call them directly.
  virtual void Update() {}
  virtual void LateUpdate() {}

 private:
  friend class GameObject;
  friend class Engine;
  friend class Transform;

  void RefreshReady();
  // Recomputes the cached answer of isActiveAndEnabled.
  void RefreshActive();

  // Hot fields first: the frame loops read them next to the vtable pointer.
  GameObject* gameObject_ = nullptr;
  Transform* transform_ = nullptr;  // the object's, kept here so the loops need not visit the object
  bool ready_ = false;            // started, enabled, alive and active in the hierarchy
  bool activeAndEnabled_ = false;  // enabled, alive and active in the hierarchy
  bool wantsUpdate_ = true;
  bool wantsLateUpdate_ = true;
  uint8_t walkTag_ = 0;
  uint32_t updateIndex_ = UINT32_MAX;
  uint32_t lateIndex_ = UINT32_MAX;
  size_t engineIndex_ = 0;      // slot in the engine's creation-ordered list
  int64_t createdFrame_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
  bool started_ = false;
  bool destroyed_ = false;
};

// An allocator for the small arrays a component reads every frame, from the
// components' pools: beside them on the pools' huge pages rather than on a
// small page of the general heap each. Main thread only, as components are.
template <class T>
struct PoolAllocator {
  static_assert(alignof(T) <= 16, "pool blocks are aligned to 16 bytes");
  using value_type = T;
  using is_always_equal = std::true_type;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(Component::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { Component::operator delete(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

}  // namespace engine
