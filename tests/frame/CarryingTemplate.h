#pragma once
#include <memory>
#include <string>

#include "engine/core/Json.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "frame/VoskUtils.h"

namespace frame_test {

// While it lives, the template at `path` loads as the shipped one with one
// more component of the registered type `typeName` on its root, as a
// template that carries its own behaviour would.
class CarryingTemplate {
 public:
  CarryingTemplate(const std::string& path, const std::string& typeName) {
    std::shared_ptr<const engine::Template> shipped = engine::Resources::LoadTemplate(path);
    auto root = std::make_shared<engine::Json>(shipped ? *shipped->root : engine::Json::object());
    (*root)["components"].push_back(engine::Json{{"type", typeName}});
    auto carrying = std::make_shared<const engine::Template>(engine::Template{path, root});
    VoskUtils::OverrideResourcesLoad([path, carrying](const std::string& p) -> std::shared_ptr<const engine::Template> {
      return p == path ? carrying : engine::Resources::LoadTemplate(p);
    });
  }
  ~CarryingTemplate() { VoskUtils::OverrideResourcesLoad(nullptr); }
  CarryingTemplate(const CarryingTemplate&) = delete;
  CarryingTemplate& operator=(const CarryingTemplate&) = delete;
};

}  // namespace frame_test
