#pragma once
#include "engine/world/Renderer.h"

namespace engine {

// A soft dark ellipse lying flat under its object: `size` world units across
// (x, z), at the object's position plus `offset`, solid in the middle and
// fading out at the rim. It follows the position only, never the rotation.
class ShadowRenderer : public Renderer {
  SK_COMPONENT(ShadowRenderer, Renderer)

 public:
  // What the test for being off screen reads comes first, on one cache line.
  Vector2 size{1.f, 0.6f};
  Vector3 offset{0.f, 0.02f, 0.f};
  Color color{0.f, 0.f, 0.f, 0.45f};

  Pass pass() const override { return Pass::Shadow; }
  void Draw(WorldDrawContext& ctx) override;

 protected:
  void AddOwnDrawInputs(DrawInputs& in) const override;
};

}  // namespace engine
