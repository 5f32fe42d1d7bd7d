// A steady battle frame of the interface allocates nothing: life bars over
// a crowd, hits with their flash, bar trails and damage numbers, a label
// whose text changes, tweens started and killed. This program replaces the
// global operator new to count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "battle/Character.h"
#include "battle/CharacterFollower.h"
#include "battle/FlyNumber.h"
#include "engine/backend/Backend.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Material.h"
#include "engine/ui/Text.h"
#include "engine/world/SpriteRenderer.h"
#include "tests/battle/BattleTest.h"
#include "tests/support/AllocationCounter.h"

using namespace engine;

namespace {

class Grunt : public Skarnoth::Character {
  SK_COMPONENT(Grunt, Skarnoth::Character)

 public:
  Grunt() { enableLifebar = true; }
  int hpMax() override { return 900; }
  bool OnNotifyBeAttack(Component*, int atk, Vector3, Vector3) override {
    SetHp(hp() - atk < 100 ? hpMax() : hp() - atk);
    return true;
  }
};

class HudAllocations : public battle_test::BattleTest {};

TEST_F(HudAllocations, ASteadyFrameWithBarsNumbersTextsAndTweensAllocatesNothing) {
  // Every random draw gives its lower bound: the numbers' lives repeat
  // exactly, so the pool stops growing.
  ScriptRandom({0});
  MakeTopDownCamera(12.f);
  GameObject* canvas = MakeRootCanvas();
  // The interface is batched as for a real renderer, only not drawn.
  static_cast<NullRenderer&>(Backend::renderer()).countDraws = true;

  auto flash = Material::Create("Sprites/Default");
  std::vector<Grunt*> grunts;
  for (int i = 0; i < 60; ++i) {
    GameObject* go = GameObject::Create("grunt");
    go->transform()->SetPosition({static_cast<float>(i % 10) - 5.f, 0.f, static_cast<float>(i / 10) - 3.f});
    auto* body = go->AddComponent<SpriteRenderer>();
    body->SetSharedMaterial(flash);
    Grunt* g = go->AddComponent<Grunt>();
    g->mainRenderer = body;
    g->SetHp(g->hpMax());
    grunts.push_back(g);
  }
  ASSERT_NE(grunts[0]->mLifebar.get(), nullptr);
  // A counter label whose text changes every frame, and a panel that pulses.
  GameObject* label = GameObject::Create("kills", canvas->transform(), true);
  auto* kills = label->AddComponent<Text>();
  kills->SetFontSize(28);
  auto* pulse = GameObject::Create("pulse", canvas->transform(), true)->AddComponent<Image>();

  int frame = 0;
  auto step = [&] {
    for (int i = 0; i < 12; ++i) {
      Grunt* g = grunts[static_cast<size_t>((frame * 7 + i * 5) % 60)];
      g->BeAttack(nullptr, 1 + (frame + i) % 9, g->transform()->position(), {0.4f, 0.f, 1.f}, 0.3f);
    }
    kills->SetText(std::to_string(frame % 500));
    if (frame % 20 == 0) {
      Tween::Kill(pulse->transform());
      Tween::DOPunchScale(pulse->transform(), {0.2f, 0.2f, 0.f}, 0.3f);
      Tween::DOFade(pulse, frame % 40 ? 1.f : 0.3f, 0.2f).SetUpdate(true);
    }
    Step(1, 1.f / 60.f);
    ++frame;
  };
  for (int i = 0; i < 240; ++i) step();  // the pools and buffers reach their size
  const size_t numbers = FlyNumberManager::sInstance->numberCount();
  const auto& nullRenderer = static_cast<NullRenderer&>(Backend::renderer());
  const int trianglesBefore = nullRenderer.triangles;

  const int64_t before = testsupport::AllocationCount();
  testsupport::ArmAllocationTrap(true);
  for (int i = 0; i < 120; ++i) step();
  testsupport::ArmAllocationTrap(false);
  EXPECT_EQ(testsupport::AllocationCount() - before, 0) << "run with ALLOC_TRAP=1 under a debugger to see where";
  // The frames did their work: numbers reused, the interface batched.
  EXPECT_EQ(FlyNumberManager::sInstance->numberCount(), numbers);
  EXPECT_GT(nullRenderer.triangles, trianglesBefore);
  EXPECT_EQ(kills->text(), std::to_string((frame - 1) % 500));
}

}  // namespace
