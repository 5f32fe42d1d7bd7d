#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Instantiate.h"

namespace engine {

// State of one instantiation, handed to field readers. Object references in
// fields are paths from the template's root ("" is the root itself) and are
// resolved once the whole tree exists.
class FieldContext {
 public:
  GameObject* root = nullptr;
  GameObject* current = nullptr;
  std::string where;  // template path, for log lines
  void Defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
  GameObject* FindByPath(std::string_view path) const;
  void RunDeferred();

 private:
  std::vector<std::function<void()>> deferred_;
};


// Readers shared by template fields that hold object references or other
// templates, also inside lists and nested records.

// Resolves `path` (from the template's root) once the tree exists and hands
// the object's R (its transform for Transform, the object for GameObject) to
// `assign`, unless `owner` has gone by then. A path that finds nothing is
// logged and leaves the slot empty.
template <class R>
void ResolveRefLater(FieldContext& ctx, const Component* owner, std::string path,
                     std::function<void(Ref<R>)> assign) {
  Ref<Component> self(const_cast<Component*>(owner));
  const FieldContext* cp = &ctx;
  std::string where = ctx.where;
  ctx.Defer([self, cp, path = std::move(path), where = std::move(where), assign = std::move(assign)] {
    if (!self.get()) return;
    GameObject* go = cp->FindByPath(path);
    if (!go) {
      Log::Warning("template '", where, "': reference '", path, "' not found");
      return;
    }
    if constexpr (std::is_same_v<R, GameObject>) assign(Ref<R>(go));
    else if constexpr (std::is_same_v<R, Transform>) assign(Ref<R>(go->transform()));
    else assign(Ref<R>(go->GetComponent<R>()));
  });
}

// Reads a template path: "" or null gives an empty template; a path that
// cannot be loaded is logged and gives an empty one. False only for a value
// that is not a string.
bool ReadTemplateRef(const Json& j, FieldContext& ctx, std::shared_ptr<const Template>& out);
// A list of template paths; an entry that cannot be loaded stays in the list
// as an empty template (so list positions keep their meaning). False when
// the value is not a list of strings and nulls.
bool ReadTemplateList(const Json& j, FieldContext& ctx, std::vector<std::shared_ptr<const Template>>& out);
// Reads the finite number (or vector of finite numbers) `key` of a record
// object into `out`. A missing key keeps `out` and is fine; a value that is
// not finite keeps `out`, is logged as "<where>: <record>.<key> ..." and
// returns false. For the records that several components carry (a camera
// view, a spawn setting).
bool ReadFiniteMember(const Json& record, const char* key, float& out, std::string_view where,
                      std::string_view recordName);
bool ReadFiniteMember(const Json& record, const char* key, Vector3& out, std::string_view where,
                      std::string_view recordName);
bool ReadFiniteMember(const Json& record, const char* key, Vector2& out, std::string_view where,
                      std::string_view recordName);

// The loader ReadTemplateRef uses; by default the resources root. A layer
// above may install its own (a cache, a redirect) and reset it with null.
void SetTemplateRefLoader(std::function<std::shared_ptr<const Template>(const std::string&)> loader);

// A component type that templates can name: a factory and its fields.
class ComponentType {
 public:
  using Setter = std::function<bool(Component&, const Json&, FieldContext&)>;
  std::string name;
  std::string baseName;  // fields of the base type are accepted too
  std::function<Component*(GameObject*)> add;
  std::map<std::string, Setter, std::less<>> fields;
};

template <class T>
class ComponentTypeBuilder {
 public:
  explicit ComponentTypeBuilder(ComponentType& t) : t_(t) {}
  // A member read with FromJson.
  template <class M>
  ComponentTypeBuilder& Field(const char* name, M T::*member) {
    std::string n = name;
    t_.fields[n] = [member](Component& c, const Json& j, FieldContext&) {
      return FromJson(j, static_cast<T&>(c).*member);
    };
    return *this;
  }
  // A member that references an object of the tree by path.
  template <class R>
  ComponentTypeBuilder& RefField(const char* name, Ref<R> T::*member) {
    t_.fields[name] = [member](Component& c, const Json& j, FieldContext& ctx) {
      if (!j.is_string()) return false;
      Ref<T> self(static_cast<T*>(&c));
      std::string path = j.get<std::string>();
      std::string where = ctx.where;
      FieldContext* cp = &ctx;
      ctx.Defer([self, member, path, cp, where] {
        T* s = self.get();
        if (!s) return;
        GameObject* go = cp->FindByPath(path);
        if (!go) {
          Log::Warning("template '", where, "': reference '", path, "' not found");
          return;
        }
        if constexpr (std::is_same_v<R, GameObject>) s->*member = Ref<R>(go);
        else if constexpr (std::is_same_v<R, Transform>) s->*member = Ref<R>(go->transform());
        else s->*member = Ref<R>(go->GetComponent<R>());
      });
      return true;
    };
    return *this;
  }
  // A list of object references (paths from the template's root). Paths
  // that find nothing leave empty entries in their places.
  template <class R>
  ComponentTypeBuilder& RefListField(const char* name, std::vector<Ref<R>> T::*member) {
    t_.fields[name] = [member](Component& c, const Json& j, FieldContext& ctx) {
      if (!j.is_array()) return false;
      for (const Json& e : j)
        if (!e.is_string()) return false;
      T& self = static_cast<T&>(c);
      (self.*member).assign(j.size(), Ref<R>());
      for (size_t i = 0; i < j.size(); ++i) {
        ResolveRefLater<R>(ctx, &c, j[i].template get<std::string>(), [&c, member, i](Ref<R> r) {
          auto& list = static_cast<T&>(c).*member;
          if (i < list.size()) list[i] = r;
        });
      }
      return true;
    };
    return *this;
  }
  // One template named by its path.
  ComponentTypeBuilder& TemplateField(const char* name, std::shared_ptr<const Template> T::*member) {
    t_.fields[name] = [member](Component& c, const Json& j, FieldContext& ctx) {
      return ReadTemplateRef(j, ctx, static_cast<T&>(c).*member);
    };
    return *this;
  }
  // A list of templates named by their paths.
  ComponentTypeBuilder& TemplateListField(const char* name, std::vector<std::shared_ptr<const Template>> T::*member) {
    t_.fields[name] = [member](Component& c, const Json& j, FieldContext& ctx) {
      return ReadTemplateList(j, ctx, static_cast<T&>(c).*member);
    };
    return *this;
  }
  // A field with its own reader.
  ComponentTypeBuilder& Custom(const char* name, std::function<bool(T&, const Json&, FieldContext&)> fn) {
    t_.fields[name] = [fn](Component& c, const Json& j, FieldContext& ctx) { return fn(static_cast<T&>(c), j, ctx); };
    return *this;
  }
  // A setter taking a value read with FromJson.
  template <class V>
  ComponentTypeBuilder& Setter(const char* name, void (T::*set)(V)) {
    t_.fields[name] = [set](Component& c, const Json& j, FieldContext&) {
      std::decay_t<V> v{};
      if (!FromJson(j, v)) return false;
      (static_cast<T&>(c).*set)(v);
      return true;
    };
    return *this;
  }
  ComponentTypeBuilder& Base(const char* baseTypeName) {
    t_.baseName = baseTypeName;
    return *this;
  }

