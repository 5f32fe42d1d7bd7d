#pragma once
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {
class Transform;
}

// Making objects from templates by resource path, for files that need no
// more of the template machinery. The template comes through the same
// loader as VoskUtils::Instantiate.

// A copy of the template at `path` under `parent` (a scene root when null);
// null when the template cannot be loaded or made.
engine::GameObject* InstantiateTemplate(const std::string& path, engine::Transform* parent);

// Instantiates the template at `path` under `parent` and returns its T: the
// one the template carries, or one added when it carries none (never a
// second). Null, logged as "<who>: no object template at '<path>'" followed
// by `then` (what the caller does without it), when the template cannot be
// made.
template <class T, class... Then>
T* InstantiateWith(const std::string& path, engine::Transform* parent, std::string_view who = T::StaticTypeName(),
                   const Then&... then) {
  engine::GameObject* go = InstantiateTemplate(path, parent);
  if (!go) {
    engine::Log::Error(who, ": no object template at '", path, "'", then...);
    return nullptr;
  }
  if (T* t = go->GetComponent<T>()) return t;
  return go->AddComponent<T>();
}
