#include "battle/World.h"

#include <algorithm>

#include "battle/DamageHandle.h"
#include "battle/Enemy.h"
#include "battle/Entity.h"
#include "battle/Player.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace Skarnoth {

World* World::EnsureCreation() {
  if (World* w = active()) return w;
  engine::GameObject* go = engine::GameObject::Create("__WORLD__");
  return go->AddComponent<World>();
}

void World::Add(Entity* entity) {
  if (!entity) return;
  if (Enemy* e = entity->enemy()) enemies.push_back(e);
}

void World::Remove(Entity* entity) {
  if (!entity) return;
  if (Enemy* e = entity->enemy()) {
    auto it = std::find(enemies.begin(), enemies.end(), e);
    if (it != enemies.end()) enemies.erase(it);
  }
  BattleEvents::entityRemoved.Raise(entity);
}

void World::SetObstacleHandle(engine::CapsuleCollider* collider, IObstacleHandle* handle) {
  if (collider) collider->userData = handle;
}

engine::Vector3 World::Disperse(Roamer* roamer, int layerMask) {
  if (!roamer) return engine::Vector3::zero();
  mCrowd.clear();  // read every neighbour through its collider
  return Push(roamer->transform()->position(), roamer->radius(), roamer->bodyWeight, roamer, UINT32_MAX, layerMask);
}

engine::Vector3 World::Push(engine::Vector3 p, float r, int w, const IObstacleHandle* handle, uint32_t self,
                            int layerMask) {
  using engine::Vector3;
  Vector3 push = Vector3::zero();
  const int n = engine::Physics::OverlapSphere(p, r, mOverlapColliders.data(), kOverlapCapacity, layerMask);
  const size_t crowd = mCrowd.size();
  for (int i = 0; i < n; ++i) {
    engine::Collider* c = mOverlapColliders[static_cast<size_t>(i)];
    Vector3 at;
    float R;
    if (const uint32_t slot = c->userIndex; slot < crowd && mCrowd[slot].collider == c) {
      if (slot == self) continue;
      const CrowdBody& o = mCrowd[slot];
      if (o.weight < w) continue;
      at = o.at;
      R = r + o.radius;
    } else {
      auto* o = static_cast<IObstacleHandle*>(c->userData);
      if (!o || o == handle) continue;
      if (o->weight() < w) continue;
      at = c->transform()->position();
      // The collider tied to a body is that body's own capsule (SetObstacleHandle),
      // so its radius is read here without going through the body's reference.
      R = r + static_cast<engine::CapsuleCollider*>(c)->radius();
    }
    Vector3 d = p - at;
    const float dist = d.magnitude();
    if (!(dist < R)) continue;
    if (dist == 0.f) {
      auto& random = engine::Platform::Random();
      d = Vector3{random.Range(-1.f, 1.f), 0.f, random.Range(-1.f, 1.f)} * 0.001f;
    }
    push = push + d.normalized() * ((R - dist) * 8.f);
  }
  return push;
}

void World::Update() {
  const float k = engine::Time::deltaTime() * 8.f;
  // No time passes (time scale 0): the blend would keep every value as it is.
  if (k == 0.f) return;
  const size_t n = enemies.size();
  // The crowd as it stands before anyone is pushed: only velocities change
  // below, so positions, radii and weights hold for the whole pass.
  mCrowd.clear();
  mCrowd.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Enemy* e = enemies[i];
    engine::CapsuleCollider* c = e->capsuleCollider.get();
    // Only the enemy's own capsule (the one tied to it) stands for it.
    if (c && c->userData != static_cast<const IObstacleHandle*>(e)) c = nullptr;
    engine::Transform* t = e->transform();
    const engine::Vector3 p = t->position();
    engine::Vector3 at = p;
    if (c) {
      c->userIndex = static_cast<uint32_t>(i);
      if (c->transform() != t) at = c->transform()->position();
    }
    mCrowd.push_back(CrowdBody{p, at, c ? c->radius() : e->radius(), e->bodyWeight, c});
  }
  for (size_t i = 0; i < n && i < enemies.size(); ++i) {
    Enemy* e = enemies[i];
    const CrowdBody& b = mCrowd[i];
    e->velocity = engine::Vector3::Lerp(
        e->velocity, e->movement() + Push(b.position, b.radius, b.weight, e, static_cast<uint32_t>(i), kEnemyDisperseMask), k);
  }
  if (Player* hero = Player::active)
    hero->appendMovement = engine::Vector3::Lerp(
        hero->appendMovement,
        Push(hero->transform()->position(), hero->radius(), hero->bodyWeight, hero, UINT32_MAX, kPlayerDisperseMask), k);
  mCrowd.clear();
}

void World::Awake() { sActive = this; }

void World::OnDestroy() {
  if (!sActive || sActive.get() == this) sActive.Reset();
}

}  // namespace Skarnoth
