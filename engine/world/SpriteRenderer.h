#pragma once
#include <utility>

#include "engine/world/Renderer.h"

namespace engine {

// A billboard: a sprite (or a plain coloured quad when it has none) of
// `size` world units, standing at its object's position by its pivot and
// turned to the camera. Scaled by the object's scale (x, y).
class SpriteRenderer : public Renderer {
  SK_COMPONENT(SpriteRenderer, Renderer)

 public:
  enum class Facing : uint8_t {
    Camera,   // lies in the camera's plane
    Upright,  // stands vertical, turned about the world's up axis
  };

  // What the test for being off screen reads comes first, on one cache
  // line; the looked-up frame, read only for a sprite on screen, on the
  // next; the sprite's names, read only after they change, after it.
  Vector2 size{1.f, 1.f};
  Vector2 pivot{0.5f, 0.f};  // fraction of the size; (0.5, 0) stands on its position
  Facing facing = Facing::Camera;
  bool flipX = false;
  bool flipY = false;
  Color color = Color::white();

  const SpriteRef& sprite() const { return sprite_; }
  // Every write of the sprite comes here, so that drawing need not compare
  // it with the one it looked up.
  void SetSprite(SpriteRef sprite) {
    sprite_ = std::move(sprite);
    cache_.settled = false;
  }

  Pass pass() const override { return Pass::Billboard; }
  void Draw(WorldDrawContext& ctx) override;

 protected:
  void AddOwnDrawInputs(DrawInputs& in) const override;

 private:
  SpriteCache cache_;
  SpriteRef sprite_;
};

}  // namespace engine
