#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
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

// The live components of type T under `root`, itself included.
template <class T>
size_t LiveUnder(const engine::GameObject* root) {
  return root->GetComponentsInChildren<T>(true).size();
}

// One object made from a template by its owner's own function: `make` makes
// it from the template at `path`, `live` counts the live components of the
// type `type` that the owner uses.
struct CarriedCase {
  const char* path;
  const char* type;
  std::function<void()> make;
  std::function<size_t()> live;
};

// Each case made from a template that already carries its component uses
// that one: exactly one lives afterwards.
inline void ExpectEachUsesTheCarriedComponent(const std::vector<CarriedCase>& cases) {
  for (const CarriedCase& c : cases) {
    SCOPED_TRACE(c.type);
    CarryingTemplate carrying(c.path, c.type);
    c.make();
    EXPECT_EQ(c.live(), 1u);
  }
}

}  // namespace frame_test
