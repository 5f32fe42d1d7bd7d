// The engine at battle scale: life bars, damage numbers and hit feedback on
// a crowd, and the real home scene headless and drawn in software. Each
// reports milliseconds per frame and the heap allocations of a frame
// (operator new is counted in this program), against baselines measured in
// the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "battle/Character.h"
#include "battle/FlyNumber.h"
#include "battle/World.h"
#include "bench/BenchSupport.h"
#include "engine/backend/Backend.h"
#include "engine/backend/Graphics.h"
#include "engine/backend/Input.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/gfx/Material.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "engine/res/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/UiSystem.h"
#include "engine/world/Camera.h"
#include "engine/world/SpriteRenderer.h"
#include "frame/GameApplication.h"
#include "tests/battle/Grunts.h"
#include "tests/support/AllocationCounter.h"

namespace {
using namespace engine;
using Clock = std::chrono::steady_clock;
constexpr float kDt = 1.f / 60.f;

using battle_test::Grunt;

// Times the frames of the benchmark loop and counts their allocations.
template <class Frame>
void Measure(benchmark::State& state, Frame&& frame) {
  for (int i = 0; i < 240; ++i) frame();  // pools and buffers reach their size (a number lives up to 1.15 s)
  long allocs = 0;
  int64_t frames = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const int64_t before = testsupport::AllocationCount();
    testsupport::ArmAllocationTrap(true);
    auto t0 = Clock::now();
    frame();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    testsupport::ArmAllocationTrap(false);
    allocs += static_cast<long>(testsupport::AllocationCount() - before);
    ++frames;
  }
  const double n = static_cast<double>(std::max<int64_t>(1, frames));
  state.counters["ms_per_frame"] = seconds * 1e3 / n;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / n;
}

// The battle's screen: a 720 x 1280 null backend, a camera above the arena
// and the root canvas "Canvas".
struct Arena {
  std::unique_ptr<Engine> engine;
  std::vector<Grunt*> grunts;
  std::shared_ptr<Material> flash;

  Arena(int count, bool bars) {
    Backend::Reset();
    Platform::SetScreenSize(720, 1280);
    engine = std::make_unique<Engine>();
    Graphics::Install();
    Skarnoth::World::enemies.clear();
    FlyNumberManager::sInstance.Reset();
    auto* cam = GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 30.f;
    cam->transform()->SetPosition({0.f, 40.f, 0.f});
    cam->transform()->SetEulerAngles({90.f, 0.f, 0.f});
    GameObject* canvas = GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>();
    flash = Material::Create("Sprites/Default");
    Grunt::sWithBar = bars;
    grunts = battle_test::SpawnGrunts(count, 50, -25.f, -20.f, flash);
    engine->Step(kDt);
  }
  ~Arena() {
    grunts.clear();
    engine.reset();
    Skarnoth::World::enemies.clear();
    Backend::Reset();
  }
};

void LifeBars(benchmark::State& state, bool bars) {
  Log::SetQuiet(true);
  Resources::SetRoot(SKARNOTH_ASSETS);
  Arena arena(static_cast<int>(state.range(0)), bars);
  Measure(state, [&] { arena.engine->Step(kDt); });
}

void BM_LifeBarsBaseline(benchmark::State& state) { LifeBars(state, false); }
BENCHMARK(BM_LifeBarsBaseline)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(600);
void BM_LifeBars(benchmark::State& state) {
  LifeBars(state, true);
  state.SetLabel("goal: ms_per_frame <= 0.5, allocs_per_frame 0");
}
BENCHMARK(BM_LifeBars)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(600);

// Damage numbers alone: a pool of 500, shown up to 50 a frame while free
// ones wait, so that about 500 are always in flight.
void BM_DamageNumbers(benchmark::State& state) {
  Log::SetQuiet(true);
  Resources::SetRoot(SKARNOTH_ASSETS);
  Arena arena(0, false);
  const int pool = static_cast<int>(state.range(0));
  int k = 0;
  auto show = [&] {
    FlyNumberManager::Show(std::to_string(k % 997), {static_cast<float>(k % 40) - 20.f, 0.f, 0.f}, {1.f, 0.f, 0.5f});
    ++k;
  };
  for (int i = 0; i < pool; ++i) show();
  Measure(state, [&] {
    FlyNumberManager* m = FlyNumberManager::sInstance.get();
    for (int i = 0; i < 50 && m && !m->freeFlyNumbers.empty(); ++i) show();
    arena.engine->Step(kDt);
  });
  if (FlyNumberManager* m = FlyNumberManager::sInstance.get()) state.counters["pool"] = static_cast<double>(m->numberCount());
  state.SetLabel("goal: ms_per_frame <= 0.3, allocs_per_frame 0");
}
BENCHMARK(BM_DamageNumbers)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(600);

// Accepted hits on a crowd with life bars: flash, knock-back, bar and number.
void HitFeedback(benchmark::State& state, int hits) {
  Log::SetQuiet(true);
  Resources::SetRoot(SKARNOTH_ASSETS);
  Arena arena(2000, true);
  size_t next = 0;
  Measure(state, [&] {
    for (int i = 0; i < hits; ++i) {
      Grunt* g = arena.grunts[next];
      next = (next * 7 + 13) % arena.grunts.size();
      g->BeAttack(nullptr, 1 + static_cast<int>(next % 9), g->transform()->position(), {0.3f, 0.f, 1.f}, 0.5f);
    }
    arena.engine->Step(kDt);
  });
}
void BM_HitFeedback(benchmark::State& state) {
  HitFeedback(state, static_cast<int>(state.range(0)));
  state.SetLabel("goal: ms_per_frame <= 1.0 at 200 hits, allocs_per_frame 0");
}
BENCHMARK(BM_HitFeedback)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(300);

