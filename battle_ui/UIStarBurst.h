#pragma once
#include "engine/core/Component.h"

// A one-shot burst on an interface node: the node's images grow from a
// small scale while they fade out, on unscaled time (it plays while the run
// is stopped); then the object removes itself.
class UIStarBurst : public engine::Component {
  SK_COMPONENT(UIStarBurst, engine::Component)

 public:
  float duration = 0.5f;
  float startScale = 0.4f;
  float endScale = 1.8f;

 protected:
  void Start() override;
};
