#include "battle/World.h"

#include <algorithm>

#include "battle/Entity.h"
#include "engine/core/GameObject.h"
#include "engine/res/Template.h"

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

void World::Awake() { sActive = this; }

void World::OnDestroy() {
  if (!sActive || sActive.get() == this) sActive.Reset();
}

}  // namespace Skarnoth

namespace Skarnoth {
SK_REGISTER_COMPONENT(World, (void)0);
SK_REGISTER_COMPONENT(Entity, (void)0);
}  // namespace Skarnoth
