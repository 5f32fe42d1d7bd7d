/*
 * Builds an interface mesh from a ParticleSystem on the same object. Awake finds the system and
 * marks it as drawn by the interface, and OnDestroy takes the mark back. PopulateMesh copies the
 * live particles into a reused buffer and adds one quad for each whose size is above zero; without
 * a system the mesh stays empty.
 */
#include "frame/UIParticles.h"

#include "engine/core/GameObject.h"

using namespace engine;

void UIParticles::Awake() {
  mSystem = GetComponent<ParticleSystem>();
  if (ParticleSystem* ps = mSystem.get()) ps->drawnByInterface = true;
  raycastTarget_ = false;  // particles never take the finger
}

void UIParticles::OnDestroy() {
  if (ParticleSystem* ps = mSystem.get()) ps->drawnByInterface = false;
}

const Sprite* UIParticles::ResolveSprite() {
  ParticleSystem* ps = mSystem.get();
  if (!ps || ps->sprite.empty()) return nullptr;
  // The sprite is looked up again only when the system's reference changes; a failed lookup is
  // kept too.
  if (!(ps->sprite == mSpriteRef)) {
    mSpriteRef = ps->sprite;
    mSprite = Sprite::Find(mSpriteRef.atlas + ":" + mSpriteRef.name);
  }
  return mSprite.get();
}

Texture* UIParticles::mainTexture() {
  const Sprite* s = ResolveSprite();
  return s ? s->texture.get() : nullptr;
}

bool UIParticles::meshAnimated() const {
  const ParticleSystem* ps = mSystem.get();
  return ps && ps->particleCount() > 0;
}

void UIParticles::PopulateMesh(UIMesh& mesh) {
  mesh.Clear();
  ParticleSystem* ps = mSystem.get();
  if (!ps || ps->particleCount() == 0) return;
  mBuffer.resize(static_cast<size_t>(ps->particleCount()));
  int n = ps->GetParticles(mBuffer.data(), static_cast<int>(mBuffer.size()));
  const Sprite* sprite = ResolveSprite();
  Vector2 uvMin{0.f, 1.f}, uvMax{1.f, 0.f};
  if (sprite && sprite->texture && sprite->texture->width() > 0 && sprite->texture->height() > 0) {
    const float W = static_cast<float>(sprite->texture->width()), H = static_cast<float>(sprite->texture->height());
    const Rect& r = sprite->rect;
    // v runs from the rect's far edge back to r.y, the same flip as in the defaults: a rect at 10,
    // 20 of 30 by 40 in a 100 by 100 texture gives uvMin 0.1, 0.6 and uvMax 0.4, 0.2.
    uvMin = {r.x / W, (r.y + r.height) / H};
    uvMax = {(r.x + r.width) / W, r.y / H};
  }
  const bool world = ps->simulationSpace == ParticleSystem::SimulationSpace::World;
  const Transform* t = transform();
  for (int i = 0; i < n; ++i) {
    const ParticleSystem::Particle& p = mBuffer[static_cast<size_t>(i)];
    Vector3 at = world ? t->InverseTransformPoint(p.position) : p.position;
    float h = 0.5f * ps->CurrentSize(p);
    if (!(h > 0.f)) continue;
    Color c = ps->CurrentColor(p) * color_;
    mesh.AddQuad({at.x - h, at.y - h}, {at.x + h, at.y + h}, uvMin, uvMax, c);
  }
}