// The real game from its first scene to "HomeScene", through the splash and
// the loading screen, on the backend given.
struct Home {
  std::filesystem::path data;
  std::unique_ptr<Engine> engine;
  bool ready = false;

  explicit Home(BackendParts parts) {
    Backend::Install(std::move(parts));
    Platform::SetScreenSize(720, 1280);
    char tmpl[] = "/tmp/skarnoth-bench-XXXXXX";
    if (char* d = mkdtemp(tmpl)) data = d;
    Platform::SetPersistentDataPath(data);
    engine = std::make_unique<Engine>();
    Prefs::Open();
    SceneManager::Install();
    Input::Install();
    Graphics::Install();
    if (!SceneManager::LoadSceneNow("SplashScene")) return;
    GameApplication::Instance();
    for (int i = 0; i < 600 && SceneManager::GetActiveScene().name != "HomeScene"; ++i) engine->Step(kDt);
    for (int i = 0; i < 120; ++i) engine->Step(kDt);  // the loading screen has faded and gone
    ready = SceneManager::GetActiveScene().name == "HomeScene";
  }
  ~Home() {
    if (GameApplication* app = GameApplication::Instanced(); app && ready) app->OnApplicationQuit();
    Prefs::Close();
    engine.reset();
    Backend::Reset();
    std::error_code ec;
    if (!data.empty()) std::filesystem::remove_all(data, ec);
  }
};

void BM_HomeFrameHeadless(benchmark::State& state) {
  Log::SetQuiet(true);
  Resources::SetRoot(SKARNOTH_ASSETS);
  Home home(BackendParts{});
  if (!home.ready) {
    state.SkipWithError("the home scene did not load");
    return;
  }
  Measure(state, [&] { home.engine->Step(kDt); });
  state.SetLabel("goal: ms_per_frame <= 0.02, allocs_per_frame 0");
}
BENCHMARK(BM_HomeFrameHeadless)->Unit(benchmark::kMillisecond)->Iterations(3000);

void BM_HomeFrameSoftware(benchmark::State& state) {
  Log::SetQuiet(true);
  Resources::SetRoot(SKARNOTH_ASSETS);
  Home home(sdl::CreateOffscreen(720, 1280));
  if (!home.ready) {
    state.SkipWithError("the home scene did not load");
    return;
  }
  // Interface meshes made per measured frame (after Measure's 240 warm-up
  // frames): only what animates is made again.
  UiSystem* ui = UiSystem::Find();
  uint64_t builds = 0;
  int64_t frames = 0;
  Measure(state, [&] {
    if (frames++ == 240 && ui) builds = ui->drawStats().meshBuilds;
    home.engine->Step(kDt);
  });
  if (ui && frames > 240)
    state.counters["mesh_builds_per_frame"] =
        static_cast<double>(ui->drawStats().meshBuilds - builds) / static_cast<double>(frames - 240);
  state.SetLabel("goal: ms_per_frame <= 16.7");
}
BENCHMARK(BM_HomeFrameSoftware)->Unit(benchmark::kMillisecond)->Iterations(60);

// Keeps each run's counters so that the goals can be printed at the end.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::pair<double, double>> runs;  // ms, allocations
  void ReportRuns(const std::vector<Run>& rs) override {
    ConsoleReporter::ReportRuns(rs);
    for (const Run& r : rs) {
      if (!bench_support::IsSummaryRun(r)) continue;
      auto ms = r.counters.find("ms_per_frame");
      auto al = r.counters.find("allocs_per_frame");
      if (ms != r.counters.end() && al != r.counters.end())
        runs[bench_support::SummaryName(r)] = {ms->second.value, al->second.value};
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace engine;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The game's own log lines (retries of the absent configuration service) stay out of the table.
  Log::SetSink([](LogLevel, const std::string&) {});
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto line = [&](const char* name, const char* goal) {
    auto it = reporter.runs.find(name);
    if (it == reporter.runs.end()) return;
    // Three decimals: an allocation every few seconds (a retry) shows rather than rounding to 0.
    std::printf("  %-26s %9.3f ms  %8.3f allocs   (%s)\n", name, it->second.first, it->second.second, goal);
  };
  std::printf("\nper frame, against the goals:\n");
  line("BM_LifeBarsBaseline/2000", "baseline: no bars");
  line("BM_LifeBars/2000", "goal: at most 0.5 ms, 0 allocations");
  line("BM_DamageNumbers/500", "goal: at most 0.3 ms, 0 allocations");
  line("BM_HitFeedback/50", "grows with hits, not hits x live tweens");
  line("BM_HitFeedback/200", "goal: at most 1.0 ms, 0 allocations");
  line("BM_HomeFrameHeadless",
       "goal: at most 0.02 ms, 0 allocations; without a configuration service the remote settings are asked "
       "again after 2, 4, 8... s, a few allocations each time");
  line("BM_HomeFrameSoftware", "goal: at most 16.7 ms (60 fps)");
  auto a = reporter.runs.find("BM_LifeBars/2000"), b = reporter.runs.find("BM_LifeBarsBaseline/2000");
  if (a != reporter.runs.end() && b != reporter.runs.end() && b->second.first > 0.0)
    std::printf("  life bars cost %.3f ms over the crowd without them\n", a->second.first - b->second.first);
  benchmark::Shutdown();
  return 0;
}
