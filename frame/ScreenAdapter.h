#pragma once
#include "engine/core/Component.h"

// On an interface rectangle that stretches over its parent: once, when it is
// made, insets the rectangle by the device's safe-area margins (its corner
// offsets are set outright). Later changes of the screen do not move it.
class ScreenAdapter : public engine::Component {
  SK_COMPONENT(ScreenAdapter, engine::Component)

 protected:
  void Awake() override;
};
