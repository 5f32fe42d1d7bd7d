#pragma once
#include <cstdint>
#include <string>

namespace engine {

// A generation-checked id: slot index plus generation. The all-zero id is empty.
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return index != 0; }
  bool operator==(const ObjectId&) const = default;
  uint64_t Packed() const { return (uint64_t(generation) << 32) | index; }
};

// Base of everything the engine hands out by Ref: game objects and components.
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }

  // The live object with this id, or null once it is gone.
  static Object* Find(ObjectId id);
  static size_t LiveCount();
  // Ends the id now while the memory lives on (the engine frees destroyed
  // objects at the end of the frame, so code running on them stays safe).
  void RetireId();
  bool retired() const { return retired_; }

  // Objects that a service follows (a tween's target) are told to it when
  // their id ends, so that the service needs no lookup per frame to know
  // they are gone. One hook serves the process; it must not destroy objects.
  using RetireHook = void (*)(const Object* o);
  static void SetRetireHook(RetireHook hook) { retireHook_ = hook; }
  void Watch() const { watched_ = true; }

 private:
  ObjectId id_;
  bool retired_ = false;
  mutable bool watched_ = false;
  static inline RetireHook retireHook_ = nullptr;
};

// A handle that reads empty once its object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : id_(p ? static_cast<const Object*>(p)->id() : ObjectId{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(o.get()) {}

  T* get() const { return static_cast<T*>(Object::Find(id_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return id_ == o.id_; }
  bool operator==(const T* p) const { return get() == p; }
  ObjectId id() const { return id_; }
  void Reset() { id_ = {}; }

 private:
  ObjectId id_;
};

}  // namespace engine
