// The battle's per-frame work on a crowd, each against a baseline measured in
// the same run:
//  - BM_Separation/2000: one frame of crowd separation for 2,000 walking
//    enemies around the hero (the world's blend of movement and push, then
//    the units step by their velocity), reporting "ms_per_frame" and
//    "allocs_per_frame" (operator new calls per frame; goal 0 in the steady
//    state, and at most 0.3 ms per frame);
//  - BM_CrowdQuery/2000: the same 2,000 neighbour queries alone, the floor
//    the separation stands on; "vs_query" on BM_Separation is its time over
//    this one's.
//  - BM_BattleFrame/64, /256, /1000, /2000: whole frames of the shipped
//    battle scene ("GameScene" on the first level, its own waves stopped)
//    with that many live walkers crowding an invincible hero, plus 500
//    pick-ups lying about and 50 missiles in flight at the top size; each
//    frame is the engine's step and the world's draw list. It reports
//    "ms_per_frame", "p99_ms", "allocs_per_frame" (goal at 2,000: at most
//    2 ms per frame and 0 allocations in the steady state) and
//    "per_enemy_vs_64", the cost per enemy over the /64 run's (growth no
//    worse than linear keeps it at or below about 1).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "battle/Enemy.h"
#include "battle/GameScene.h"
#include "battle/Missile.h"
#include "battle/Player.h"
#include "battle/World.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/world/Camera.h"
#include "engine/world/WorldDrawing.h"
#include "data/LevelManager.h"
#include "frame/GameApplication.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/GameServicesPlatform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/res/Resources.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "frame/VoskUtils.h"
#include "tests/support/AllocationCounter.h"

namespace {

using namespace engine;

constexpr float kDt = 1.f / 60.f;
constexpr float kArea = 90.f;  // side of the square the crowd walks in

// The hero at the centre and the enemies from the shipped walker template,
// spread over the area and walking toward the hero.
struct Battle {
  std::unique_ptr<Engine> engine;
  Skarnoth::World* world = nullptr;
  Skarnoth::Player* hero = nullptr;
  double queryMs = 0.0;

  explicit Battle(int enemies) {
    engine = std::make_unique<Engine>();
    Resources::SetRoot(SKARNOTH_ASSETS);
    world = Skarnoth::World::EnsureCreation();
    GameObject* h = GameObject::Create("hero");
    h->SetLayer(8);
    h->AddComponent<CapsuleCollider>()->SetRadius(0.45f);
    hero = h->AddComponent<Skarnoth::Player>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-kArea * 0.5f, kArea * 0.5f);
    for (int i = 0; i < enemies; ++i) {
      GameObject* go = VoskUtils::Instantiate("Entities/Enemies/Walker", nullptr);
      if (!go) break;
      Tween::Kill(go, true);  // full size at once, not popping in
      go->transform()->SetPosition({u(rng), 0.f, u(rng)});
      Skarnoth::Enemy* e = go->GetComponent<Skarnoth::Enemy>();
      e->LookAt(hero);
    }
    Time::BeginFrame(kDt);
  }
  // The world's separation, then every unit walks by its velocity and the
  // hero by its drift. A unit that reaches the hero stands for one shot
  // down and replaced: it starts again at the edge of the area, so the crowd
  // keeps streaming in rather than piling up.
  void Frame() {
    world->Update();
    for (Skarnoth::Enemy* e : Skarnoth::World::enemies) {
      Transform* t = e->transform();
      Vector3 p = t->position() + e->velocity * kDt;
      if (p.x * p.x + p.z * p.z < 9.f) p = {p.x < 0.f ? kArea * 0.5f : -kArea * 0.5f, 0.f, p.z * 10.f};
      t->SetPosition(p);
    }
    Transform* ht = hero->transform();
    ht->SetPosition(ht->position() + hero->appendMovement * kDt);
  }
};

// One battle for the whole program, kept until exit (the engine's registries
// go before static objects would, so it is never torn down).
Battle& TheBattle(int enemies) {
  static Battle* battle = new Battle(enemies);
  return *battle;
}

double gQueryMs = 0.0;

