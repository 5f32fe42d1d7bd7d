#pragma once
// Small timing helper shared by the benchmark programs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace bench_support {

// Seconds per pass of `fn`, best of a few passes.
inline double BestSeconds(const std::function<void()>& fn, int passes = 5) {
  double best = 1e9;
  for (int i = 0; i < passes; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Processor time of the calling thread so far, in seconds: on a machine
// shared with other work it leaves out the time slices others took.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Whether a summary printed after the runs takes its figure from this
// reported run: the run itself without repetitions, and under
// --benchmark_repetitions the median over them (not each repetition, and
// not the mean, spread or coefficient of variation).
inline bool IsSummaryRun(const benchmark::BenchmarkReporter::Run& r) {
  if (r.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate) return r.aggregate_name == "median";
  return r.repetitions <= 1;
}

// The name a summary looks a run up by: the function and its arguments,
// without the repetition suffix.
inline std::string SummaryName(const benchmark::BenchmarkReporter::Run& r) {
  return r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
}

// The median of figures gathered once per repetition (0 for none).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace bench_support
