#pragma once
#include <memory>



// One process-wide instance per manager type, made only by Create.
// `instance()` reads empty until then; reading never creates anything.
template <class T>
class Singleton {
 public:
  static T* instance() { return sInstance.get(); }
  // Constructs T once; later calls keep the first object. The instance is
  // stored after the constructor finishes, so a constructor that reads
  // instance() sees it empty.
  static void Create() {
    if (sInstance) return;
    auto made = std::make_unique<T>();
    sInstance = std::move(made);
  }

 protected:
  Singleton() = default;

 private:
  friend struct SingletonTestAccess;
  static inline std::unique_ptr<T> sInstance;
};

// Tests start each case with no instance.
struct SingletonTestAccess {
  template <class T> static void Reset() { Singleton<T>::sInstance.reset(); }
};


