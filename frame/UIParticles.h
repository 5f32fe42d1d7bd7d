#pragma once
#include <memory>
#include <vector>

#include "engine/gfx/Sprite.h"
#include "engine/ui/Graphic.h"
#include "engine/world/ParticleSystem.h"

// Draws the particle system on its own object as part of the interface
// canvas it sits under, each particle a square of its size with the
// system's sprite (an interface atlas sprite), so that effects fly over
// panels. The world then leaves that particle system out.
class UIParticles : public engine::Graphic {
  SK_COMPONENT(UIParticles, engine::Graphic)

 public:
  engine::ParticleSystem* particleSystem() const { return mSystem.get(); }

  void PopulateMesh(engine::UIMesh& mesh) override;
  engine::Texture* mainTexture() override;
  // Live particles move every frame.
  bool meshAnimated() const override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  const engine::Sprite* ResolveSprite();

  engine::Ref<engine::ParticleSystem> mSystem;
  std::vector<engine::ParticleSystem::Particle> mBuffer;
  engine::SpriteRef mSpriteRef;
  std::shared_ptr<const engine::Sprite> mSprite;
};
