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
//  - BM_BattleFloor/2000: the same work as a battle frame at 2,000 enemies
//    written plainly, the floor the battle frame stands on: the crowd in
//    parallel arrays, one grid rebuilt by counting sort, the separation and
//    the walk toward the hero, 50 missile queries, and shadows (32 corners),
//    sprites and life bars of the enemies and 500 pick-ups projected into one
//    vertex list with the billboards sorted back to front by radix.
//  - BM_BattleFrame/64, /256, /1000, /2000, /4000: whole frames of the
//    shipped battle scene ("GameScene" on the first level, its own waves
//    stopped) with that many live walkers crowding an invincible hero, plus
//    500 pick-ups lying about and 50 missiles in flight from 2,000 on; each
//    frame is the engine's step and the world's draw list, measured from
//    2,000 frames after the crowd was placed (it is closest round the hero
//    about 750 frames after placing, and stands attacking from then on). It reports "ms_per_frame", "p99_ms",
//    "allocs_per_frame" (goal at 2,000: at most 2 ms per frame, p99 at most
//    3 ms and 0 allocations), "per_enemy_vs_64" (the cost per enemy over the
//    /64 run's), "vs_floor" on /2000 (its time over BM_BattleFloor/2000's;
//    goal at most 1.5) and "growth" on /4000 (its time over /2000's, both
//    with the same extras; goal at most 2.1) and "paused_ms" on /2000 (a
//    frame of the same battle at time scale 0; goal at most 0.5 ms), and
//    "draw_ms", the part of each frame spent building the world's draw list.
//  - BM_PlayedRun: the first level played through with its own waves,
//    reporting its longest frame ("longest_frame_ms"; goal at most 33 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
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
#include "bench/BenchSupport.h"
#include "battle/GameScene.h"
#include "battle/Missile.h"
#include "battle/Player.h"
#include "battle/World.h"
#include "battle_ui/GameScene31Panel.h"
#include "battle_ui/GameSceneTreasurePanel.h"
#include "dialogs/PopupPanel.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/backend/Backend.h"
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
    const auto t0 = std::chrono::steady_clock::now();
    if (Camera* camera = Camera::main()) BuildWorldDrawList(*camera, drawList);
    benchmark::DoNotOptimize(drawList.commands.data());
    drawMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  double drawMs = 0.0;  // time spent building the world's draw list, summed over frames
};

constexpr int kPlayedRunFrames = 60 * 60 * 20;  // 20 minutes of play at most

double ThreadCpuMs() { return bench_support::ThreadCpuSeconds() * 1e3; }

