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
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/gfx/Material.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/world/SpriteRenderer.h"
#include "tests/battle/BattleTest.h"
#include "tests/battle/Grunts.h"
#include "tests/support/AllocationCounter.h"

using namespace engine;

namespace {

using battle_test::Grunt;

class HudAllocations : public battle_test::BattleTest {};

TEST_F(HudAllocations, ASteadyFrameWithBarsNumbersTextsAndTweensAllocatesNothing) {
  // Every random draw gives its lower bound: the numbers' lives repeat
  // exactly, so the pool stops growing.
  ScriptRandom({0});
  MakeTopDownCamera(12.f);
  GameObject* canvas = MakeRootCanvas();
  // The interface is batched as for a real renderer, only not drawn.
  static_cast<NullRenderer&>(Backend::renderer()).countDraws = true;

  std::vector<Grunt*> grunts = battle_test::SpawnGrunts(60, 10, -5.f, -3.f, Material::Create("Sprites/Default"));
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

// Drawn by the software renderer, a frame where nothing moves makes no
// mesh, puts no draw call together again and allocates nothing.
TEST_F(HudAllocations, AnIdleFrameDrawnByTheSoftwareRendererMakesAndAllocatesNothing) {
  Backend::Install(sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(Backend::renderer().drawsPixels());
  MakeTopDownCamera(12.f);
  GameObject* canvas = MakeRootCanvas();
  std::vector<Grunt*> grunts;
  for (int i = 0; i < 40; ++i) {
    GameObject* go = GameObject::Create("grunt");
    go->transform()->SetPosition({static_cast<float>(i % 8) - 4.f, 0.f, static_cast<float>(i / 8) - 2.f});
    Grunt* g = go->AddComponent<Grunt>();
    g->SetHp(i % 2 ? g->hpMax() : g->hpMax() / 2);
    grunts.push_back(g);
  }
  ASSERT_NE(grunts[0]->mLifebar.get(), nullptr);
  auto* score = GameObject::Create("score", canvas->transform(), true)->AddComponent<Text>();
  score->rectTransform()->SetSizeDelta({300, 60});
  score->SetFontSize(32);
  score->SetText("1234");
  auto* panel = GameObject::Create("panel", canvas->transform(), true)->AddComponent<Image>();
  panel->SetColor({0.2f, 0.3f, 0.4f, 0.8f});

  Step(60);  // the bars settle, their tweens end
  UiSystem* ui = UiSystem::Find();
  ASSERT_NE(ui, nullptr);
  const UiSystem::DrawStats before = ui->drawStats();
  ASSERT_GT(before.meshBuilds, 40u) << "the bars, the label and the panel were drawn";
  const int64_t allocs = testsupport::AllocationCount();
  testsupport::ArmAllocationTrap(true);
  Step(60);
  testsupport::ArmAllocationTrap(false);
  EXPECT_EQ(testsupport::AllocationCount() - allocs, 0) << "run with ALLOC_TRAP=1 under a debugger to see where";
  EXPECT_EQ(ui->drawStats().meshBuilds, before.meshBuilds);
  EXPECT_EQ(ui->drawStats().batchRebuilds, before.batchRebuilds);

  // A hit is drawn: the bar it shortens is made again.
  grunts[1]->BeAttack(nullptr, 50, grunts[1]->transform()->position(), {0.f, 0.f, 1.f}, 0.f);
  Step(2);
  EXPECT_GT(ui->drawStats().meshBuilds, before.meshBuilds);
}

}  // namespace
