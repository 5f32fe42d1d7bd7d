#include "data/EffectPool.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/NameMap.h"
#include "engine/core/Transform.h"
#include "engine/world/ParticleSystem.h"

using namespace engine;

namespace {

// Carried by a kept effect: what it needs to start again as new.
class PooledEffect : public Component {
  SK_COMPONENT(PooledEffect, Component)

 public:
  static void RegisterMethods(MethodBuilder<PooledEffect>& b) { b.Add("Return", &PooledEffect::Return); }

  std::string key;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale = Vector3::one();
  std::vector<Ref<ParticleSystem>> systems;  // in the order their Awake ran
  bool waiting = false;                      // in the pool, out of sight
  bool timed = false;                        // its Return is due

  void Return();
  // Back after `life` seconds; a life of 0 waits for Release.
  void ReturnAfter(float life) {
    if (timed) CancelInvoke("Return");
    timed = life > 0.f;
    if (timed) Invoke("Return", life);
  }
};

using Idle = std::vector<Ref<PooledEffect>>;
NameMap<Idle>& Pools() {
  static NameMap<Idle> pools;
  return pools;
}

void PooledEffect::Return() {
  GameObject* go = gameObject();
  timed = false;
  if (!go || go->isDestroying() || waiting) return;
  waiting = true;
  go->SetActive(false);
  // Out of the tree of whatever it was put under, as a destroyed one would be.
  if (go->transform()->parent()) go->transform()->SetParent(nullptr, false);
  Idle& idle = Pools()[key];
  // Effects of unloaded scenes leave dead entries; clear them before growing.
  if (idle.size() == idle.capacity()) std::erase_if(idle, [](const Ref<PooledEffect>& r) { return !r; });
  idle.emplace_back(this);
}

// Particle systems (enabled, on active objects) are all the tree holds,
// besides the template loader's record of where each object came from,
// which does nothing in a frame.
bool ParticlesOnly(GameObject* go, std::vector<Ref<ParticleSystem>>& systems) {
  if (!go->activeSelf()) return false;
  for (const auto& c : go->components()) {
    if (c.get() == go->transform() || std::strcmp(c->TypeName(), "TemplateOrigin") == 0) continue;
    auto* ps = dynamic_cast<ParticleSystem*>(c.get());
    if (!ps || std::strcmp(c->TypeName(), ParticleSystem::StaticTypeName()) != 0 || !ps->enabled()) return false;
    systems.emplace_back(ps);
  }
  for (Transform* child : go->transform()->children())
    if (!ParticlesOnly(child->gameObject(), systems)) return false;
  return true;
}

}  // namespace

Transform* EffectPool::Take(std::string_view key, float life, Transform* parent) {
  auto it = Pools().find(key);
  if (it == Pools().end()) return nullptr;
  Idle& idle = it->second;
  while (!idle.empty()) {
    PooledEffect* e = idle.back().get();
    idle.pop_back();
    if (!e) continue;
    GameObject* go = e->gameObject();
    if (!go || go->isDestroying() || go->activeSelf() || !e->waiting) continue;
    e->waiting = false;
    Transform* t = go->transform();
    if (t->parent() != parent) t->SetParent(parent, false);
    t->SetLocalPosition(e->position);
    t->SetLocalRotation(e->rotation);
    t->SetLocalScale(e->scale);
    for (const Ref<ParticleSystem>& r : e->systems)
      if (ParticleSystem* ps = r.get()) ps->Rewind();
    go->SetActive(true);
    e->ReturnAfter(life);
    return t;
  }
  return nullptr;
}

void EffectPool::Keep(Transform* made, std::string_view key, float life) {
  if (!made) return;
  GameObject* go = made->gameObject();
  std::vector<Ref<ParticleSystem>> systems;
  if (!ParticlesOnly(go, systems)) {
    if (life > 0.f) Destroy(go, life);
    return;
  }
  auto* e = go->AddComponent<PooledEffect>();
  e->key = std::string(key);
  e->position = made->localPosition();
  e->rotation = made->localRotation();
  e->scale = made->localScale();
  e->systems = std::move(systems);
  e->ReturnAfter(life);
}

void EffectPool::Release(Transform* effect, float after) {
  if (!effect) return;
  GameObject* go = effect->gameObject();
  auto* e = go->GetComponent<PooledEffect>();
  if (!e) {
    Destroy(go, after);
    return;
  }
  if (e->waiting) return;
  if (after > 0.f) e->ReturnAfter(after);
  else e->Return();
}

size_t EffectPool::idleCount() {
  size_t n = 0;
  for (const auto& [key, idle] : Pools())
    n += static_cast<size_t>(std::count_if(idle.begin(), idle.end(), [](const Ref<PooledEffect>& r) { return r.get(); }));
  return n;
}
