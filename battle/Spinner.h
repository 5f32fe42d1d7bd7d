#pragma once
#include "engine/core/Component.h"

namespace Skarnoth {

// Turns its object about its own vertical axis on game time: the pivot of
// orbiting attacks (blades, orbs) in skill templates.
class Spinner : public engine::Component {
  SK_COMPONENT(Spinner, engine::Component)

 public:
  // Degrees per second; negative turns the other way.
  float degreesPerSecond = 180.f;

 protected:
  void Update() override;
};

}  // namespace Skarnoth
