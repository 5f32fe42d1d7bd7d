#pragma once
// Small timing helper shared by the benchmark programs.
#include <algorithm>
#include <chrono>
#include <functional>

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

}  // namespace bench_support
