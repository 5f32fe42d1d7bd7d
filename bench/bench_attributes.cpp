// Attribute reads and registry changes, each against a plain baseline measured
// in the same run:
//  - a cached read of a slot with 10 modifiers against a read of a plain float
//    through a pointer ("vs_plain" = plain time over cached time; goal: a
//    cached read under 5 ns, "ns_per_read");
//  - a read after a change (one modifier removed and added back, then the
//    fold of 10) against a plain loop folding the same 10 numbers;
//  - one global modifier added (and removed again) with 1,000 live sets
//    against a plain loop touching one float in each of 1,000 objects.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "data/Attribute.h"
#include "data/Tables.h"
#include "engine/core/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench_support::BestSeconds;

struct Rows {
  std::deque<AttributeUnitTemplate> rows;
  const AttributeUnitTemplate* Make(AttributeType type, AlgorithmType alg, int priority) {
    AttributeUnitTemplate& r = rows.emplace_back();
    r.key = std::to_string(rows.size());
    r.type = type;
    r.tag.push_back('t');
    r.algorithm = alg;
    r.priority = priority;
    return &r;
  }
};

Rows& R() {
  static Rows r;
  return r;
}

constexpr AlgorithmType kAlgs[] = {AlgorithmType::plus, AlgorithmType::base_scaleup, AlgorithmType::scaleup,
                                   AlgorithmType::minus, AlgorithmType::scaledown};

// A set with an hp slot holding 10 modifiers of mixed algorithms.
struct TenModifiers {
  std::unique_ptr<AttributeSet> set;
  std::vector<AttributeUnitRef> mods;
  TenModifiers() {
    engine::Log::SetQuiet(true);
    set = std::make_unique<AttributeSet>("bench", AttributeUnit(R().Make(AttributeType::hp, AlgorithmType::None, 0), 100.f));
    for (int i = 0; i < 10; ++i) {
      auto u = MakeAttributeUnit(R().Make(AttributeType::hp, kAlgs[i % 5], i % 3), 0.01f * static_cast<float>(i + 1));
      set->Add(u);
      mods.push_back(u);
    }
  }
};

void BM_CachedRead(benchmark::State& state) {
  TenModifiers t;
  AttributeSlot* slot = (*t.set)[AttributeType::hp];
  benchmark::DoNotOptimize(slot->value());
  constexpr int kReads = 1'000'000;

  auto plainValue = std::make_unique<float>(132.f);
  float* plain = plainValue.get();
  const double plainSeconds = BestSeconds([&] {
    for (int i = 0; i < kReads; ++i) {
      benchmark::DoNotOptimize(plain);
      float v = *plain;
      benchmark::DoNotOptimize(v);
    }
  });
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kReads; ++i) {
      benchmark::DoNotOptimize(slot);
      float v = slot->value();
      benchmark::DoNotOptimize(v);
    }
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double perPass = total / static_cast<double>(state.iterations());
  state.counters["ns_per_read"] = perPass / kReads * 1e9;
  state.counters["vs_plain"] = plainSeconds / perPass;
}
BENCHMARK(BM_CachedRead)->Unit(benchmark::kMillisecond);

void BM_ReadAfterChange(benchmark::State& state) {
  TenModifiers t;
  AttributeSlot* slot = (*t.set)[AttributeType::hp];
  constexpr int kRounds = 100'000;

  // The baseline: fold the same ten numbers from a plain array each time.
  struct Plain {
    AlgorithmType alg;
    float value;
  };
  std::vector<Plain> plain;
  for (const auto& u : slot->attributeUnits()) plain.push_back({u->template_->algorithm, u->value});
  const double plainSeconds = BestSeconds([&] {
    for (int i = 0; i < kRounds; ++i) {
      benchmark::DoNotOptimize(plain.data());
      float v = 100.f;
      for (const Plain& p : plain) v = ApplyAlgorithm(p.alg, v, 100.f, p.value);
      benchmark::DoNotOptimize(v);
    }
  });
  const AttributeUnitRef& toggled = t.mods[4];
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      slot->Remove(toggled);
      slot->Add(toggled);
      float v = slot->value();
      benchmark::DoNotOptimize(v);
    }
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double perPass = total / static_cast<double>(state.iterations());
  state.counters["ns_per_change_and_read"] = perPass / kRounds * 1e9;
  state.counters["vs_plain_fold"] = plainSeconds / perPass;
}
BENCHMARK(BM_ReadAfterChange)->Unit(benchmark::kMillisecond);

void BM_AddGlobalModifierWith1000Sets(benchmark::State& state) {
  engine::Log::SetQuiet(true);
  AttributeNotifier::ResetForTests();
  constexpr int kSets = 1000;
  const AttributeUnitTemplate* hp = R().Make(AttributeType::hp, AlgorithmType::None, 0);
  const AttributeUnitTemplate* speed = R().Make(AttributeType::speed, AlgorithmType::None, 0);
  std::vector<std::unique_ptr<AttributeSet>> sets;
  for (int i = 0; i < kSets; ++i)
    sets.push_back(std::make_unique<AttributeSet>(
        "s", std::vector<AttributeUnit>{AttributeUnit(hp, 100.f), AttributeUnit(speed, 5.f)}));
  auto mod = MakeAttributeUnit(R().Make(AttributeType::hp, AlgorithmType::scaleup, 1), 0.1f);

  // The baseline: one float marked in each of 1,000 separately allocated objects.
  struct Plain {
    float value = 100.f;
    bool dirty = false;
  };
  std::vector<std::unique_ptr<Plain>> plain;
  for (int i = 0; i < kSets; ++i) plain.push_back(std::make_unique<Plain>());
  constexpr int kRounds = 200;
  const double plainSeconds = BestSeconds([&] {
    for (int r = 0; r < kRounds; ++r)
      for (auto& p : plain) {
        p->dirty = !p->dirty;
        benchmark::DoNotOptimize(p.get());
      }
  });
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
      AttributeNotifier::AddAttributeUnit(mod);
      AttributeNotifier::RemoveAttributeUnit(mod);
    }
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  // Each round is one addition and one removal: half of it is the addition.
  const double perPass = total / static_cast<double>(state.iterations()) / 2;
  state.counters["us_per_add"] = perPass / kRounds * 1e6;
  state.counters["vs_plain_touch"] = plainSeconds / perPass;
  sets.clear();
  AttributeNotifier::ResetForTests();
}
BENCHMARK(BM_AddGlobalModifierWith1000Sets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