// A played run of the first level with its own waves, from the loaded battle
// scene to its end (the loading itself, behind the loading screen, is left
// out): the hero as shipped but invincible, standing where it starts; every
// card panel answered with its first card once its faces have settled, every
// treasure taken. Each frame is the engine's step and the world's draw list,
// with the interface batched as for a real renderer. Reports
// "longest_frame_ms" (wall clock; goal at most 33 ms), "longest_cpu_ms" (the
// same on the processor clock, which leaves out other programs' time
// slices), "p99_ms", "frames" and "longest_at_s" (the run's game time of the
// longest frame on the processor clock). PLAYED_RUN_LOG=1 in the environment
// prints every frame over 16 ms.
void BM_PlayedRun(benchmark::State& state) {
  BattleScene::EnsureEngine();
  auto& renderer = static_cast<NullRenderer&>(Backend::renderer());
  WorldDrawList drawList;
  double longest = 0.0, longestCpu = 0.0, longestAt = 0.0, p99 = 0.0;
  int64_t frames = 0;
  for (auto _ : state) {
    LevelManager::instance()->Select(0);
    SceneManager::LoadSceneNow("GameScene");
    GameScene* scene = GameScene::current();
    if (!scene || !scene->player()) {
      state.SkipWithError("the battle scene did not load");
      return;
    }
    scene->player()->EnableInvincible(1e9f);
    renderer.countDraws = true;
    std::vector<double> times;
    times.reserve(1 << 16);
    int panelFrames = 0;
    const bool log = std::getenv("PLAYED_RUN_LOG") != nullptr;
    for (int f = 0; f < kPlayedRunFrames && GameScene::current() == scene; ++f) {
      if (!PopupPanel::popups().empty()) {
        PopupPanel* top = PopupPanel::popups().back();
        if (++panelFrames >= 40) {
          panelFrames = 0;
          if (auto* cards = dynamic_cast<GameScene31Panel*>(top)) {
            if (!cards->closing() && !cards->mCards.empty()) cards->OnClickGetCard(cards->mCards[0]);
          } else if (auto* treasure = dynamic_cast<GameSceneTreasurePanel*>(top)) {
            treasure->OnClickGet();
          } else if (scene->state() != GameScene::State::playing) {
            break;  // the result: the run is over
          }
        }
      } else {
        panelFrames = 0;
      }
      // The finger walks the hero round a circle, as a player keeps moving.
      if (Skarnoth::Player* hero = scene->player()) {
        hero->Play();
        const float a = static_cast<float>(f) * kDt * 0.8f;
        hero->MoveInScreen({std::cos(a), std::sin(a)}, 0.6f);
      }
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = ThreadCpuMs();
      Engine::Current().Step(kDt);
      if (Camera* camera = Camera::main()) BuildWorldDrawList(*camera, drawList);
      const double cpu = ThreadCpuMs() - c0;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      times.push_back(ms);
      longest = std::max(longest, ms);
      if (cpu > longestCpu) {
        longestCpu = cpu;
        longestAt = scene->levelData() ? scene->levelData()->gameTime() : 0.0;
      }
      if (log && ms > 16.0)
        std::fprintf(stderr, "frame %d: %.2f ms (processor %.2f ms), %zu enemies, %zu panels\n", f, ms, cpu,
                     Skarnoth::World::enemies.size(), PopupPanel::popups().size());
    }
    if (log)
      std::fprintf(stderr, "run over after %zu frames: %s\n", times.size(),
                   GameScene::current() != scene ? "the scene changed" : "its result is shown");
    renderer.countDraws = false;
    frames = static_cast<int64_t>(times.size());
    std::sort(times.begin(), times.end());
    if (!times.empty()) p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    SceneManager::LoadSceneNow("Empty");
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["longest_cpu_ms"] = longestCpu;
  state.counters["longest_at_s"] = longestAt;
  state.counters["p99_ms"] = p99;
  state.counters["frames"] = static_cast<double>(frames);
}

double g64PerEnemyMs = 0.0;
double g2000Ms = 0.0;
double gFloorMs = 0.0;

// A battle frame's work written plainly: what a frame at this size cannot
// do with less.
class PlainBattle {
 public:
  PlainBattle(int enemies, int pickups, int missiles) : n_(enemies) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(0.f, 6.2831853f), ring(4.f, 30.f);
    auto place = [&](float r, float& x, float& z) {
      const float a = angle(rng);
      x = r * std::cos(a);
      z = r * std::sin(a);
    };
    x_.resize(n_);
    z_.resize(n_);
    vx_.assign(n_, 0.f);
    vz_.assign(n_, 0.f);
    r_.assign(n_, 0.4f);
    w_.assign(n_, 100);
    for (int i = 0; i < n_; ++i) place(ring(rng), x_[i], z_[i]);
    px_.resize(pickups);
    pz_.resize(pickups);
    for (int i = 0; i < pickups; ++i) place(8.f + ring(rng), px_[i], pz_[i]);
    mx_.resize(missiles);
    mz_.resize(missiles);
    for (int i = 0; i < missiles; ++i) place(60.f, mx_[i], mz_[i]);
    cellOf_.resize(n_);
    sorted_.resize(n_);
    start_.resize(kCells * kCells + 1);
    for (int k = 0; k < kCorners; ++k) {
      corner_[k][0] = std::cos(6.2831853f * k / kCorners);
      corner_[k][1] = std::sin(6.2831853f * k / kCorners);
    }
  }

  void Frame() {
    BuildGrid();
    Separate();
    for (int i = 0; i < n_; ++i) {
      x_[i] += vx_[i] * kDt;
      z_[i] += vz_[i] * kDt;
    }
    int hits = 0;
    for (size_t m = 0; m < mx_.size(); ++m) hits += Query(mx_[m], mz_[m], 0.5f, -1);
    benchmark::DoNotOptimize(hits);
    Draw();
  }
  const std::vector<RenderVertex>& vertices() const { return vertices_; }

 private:
  static constexpr int kCells = 64;
  static constexpr float kCell = 2.f;  // at least the widest reach of two bodies
  static constexpr int kCorners = 32;

  int CellOf(float x, float z) const {
    const int cx = std::clamp(static_cast<int>(std::floor(x / kCell)) + kCells / 2, 0, kCells - 1);
    const int cz = std::clamp(static_cast<int>(std::floor(z / kCell)) + kCells / 2, 0, kCells - 1);
    return cz * kCells + cx;
  }
  // Counting sort of the bodies by cell.
  void BuildGrid() {
    std::fill(start_.begin(), start_.end(), 0);
    for (int i = 0; i < n_; ++i) ++start_[(cellOf_[i] = CellOf(x_[i], z_[i])) + 1];
    for (int c = 0; c < kCells * kCells; ++c) start_[c + 1] += start_[c];
    fill_.assign(start_.begin(), start_.end() - 1);
    for (int i = 0; i < n_; ++i) sorted_[fill_[cellOf_[i]]++] = i;
  }
  // Bodies overlapping the circle; with `self` >= 0 the push on it.
  int Query(float x, float z, float r, int self, float* pushX = nullptr, float* pushZ = nullptr) const {
    const int c = CellOf(x, z), cx = c % kCells, cz = c / kCells;
    int found = 0;
    for (int gz = std::max(0, cz - 1); gz <= std::min(kCells - 1, cz + 1); ++gz)
      for (int gx = std::max(0, cx - 1); gx <= std::min(kCells - 1, cx + 1); ++gx) {
        const int cell = gz * kCells + gx;
        for (int k = start_[cell]; k < start_[cell + 1]; ++k) {
          const int j = sorted_[k];
          if (j == self) continue;
          const float dx = x - x_[j], dz = z - z_[j], R = r + r_[j];
          const float d2 = dx * dx + dz * dz;
          if (d2 >= R * R) continue;
          ++found;
          if (self < 0 || w_[j] < w_[self]) continue;
          const float d = std::sqrt(d2);
          if (d > 1e-5f) {
            *pushX += dx / d * (R - d) * 8.f;
            *pushZ += dz / d * (R - d) * 8.f;
          }
        }
      }
    return found;
  }
  void Separate() {
    const float k = std::min(1.f, kDt * 8.f);
    for (int i = 0; i < n_; ++i) {
      float mx = -x_[i], mz = -z_[i];  // toward the hero, who stands at the centre
      const float d = std::sqrt(mx * mx + mz * mz);
      if (d > 1.f) {
        mx = mx / d * 3.f;
        mz = mz / d * 3.f;
      } else {
        mx = mz = 0.f;
      }
      float pxs = 0.f, pzs = 0.f;
      Query(x_[i], z_[i], r_[i], i, &pxs, &pzs);
      vx_[i] += (mx + pxs - vx_[i]) * k;
      vz_[i] += (mz + pzs - vz_[i]) * k;
    }
  }
  // A tilted camera 20 units up and behind, 720 x 1280.
  bool Project(float x, float y, float z, float& sx, float& sy, float& depth) const {
    const float cy = y - 20.f, cz = z + 12.f;
    const float vz = cz * 0.5f - cy * 0.866f, vy = cy * 0.5f + cz * 0.866f;
    depth = vz;
    if (vz < 0.3f) return false;
    const float f = 1280.f * 0.5f / 0.577f / vz;
    sx = 360.f + x * f;
    sy = 640.f - vy * f;
    return sx > -80.f && sx < 800.f && sy > -80.f && sy < 1360.f;
  }
  void Quad(float sx, float sy, float hw, float hh, uint8_t alpha) {
    const int b = static_cast<int>(vertices_.size());
    const float xs[4] = {sx - hw, sx + hw, sx + hw, sx - hw}, ys[4] = {sy - hh, sy - hh, sy + hh, sy + hh};
    for (int v = 0; v < 4; ++v) vertices_.push_back(RenderVertex{xs[v], ys[v], 255, 255, 255, alpha, v == 1 || v == 2 ? 1.f : 0.f, v >= 2 ? 1.f : 0.f});
    for (int t : {0, 1, 2, 0, 2, 3}) indices_.push_back(b + t);
  }
  void Shadow(float x, float z, float r) {
    float sx, sy, depth;
    if (!Project(x, 0.f, z, sx, sy, depth)) return;
    const int b = static_cast<int>(vertices_.size());
    const float f = 1280.f * 0.5f / 0.577f / depth;
    vertices_.push_back(RenderVertex{sx, sy, 0, 0, 0, 128, 0.5f, 0.5f});
    for (int k = 0; k < kCorners; ++k)
      vertices_.push_back(RenderVertex{sx + corner_[k][0] * r * f, sy + corner_[k][1] * r * f * 0.5f, 0, 0, 0, 0, 0.f, 0.f});
    for (int k = 0; k < kCorners; ++k) {
      indices_.push_back(b);
      indices_.push_back(b + 1 + k);
      indices_.push_back(b + 1 + (k + 1) % kCorners);
    }
  }
  void Draw() {
    vertices_.clear();
    indices_.clear();
    billboards_.clear();
    for (int i = 0; i < n_; ++i) Shadow(x_[i], z_[i], r_[i]);
    for (size_t i = 0; i < px_.size(); ++i) Shadow(px_[i], pz_[i], 0.2f);
    // Billboards: enemies, then pick-ups, each with its depth as a sort key.
    const int total = n_ + static_cast<int>(px_.size());
    for (int i = 0; i < total; ++i) {
      const float x = i < n_ ? x_[i] : px_[i - n_], z = i < n_ ? z_[i] : pz_[i - n_];
      float sx, sy, depth;
      if (!Project(x, 0.8f, z, sx, sy, depth)) continue;
      uint32_t key;
      std::memcpy(&key, &depth, sizeof key);  // positive floats sort as their bits
      billboards_.push_back(Billboard{~key, static_cast<uint32_t>(i), sx, sy, depth});
    }
    RadixSort(billboards_, scratch_);
    for (const Billboard& b : billboards_) {
      const float f = 1280.f * 0.5f / 0.577f / b.depth;
      Quad(b.sx, b.sy, 0.5f * f, 0.5f * f, 255);
      if (b.index < static_cast<uint32_t>(n_)) {  // a life bar: back and fill
        Quad(b.sx, b.sy - 0.7f * f, 0.4f * f, 0.05f * f, 160);
        Quad(b.sx - 0.1f * f, b.sy - 0.7f * f, 0.3f * f, 0.04f * f, 255);
      }
    }
  }
  struct Billboard {
    uint32_t key, index;
    float sx, sy, depth;
  };
  static void RadixSort(std::vector<Billboard>& items, std::vector<Billboard>& tmp) {
    tmp.resize(items.size());
    for (int shift = 0; shift < 32; shift += 11) {  // three passes of 11 bits
      uint32_t count[2049] = {};
      for (const Billboard& b : items) ++count[((b.key >> shift) & 0x7ff) + 1];
      for (int i = 0; i < 2048; ++i) count[i + 1] += count[i];
      for (const Billboard& b : items) tmp[count[(b.key >> shift) & 0x7ff]++] = b;
      items.swap(tmp);
    }
  }

  int n_;
  std::vector<float> x_, z_, vx_, vz_, r_, px_, pz_, mx_, mz_;
  std::vector<int> w_, cellOf_, sorted_, start_, fill_;
  float corner_[kCorners][2];
  std::vector<Billboard> billboards_, scratch_;
  std::vector<RenderVertex> vertices_;
  std::vector<int> indices_;
};

