// The shipped battle scene in its steady state allocates nothing a frame: a
// crowd standing round the hero and attacking it (effects and sounds at
// every hit, played through the headless audio device), pick-ups lying
// about, missiles in flight and the world drawn. This program replaces the
// global operator new to count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "battle/Missile.h"
#include "battle/World.h"
#include "engine/backend/Backend.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/tween/Tween.h"
#include "frame/Sound2DKey2AudioProxy.h"
#include "tests/battle/GameSceneFixture.h"
#include "tests/support/AllocationCounter.h"

using namespace engine;

namespace {

constexpr float kDt = 1.f / 60.f;

class BattleAllocations : public battle_test::GameSceneTest {};

TEST_F(BattleAllocations, TheBattleSceneAllocatesNothingAFrameOnceTheCrowdHasGathered) {
  // The game's own sound keys, resolved to clips and played on the device.
  SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
  auto& audio = static_cast<NullAudioDevice&>(Backend::audio());
  auto& renderer = static_cast<NullRenderer&>(Backend::renderer());
  renderer.countDraws = true;  // the world and the interface are batched as for a real renderer
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Skarnoth::Player* hero = scene->player();
  ASSERT_NE(hero, nullptr);
  hero->EnableInvincible(1e9f);

  constexpr int kEnemies = 240;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> angle(0.f, 6.2831853f), ring(3.f, 12.f);
  auto around = [&](float r) {
    const float a = angle(rng);
    return Vector3{r * std::cos(a), 0.f, r * std::sin(a)};
  };
  for (int i = 0; i < kEnemies; ++i) {
    GameObject* go = VoskUtils::Instantiate("Entities/Enemies/Walker", nullptr);
    ASSERT_NE(go, nullptr);
    Tween::Kill(go, true);
    go->transform()->SetPosition(around(ring(rng)));
  }
  for (int i = 0; i < 60; ++i) {
    GameObject* go = VoskUtils::Instantiate("Entities/Items/ExpSmall", nullptr);
    ASSERT_NE(go, nullptr);
    go->transform()->SetPosition(around(14.f + ring(rng)));
  }
  // Missiles far out, flying slowly away for the whole test.
  std::vector<Ref<Skarnoth::Missile>> missiles;
  for (int i = 0; i < 8; ++i) {
    GameObject* go = VoskUtils::Instantiate("Entities/Missiles/BlasterBolt", nullptr);
    ASSERT_NE(go, nullptr);
    const Vector3 dir = around(1.f);
    go->transform()->SetPosition(dir * 60.f + Vector3{0.f, 1.f, 0.f});
    go->transform()->SetRotation(Quaternion::LookRotation(dir));
    auto* m = go->GetComponent<Skarnoth::Missile>();
    ASSERT_NE(m, nullptr);
    m->lifeTime = 1e9f;
    m->speed = m->speed2 = 0.2f;
    missiles.emplace_back(m);
  }

  // The crowd closes in and the pools, grids and lists reach their size.
  Step(1200, kDt);
  const size_t plays = audio.Count("play");
  const int triangles = renderer.triangles;

  const int64_t before = testsupport::AllocationCount();
  testsupport::ArmAllocationTrap(true);
  Step(300, kDt);
  testsupport::ArmAllocationTrap(false);
  EXPECT_EQ(testsupport::AllocationCount() - before, 0) << "run with ALLOC_TRAP=1 under a debugger to see where";

  // The frames did the battle's work: the crowd is whole and attacking,
  // heard on the device, the missiles fly and the world is drawn.
  EXPECT_EQ(Skarnoth::World::enemies.size(), static_cast<size_t>(kEnemies));
  EXPECT_GT(audio.Count("play"), plays + 50) << "the attacks were heard";
  EXPECT_GT(renderer.triangles, triangles);
  for (const auto& m : missiles) EXPECT_NE(m.get(), nullptr);
  EXPECT_EQ(scene->state(), GameScene::State::playing);
}

}  // namespace
