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
  if (!onEntityRemoved.Empty()) onEntityRemoved.Raise(entity);
}

void World::SetObstacleHandle(engine::CapsuleCollider* collider, IObstacleHandle* handle) {
  if (collider) collider->userData = handle;
}

engine::Vector3 World::Disperse(Roamer* roamer, int layerMask) {
  using engine::Vector3;
  Vector3 push = Vector3::zero();
  if (!roamer) return push;
  const Vector3 p = roamer->transform()->position();
  const float r = roamer->radius();
  const int w = roamer->bodyWeight;
  const IObstacleHandle* self = roamer;
  const int n = engine::Physics::OverlapSphere(p, r, mOverlapColliders.data(), kOverlapCapacity, layerMask);
  for (int i = 0; i < n; ++i) {
    engine::Collider* c = mOverlapColliders[static_cast<size_t>(i)];
    auto* o = static_cast<IObstacleHandle*>(c->userData);
    if (!o || o == self) continue;
    if (o->weight() < w) continue;
    Vector3 d = p - c->transform()->position();
    const float dist = d.magnitude();
    // The collider tied to a body is that body's own capsule (SetObstacleHandle),
    // so its radius is read here without going through the body's reference.
    const float R = r + static_cast<engine::CapsuleCollider*>(c)->radius();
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
  const size_t n = enemies.size();
  for (size_t i = 0; i < n && i < enemies.size(); ++i) {
    Enemy* e = enemies[i];
    e->velocity = engine::Vector3::Lerp(e->velocity, e->movement() + Disperse(e, kEnemyDisperseMask), k);
  }
  if (Player* hero = Player::active)
    hero->appendMovement = engine::Vector3::Lerp(hero->appendMovement, Disperse(hero, kPlayerDisperseMask), k);
}

void World::Awake() { sActive = this; }

void World::OnDestroy() {
  if (!sActive || sActive.get() == this) sActive.Reset();
}

}  // namespace Skarnoth
