#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Transform;
}

// A tooltip with a name and a description above a target, its arrow pointing
// at the target; kept inside the right edge of the canvas and removed by the
// next press anywhere.
class DescriptionBox : public engine::Component {
  SK_COMPONENT(DescriptionBox, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/DescriptionBox";
  static DescriptionBox* Show(const std::string& name, const std::string& description, engine::Transform* target,
                              engine::Vector3 offset);
  void Update() override;
};
