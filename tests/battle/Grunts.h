#pragma once
// A crowd of plain characters for allocation tests and benchmarks of the
// battle's hit feedback and life bars.
#include <memory>
#include <vector>

#include "battle/Character.h"
#include "engine/core/GameObject.h"
#include "engine/gfx/Material.h"
#include "engine/world/SpriteRenderer.h"

namespace battle_test {

// A crowd member with hit points: every hit is accepted and taken off, and a
// grunt low on hit points is healed in the same write. Hit points stay below
// 1,000 as an enemy's do, so the bar shows them as plain digits.
class Grunt : public Skarnoth::Character {
  SK_COMPONENT(Grunt, Skarnoth::Character)

 public:
  static inline bool sWithBar = true;
  Grunt() { enableLifebar = sWithBar; }
  int hpMax() override { return 900; }
  bool OnNotifyBeAttack(engine::Component*, int atk, engine::Vector3, engine::Vector3) override {
    SetHp(hp() - atk < 100 ? hpMax() : hp() - atk);
    return true;
  }
};

// `count` grunts in rows of `columns` one unit apart, the first at (x0, 0, z0),
// each drawn with `body` and at full hit points.
inline std::vector<Grunt*> SpawnGrunts(int count, int columns, float x0, float z0,
                                       const std::shared_ptr<engine::Material>& body) {
  std::vector<Grunt*> grunts;
  grunts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    engine::GameObject* go = engine::GameObject::Create("grunt");
    go->transform()->SetPosition({x0 + static_cast<float>(i % columns), 0.f, z0 + static_cast<float>(i / columns)});
    auto* renderer = go->AddComponent<engine::SpriteRenderer>();
    renderer->SetSharedMaterial(body);
    Grunt* g = go->AddComponent<Grunt>();
    g->mainRenderer = renderer;
    g->SetHp(g->hpMax());
    grunts.push_back(g);
  }
  return grunts;
}

}  // namespace battle_test