void BM_BattleFloor(benchmark::State& state) {
  PlainBattle battle(static_cast<int>(state.range(0)), 500, 50);
  for (int i = 0; i < 1000; ++i) battle.Frame();  // the crowd gathers, as in BM_BattleFrame
  int64_t frames = 0;
  double total = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    battle.Frame();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
    benchmark::DoNotOptimize(battle.vertices().data());
  }
  gFloorMs = frames ? total / static_cast<double>(frames) : 0.0;
  state.counters["ms_per_frame"] = gFloorMs;
  state.counters["vertices"] = static_cast<double>(battle.vertices().size());
}

void BM_BattleFrame(benchmark::State& state) {
  const int enemies = static_cast<int>(state.range(0));
  static BattleScene scene;
  const bool top = enemies >= 2000;
  scene.Load(enemies, top ? 500 : 0, top ? 50 : 0);
  if (!GameScene::current()) {
    state.SkipWithError("the battle scene did not load");
    return;
  }
  // The crowd closes in within about 750 frames; the steady state is
  // measured more than 1,000 frames after, once pools, grids and lists have
  // their size. Each run places the battle anew: a few thousand frames on,
  // the hero starts collecting pick-ups, a different frame.
  for (int i = 0; i < 2000; ++i) scene.Frame();
  // BATTLE_FRAME_LOG=<path> writes each measured frame in order to
  // <path>.<enemies> (index, wall clock ms, processor ms, draw list ms), to
  // tell a slow stretch of frames (another program's time slices, the
  // processor's caches shared with other work) from periodic work of the
  // game's own.
  const char* logPath = std::getenv("BATTLE_FRAME_LOG");
  std::vector<double> times, cpuTimes, drawTimes;
  times.reserve(1 << 16);
  if (logPath) {
    cpuTimes.reserve(times.capacity());
    drawTimes.reserve(times.capacity());
  }
  int64_t frames = 0;
  const int64_t allocsBefore = testsupport::AllocationCount();
  double total = 0.0;
  scene.drawMs = 0.0;
  for (auto _ : state) {
    const double c0 = logPath ? ThreadCpuMs() : 0.0;
    const double d0 = scene.drawMs;
    auto t0 = std::chrono::steady_clock::now();
    testsupport::ArmAllocationTrap(true);
    scene.Frame();
    testsupport::ArmAllocationTrap(false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (times.size() < times.capacity()) {
      times.push_back(ms);
      if (logPath) {
        cpuTimes.push_back(ThreadCpuMs() - c0);
        drawTimes.push_back(scene.drawMs - d0);
      }
    }
    total += ms;
    ++frames;
  }
  const int64_t allocs = testsupport::AllocationCount() - allocsBefore;
  const double perFrame = frames ? total / static_cast<double>(frames) : 0.0;
  if (logPath) {
    if (FILE* f = std::fopen((std::string(logPath) + "." + std::to_string(enemies)).c_str(), "w")) {
      for (size_t i = 0; i < times.size(); ++i) std::fprintf(f, "%zu %.4f %.4f %.4f\n", i, times[i], cpuTimes[i], drawTimes[i]);
      std::fclose(f);
    }
  }
  std::sort(times.begin(), times.end());
  const double p99 = times.empty() ? 0.0 : times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["ms_per_frame"] = perFrame;
  state.counters["p99_ms"] = p99;
  state.counters["draw_ms"] = frames ? scene.drawMs / static_cast<double>(frames) : 0.0;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  state.counters["live_enemies"] = static_cast<double>(Skarnoth::World::enemies.size());
  state.counters["live_missiles"] = static_cast<double>(
      std::count_if(scene.missiles.begin(), scene.missiles.end(), [](const Ref<Skarnoth::Missile>& m) { return m.get(); }));
  const double perEnemy = perFrame / static_cast<double>(enemies);
  if (enemies == 64) g64PerEnemyMs = perEnemy;
  if (g64PerEnemyMs > 0.0) state.counters["per_enemy_vs_64"] = perEnemy / g64PerEnemyMs;
  if (enemies == 2000) {
    g2000Ms = perFrame;
    if (gFloorMs > 0.0) state.counters["vs_floor"] = perFrame / gFloorMs;
    // The same battle paused (time scale 0, as under the card panel).
    Time::SetTimeScale(0.f);
    scene.Frame();
    const auto p0 = std::chrono::steady_clock::now();
    constexpr int kPausedFrames = 120;
    for (int i = 0; i < kPausedFrames; ++i) scene.Frame();
    state.counters["paused_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count() / kPausedFrames;
    Time::SetTimeScale(1.f);
  }
  if (enemies == 4000 && g2000Ms > 0.0) state.counters["growth"] = perFrame / g2000Ms;
}
BENCHMARK(BM_BattleFloor)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayedRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleFrame)->Arg(64)->Arg(256)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
