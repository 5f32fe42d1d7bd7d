// Frame hook dispatch against a plain loop of virtual calls, and stored
// settings throughput and open time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"

using namespace engine;

// The baseline's classes have external linkage and a body that is never
// inlined: inside an anonymous namespace the compiler sees the whole
// hierarchy, turns the "virtual" call into an inlined increment and the
// loop measures no call at all. Like this each item costs a real call
// through its vtable entry, as the engine's components do.
struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
};
struct PlainCounter : PlainBase {
  [[gnu::noinline]] void Update() override { ++count; }
  int count = 0;
};

namespace {
constexpr int kObjects = 10000;

class Counter : public Component {
  SK_COMPONENT(Counter, Component)
 public:
  void Update() override { ++count; }
  int count = 0;
};


void BM_PlainVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainBase>> items;
  for (int i = 0; i < kObjects; ++i) items.push_back(std::make_unique<PlainCounter>());
  for (auto _ : state) {
    for (auto& p : items) p->Update();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainVirtualLoop);

void BM_FrameHookDispatch(benchmark::State& state) {
  Engine engine;
  for (int i = 0; i < kObjects; ++i) GameObject::Create("o")->AddComponent<Counter>();
  engine.Step(0.016f);  // Start runs here
  for (auto _ : state) {
    engine.Step(0.016f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameHookDispatch);

void BM_EmptyFrame(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) engine.Step(0.016f);
}
BENCHMARK(BM_EmptyFrame);

std::filesystem::path BenchDir() {
  auto p = std::filesystem::temp_directory_path() / "skarnoth-bench-prefs";
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

void BM_PrefsSetAndSave(benchmark::State& state) {
  auto dir = BenchDir();
  PrefsStore store(dir / "p.db");
  int i = 0;
  for (auto _ : state) {
    store.SetInt("coin", ++i);
    benchmark::DoNotOptimize(store.Save());
  }
  state.counters["saves_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrefsSetAndSave)->Unit(benchmark::kMicrosecond);

void BM_PrefsOpen10kKeys(benchmark::State& state) {
  auto dir = BenchDir();
  {
    PrefsStore store(dir / "p.db");
    for (int k = 0; k < 10000; ++k) store.SetString("player_data_key_" + std::to_string(k), "value " + std::to_string(k));
    store.Save();
  }
  for (auto _ : state) {
    PrefsStore store(dir / "p.db");
    benchmark::DoNotOptimize(store.size());
  }
}
BENCHMARK(BM_PrefsOpen10kKeys)->Unit(benchmark::kMillisecond);

// Prints the dispatch ratio after the runs (goal: at most 2.5x), from the
// medians under --benchmark_repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!bench_support::IsSummaryRun(r)) continue;
      const std::string name = bench_support::SummaryName(r);
      // Processor time: on a machine shared with other work the wall clock
      // charges one run for the others' time slices.
      if (name == "BM_PlainVirtualLoop") plain_ = r.GetAdjustedCPUTime();
      if (name == "BM_FrameHookDispatch") dispatch_ = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (plain_ > 0 && dispatch_ > 0)
      std::printf("frame hook dispatch / plain virtual loop: %.2fx (goal: at most 2.5x)\n", dispatch_ / plain_);
  }

 private:
  double plain_ = 0, dispatch_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
  Log::SetQuiet(true);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
