#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/JsonFwd.h"

// Templates by pointer and making objects from them, for files that do not
// read templates: engine/res/Template.h has the readers and the registry
// of component types (and the JSON library).
namespace engine {

class GameObject;
class Transform;
class FieldContext;
template <class T>
class ComponentTypeBuilder;

// An object template: a JSON tree of objects.
//   { "name", "active", "layer", "tag",
//     "transform": {"position", "rotation" (Euler), "scale"}   or
//     "rect": {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta", "rotation", "scale"},
//     "components": [ {"type": "Image", "enabled": true, <fields>...} ],
//     "children": [ ... ],
//     "template": "path"   (instantiate another template here, then apply this node on top) }
struct Template {
  std::string path;
  std::shared_ptr<const Json> root;
};

// Makes the template's tree under `parent` (a scene root when null). The
// whole tree gets its fields first, then Awake and OnEnable run in tree order.
// Returns null only when the template is null or its root is not an object.
GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
GameObject* Instantiate(const std::shared_ptr<const Template>& t, Transform* parent = nullptr);
// Loads and instantiates a template by resource path.
GameObject* Instantiate(std::string_view templatePath, Transform* parent = nullptr);
// Copies an object: made again from the template node it came from, with its
// current name, active flag and local pose. Objects not made from a template
// are copied as bare trees.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);

}  // namespace engine
