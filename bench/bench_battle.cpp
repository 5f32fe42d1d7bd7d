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
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "battle/Enemy.h"
#include "battle/Player.h"
#include "battle/World.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/res/Resources.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "frame/VoskUtils.h"

namespace {
std::atomic<int64_t> gAllocations{0};
}  // namespace

// Every form of operator new counts; the matching deletes free with free().
// (GCC takes the replaced operators' free() for a mismatch once inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
void* Allocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
  if (void* p = AllocateAligned(size, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) {
  if (void* p = AllocateAligned(size, a)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
  const int64_t allocsBefore = gAllocations.load();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    b.Frame();
    ++frames;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const int64_t allocs = gAllocations.load() - allocsBefore;
  const double perFrame = frames ? ms / static_cast<double>(frames) : 0.0;
  state.counters["ms_per_frame"] = perFrame;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  if (gQueryMs > 0.0) state.counters["vs_query"] = perFrame / gQueryMs;
}
BENCHMARK(BM_Separation)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
