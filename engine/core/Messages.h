#pragma once
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "engine/core/NameMap.h"

namespace engine {

class Component;

// The argument of a message sent by method name: empty, a string, or any value.
using MessageArg = std::any;

// The methods of one component class that can be called by name, with a link
// to its base class's table. One static table per class.
class MethodTable {
 public:
  using Fn = std::function<void(Component*, const MessageArg&)>;
  explicit MethodTable(const MethodTable* base = nullptr) : base_(base) {}
  void Add(std::string name, Fn fn) { methods_[std::move(name)] = std::move(fn); }
  const Fn* Find(std::string_view name) const {
    for (const MethodTable* t = this; t; t = t->base_) {
      auto it = t->methods_.find(name);
      if (it != t->methods_.end()) return &it->second;
    }
    return nullptr;
  }
  // The name as this table (or a base) keeps it, valid as long as the
  // table; empty when no method has the name.
  std::string_view FindName(std::string_view name) const {
    for (const MethodTable* t = this; t; t = t->base_) {
      auto it = t->methods_.find(name);
      if (it != t->methods_.end()) return it->first;
    }
    return {};
  }

 private:
  // Looked up by string_view without making a string: calls by name happen
  // every frame (animation events) and must not allocate.
  const MethodTable* base_;
  NameMap<Fn> methods_;
};

// Typed registration helper handed to a class's static RegisterMethods.
template <class T>
class MethodBuilder {
 public:
  explicit MethodBuilder(MethodTable& t) : t_(t) {}
  void Add(const char* name, void (T::*m)()) {
    t_.Add(name, [m](Component* c, const MessageArg&) { (static_cast<T*>(c)->*m)(); });
  }
  void Add(const char* name, void (T::*m)(const std::string&)) {
    t_.Add(name, [m](Component* c, const MessageArg& a) {
      if (const std::string* s = std::any_cast<std::string>(&a)) (static_cast<T*>(c)->*m)(*s);  // no copy
      else (static_cast<T*>(c)->*m)(ArgAsString(a));
    });
  }
  void Add(const char* name, void (T::*m)(std::string)) {
    t_.Add(name, [m](Component* c, const MessageArg& a) { (static_cast<T*>(c)->*m)(ArgAsString(a)); });
  }
  void Add(const char* name, void (T::*m)(const MessageArg&)) {
    t_.Add(name, [m](Component* c, const MessageArg& a) { (static_cast<T*>(c)->*m)(a); });
  }
  // A method taking one value of another type: called when the argument holds it.
  template <class A>
  void Add(const char* name, void (T::*m)(A)) {
    using V = std::decay_t<A>;
    std::string n = name;
    t_.Add(name, [m, n](Component* c, const MessageArg& a) {
      if (const V* v = std::any_cast<V>(&a)) (static_cast<T*>(c)->*m)(*v);
      else WrongArgument(n);
    });
  }
  static std::string ArgAsString(const MessageArg& a) {
    if (const std::string* s = std::any_cast<std::string>(&a)) return *s;
    if (const char* const* s = std::any_cast<const char*>(&a)) return *s ? *s : "";
    return {};
  }

 private:
  static void WrongArgument(const std::string& name);
  MethodTable& t_;
};

void LogWrongMessageArgument(const std::string& name);
template <class T>
void MethodBuilder<T>::WrongArgument(const std::string& name) { LogWrongMessageArgument(name); }

}  // namespace engine
