#pragma once
#include "engine/world/Renderer.h"

namespace engine {

// A flat quad in its object's local x-z plane (the ground, for an unturned
// object): `size` world units along local x and z, centred on the object,
// turned and scaled with it. Textured quads are split into pieces so that
// their texture keeps its perspective.
class GroundRenderer : public Renderer {
  SK_COMPONENT(GroundRenderer, Renderer)

 public:
  SpriteRef sprite;
  Color color = Color::white();
  Vector2 size{1.f, 1.f};

  Pass pass() const override { return Pass::Ground; }
  void Draw(WorldDrawContext& ctx) override;

 protected:
  void AddOwnDrawInputs(DrawInputs& in) const override;

 private:
  SpriteCache cache_;
};

}  // namespace engine