void BM_CrowdQuery(benchmark::State& state) {
  Battle& b = TheBattle(static_cast<int>(state.range(0)));
  Collider* buffer[Skarnoth::World::kOverlapCapacity];
  int64_t found = 0;
  auto t0 = std::chrono::steady_clock::now();
  int64_t frames = 0;
  for (auto _ : state) {
    for (Skarnoth::Enemy* e : Skarnoth::World::enemies)
      found += Physics::OverlapSphere(e->transform()->position(), e->radius(), buffer,
                                      Skarnoth::World::kOverlapCapacity, Skarnoth::World::kEnemyDisperseMask);
    ++frames;
    benchmark::DoNotOptimize(found);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  gQueryMs = frames ? ms / static_cast<double>(frames) : 0.0;
  state.counters["ms_per_frame"] = gQueryMs;
  (void)b;
}
BENCHMARK(BM_CrowdQuery)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Separation(benchmark::State& state) {
  Battle& b = TheBattle(static_cast<int>(state.range(0)));
  for (int i = 0; i < 600; ++i) b.Frame();  // into the steady state: the grid has grown its cells
  int64_t frames = 0;
  const int64_t allocsBefore = testsupport::AllocationCount();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    b.Frame();
    ++frames;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const int64_t allocs = testsupport::AllocationCount() - allocsBefore;
  const double perFrame = frames ? ms / static_cast<double>(frames) : 0.0;
  state.counters["ms_per_frame"] = perFrame;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  if (gQueryMs > 0.0) state.counters["vs_query"] = perFrame / gQueryMs;
}
BENCHMARK(BM_Separation)->Arg(2000)->Unit(benchmark::kMillisecond);

// The game services with adverts, analytics and remote settings answered
// in place, as on a desktop.
class BenchServices : public GameServicesPlatform {
 public:
  std::string appTag() override { return "Default"; }
  bool GetRemoteBool(const std::string&, bool d) override { return d; }
  int GetRemoteInt(const std::string&, int d) override { return d; }
  bool IsIncentivizedAdAvailable() override { return true; }
  void ShowIncentivizedAd(std::function<void(bool)> done) override { done(true); }
  bool IsInterstitialAdAvailable() override { return true; }
  void ShowInterstitialAd(std::function<void()> done) override { done(); }
  void ShowBanner(bool) override {}
  void HideBanner() override {}
  void AnalyticsCustom(const std::string&, const TrackParams&) override {}
  void AnalyticsCustomWithEventToken(const std::string&, const std::string&) override {}
  void SubscribeRemoteParamsCompleted(std::function<void()>) override {}
  void SubscribeAdWasClicked(std::function<void()>) override {}
};

// The shipped battle scene, loaded once per size in one engine for the
// program (the one above when it exists).
struct BattleScene {
  WorldDrawList drawList;
  std::vector<Ref<Skarnoth::Missile>> missiles;

  static void EnsureEngine() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    if (!Engine::HasCurrent()) new Engine();  // kept until exit, like the battle above
    Log::SetQuiet(true);
    Resources::SetRoot(SKARNOTH_ASSETS);
    const auto dir = std::filesystem::temp_directory_path() / ("skarnoth_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Platform::SetPersistentDataPath(dir);
    Platform::SetScreenSize(720, 1280);
    Prefs::Open(dir);
    SceneManager::Install();
    GameManager::Init(std::make_shared<BenchServices>());
    GameApplication::Instance();
  }

  void Load(int enemies, int pickups, int missileCount) {
    EnsureEngine();
    LevelManager::instance()->Select(0);
    SceneManager::LoadSceneNow("GameScene");
    GameScene* scene = GameScene::current();
    if (!scene || !scene->player()) return;
    if (GameObject* tree = scene->enemySpawner()) DestroyImmediate(tree);
    Skarnoth::Player* hero = scene->player();
    hero->EnableInvincible(1e9f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(0.f, 6.2831853f), ring(4.f, 30.f);
    auto around = [&](float r) {
      const float a = angle(rng);
      return Vector3{r * std::cos(a), 0.f, r * std::sin(a)};
    };
    for (int i = 0; i < enemies; ++i) {
      GameObject* go = VoskUtils::Instantiate("Entities/Enemies/Walker", nullptr);
      if (!go) break;
      Tween::Kill(go, true);
      go->transform()->SetPosition(around(ring(rng)));
    }
    for (int i = 0; i < pickups; ++i) {
      GameObject* go = VoskUtils::Instantiate("Entities/Items/ExpSmall", nullptr);
      if (go) go->transform()->SetPosition(around(8.f + ring(rng)));
    }
    // Missiles far out, flying slowly away from everything for the whole run.
    missiles.clear();
    for (int i = 0; i < missileCount; ++i) {
      GameObject* go = VoskUtils::Instantiate("Entities/Missiles/BlasterBolt", nullptr);
      if (!go) break;
      const Vector3 dir = around(1.f);
      go->transform()->SetPosition(dir * 60.f + Vector3{0.f, 1.f, 0.f});
      go->transform()->SetRotation(Quaternion::LookRotation(dir));
      if (auto* m = go->GetComponent<Skarnoth::Missile>()) {
        m->lifeTime = 1e9f;
        m->speed = m->speed2 = 0.2f;
        missiles.emplace_back(m);
      }
    }
  }
  void Frame() {
    Engine::Current().Step(kDt);
    if (Camera* camera = Camera::main()) BuildWorldDrawList(*camera, drawList);
    benchmark::DoNotOptimize(drawList.commands.data());
  }
};

double g64PerEnemyMs = 0.0;

void BM_BattleFrame(benchmark::State& state) {
  const int enemies = static_cast<int>(state.range(0));
  static BattleScene scene;
  const bool top = enemies >= 2000;
  scene.Load(enemies, top ? 500 : 0, top ? 50 : 0);
  if (!GameScene::current()) {
    state.SkipWithError("the battle scene did not load");
    return;
  }
  for (int i = 0; i < 300; ++i) scene.Frame();  // the crowd closes in, grids and lists grow
  std::vector<double> times;
  times.reserve(1 << 16);
  int64_t frames = 0;
  const int64_t allocsBefore = testsupport::AllocationCount();
  double total = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.Frame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (times.size() < times.capacity()) times.push_back(ms);
    total += ms;
    ++frames;
  }
  const int64_t allocs = testsupport::AllocationCount() - allocsBefore;
  const double perFrame = frames ? total / static_cast<double>(frames) : 0.0;
  std::sort(times.begin(), times.end());
  const double p99 = times.empty() ? 0.0 : times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["ms_per_frame"] = perFrame;
  state.counters["p99_ms"] = p99;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  state.counters["live_enemies"] = static_cast<double>(Skarnoth::World::enemies.size());
  state.counters["live_missiles"] = static_cast<double>(
      std::count_if(scene.missiles.begin(), scene.missiles.end(), [](const Ref<Skarnoth::Missile>& m) { return m.get(); }));
  const double perEnemy = perFrame / static_cast<double>(enemies);
  if (enemies == 64) g64PerEnemyMs = perEnemy;
  if (g64PerEnemyMs > 0.0) state.counters["per_enemy_vs_64"] = perEnemy / g64PerEnemyMs;
}
BENCHMARK(BM_BattleFrame)->Arg(64)->Arg(256)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