 private:
  ComponentType& t_;
};

// The registry of component types that templates can carry.
class ComponentRegistry {
 public:
  static ComponentRegistry& Get();
  template <class T>
  ComponentTypeBuilder<T> Register(const char* name) {
    ComponentType& t = types_[name];
    t.name = name;
    t.add = [](GameObject* go) -> Component* { return go->AddComponent<T>(); };
    return ComponentTypeBuilder<T>(t);
  }
  const ComponentType* Find(std::string_view name) const;
  // Sets one field, looking in base types too; false when no type has it.
  bool SetField(const ComponentType& type, Component& c, std::string_view field, const Json& value,
                FieldContext& ctx, bool* badValue) const;

 private:
  std::map<std::string, ComponentType, std::less<>> types_;
};

// Registers a component type with its template fields, at start-up:
//   SK_REGISTER_COMPONENT(Image, t.Field("color", &Image::color_).Base("Graphic"));
#define SK_REGISTER_COMPONENT(Type, ...)                                              \
  static const bool sk_registered_##Type [[maybe_unused]] = [] {                      \
    auto t = ::engine::ComponentRegistry::Get().Register<Type>(#Type);                \
    (void)t;                                                                          \
    __VA_ARGS__;                                                                      \
    return true;                                                                      \
  }()

// Builds from a JSON node directly (scenes and tests).
GameObject* InstantiateNode(std::shared_ptr<const Json> doc, const Json& node, Transform* parent,
                            std::string_view where);

}  // namespace engine
