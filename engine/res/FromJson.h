#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Math.h"

namespace engine {

// Reads template values. Each returns false (leaving the target as it was)
// when the JSON value has the wrong shape.
bool FromJson(const Json& j, bool& out);
bool FromJson(const Json& j, int& out);
bool FromJson(const Json& j, int64_t& out);
bool FromJson(const Json& j, float& out);
bool FromJson(const Json& j, double& out);
bool FromJson(const Json& j, std::string& out);
bool FromJson(const Json& j, Vector2& out);   // [x, y] or {"x":..,"y":..}
bool FromJson(const Json& j, Vector3& out);   // [x, y, z]
bool FromJson(const Json& j, Vector4& out);   // [x, y, z, w]
bool FromJson(const Json& j, Quaternion& out);  // Euler degrees [x, y, z]
bool FromJson(const Json& j, Color& out);     // [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA"
bool FromJson(const Json& j, Rect& out);      // [x, y, w, h]
bool FromJson(const Json& j, Json& out);

template <class E>
  requires std::is_enum_v<E>
bool FromJson(const Json& j, E& out) {
  int v = 0;
  if (!FromJson(j, v)) return false;
  out = static_cast<E>(v);
  return true;
}

// Whether two names are the same, ignoring ASCII case.
bool SameNameNoCase(std::string_view a, std::string_view b);

// An enumeration field of a template, by one of its names (any case) or by
// its number; false (the target left as it was) for anything else. Every
// component's enumeration fields read this one way.
template <class E>
  requires std::is_enum_v<E>
bool EnumFromJson(const Json& j, E& out, std::initializer_list<std::pair<const char*, E>> names) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    for (const auto& [name, value] : names)
      if (SameNameNoCase(s, name)) {
        out = value;
        return true;
      }
    return false;
  }
  int i = 0;
  if (!FromJson(j, i)) return false;
  for (const auto& [name, value] : names)
    if (static_cast<int>(value) == i) {
      out = value;
      return true;
    }
  return false;
}

template <class T>
bool FromJson(const Json& j, std::vector<T>& out) {
  if (!j.is_array()) return false;
  std::vector<T> v;
  v.reserve(j.size());
  for (const auto& e : j) {
    T item{};
    if (!FromJson(e, item)) return false;
    v.push_back(std::move(item));
  }
  out = std::move(v);
  return true;
}

}  // namespace engine
