// The HTTP client against a loopback server: 100 concurrent GETs of 64 KiB,
// and the cost of the per-frame poll with and without requests in flight.
// Figures are printed at the end as ratios against baselines measured in
// this same run: 100 GETs one after another, and a 64 KiB memcpy.
// Goal: an idle poll costs under 0.1 ms per frame, and no poll with 100
// requests in flight takes over 1 ms ("max_ms_per_poll", wall clock;
// "max_cpu_ms_per_poll" is the same poll's processor time, which on a
// machine shared with other work leaves out the time slices others took).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "tests/engine/net/RawServer.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using Clock = std::chrono::steady_clock;

constexpr size_t kBodyBytes = 64 * 1024;
constexpr int kRequests = 100;

testing_support::RawServer& Server() {
  static testing_support::RawServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\nConnection: close\r\n\r\n" +
          std::string(kBodyBytes, 'x'),
      16);
  return server;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sends `n` GETs `batch` at a time and polls until all are done. Returns
// false when one fails or the whole does not finish within 20 s.
bool Fetch(int n, int batch, Clock::duration* pollTime, int64_t* polls, Clock::duration* longest = nullptr,
           double* longestCpu = nullptr) {
  HttpClient& client = HttpClient::Instance();
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (int sent = 0; sent < n; sent += batch) {
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (int i = 0; i < batch && sent + i < n; ++i) {
      requests.push_back(HttpRequest::Get(Server().Url("/data")));
      requests.back()->Send();
    }
    while (client.inFlight() > 0) {
      if (Clock::now() > deadline) return false;
      const auto t0 = Clock::now();
      const double c0 = bench_support::ThreadCpuSeconds();
      client.Poll();
      const double cpu = bench_support::ThreadCpuSeconds() - c0;
      const auto took = Clock::now() - t0;
      if (pollTime) *pollTime += took;
      if (longest) *longest = std::max(*longest, took);
      if (longestCpu) *longestCpu = std::max(*longestCpu, cpu);
      if (polls) ++*polls;
    }
    for (auto& r : requests)
      if (!r->succeeded() || r->text().size() != kBodyBytes) return false;
  }
  return true;
}

void Prepare() {
  HttpClient::Instance().Reset();
  HttpClient::Instance().SetAllowLoopbackHttp(true);
  Server();
}

void BM_SequentialGets(benchmark::State& state) {
  Prepare();
  for (auto _ : state)
    if (!Fetch(kRequests, 1, nullptr, nullptr)) state.SkipWithError("a request failed");
}

void BM_ConcurrentGets(benchmark::State& state) {
  Prepare();
  Clock::duration pollTime{}, longest{};
  double longestCpu = 0.0;
  int64_t polls = 0;
  for (auto _ : state)
    if (!Fetch(kRequests, kRequests, &pollTime, &polls, &longest, &longestCpu)) state.SkipWithError("a request failed");
  // The longest single poll: the frame's share (goal: at most 1 ms).
  state.counters["max_ms_per_poll"] = Seconds(longest) * 1e3;
  state.counters["max_cpu_ms_per_poll"] = longestCpu * 1e3;
  state.counters["polls_per_batch"] = static_cast<double>(polls) / static_cast<double>(state.iterations());
  state.counters["us_per_poll"] = polls ? Seconds(pollTime) / static_cast<double>(polls) * 1e6 : 0.0;
}

void BM_PollIdle(benchmark::State& state) {
  Prepare();
  HttpClient& client = HttpClient::Instance();
  for (auto _ : state) client.Poll();
}

void BM_Memcpy64k(benchmark::State& state) {
  std::vector<char> from(kBodyBytes, 'a'), to(kBodyBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBodyBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_SequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConcurrentGets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PollIdle)->UseRealTime();
BENCHMARK(BM_Memcpy64k)->UseRealTime();

// Seconds per iteration of each benchmark for the ratios, taken from the
// runs as reported: the medians under --benchmark_repetitions.
struct Figures {
  double sequential = 0, concurrent = 0, pollInFlight = 0, pollIdle = 0, memcpy64k = 0;
};

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  Figures figures;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (!bench_support::IsSummaryRun(r) || r.error_occurred) continue;
      const std::string name = bench_support::SummaryName(r);
      const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (name == "BM_SequentialGets") figures.sequential = seconds;
      if (name == "BM_ConcurrentGets") {
        figures.concurrent = seconds;
        if (auto it = r.counters.find("us_per_poll"); it != r.counters.end()) figures.pollInFlight = it->second.value * 1e-6;
      }
      if (name == "BM_PollIdle") figures.pollIdle = seconds;
      if (name == "BM_Memcpy64k") figures.memcpy64k = seconds;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const Figures& f = reporter.figures;
  if (f.sequential > 0 && f.concurrent > 0)
    std::printf("100 concurrent GETs of 64 KiB: %.2f ms, %.3f of the time of 100 sequential ones\n", f.concurrent * 1e3,
                f.concurrent / f.sequential);
  if (f.pollInFlight > 0 && f.memcpy64k > 0)
    std::printf("poll with requests in flight: %.1f us, %.1f x a 64 KiB memcpy\n", f.pollInFlight * 1e6,
                f.pollInFlight / f.memcpy64k);
  if (f.pollIdle > 0 && f.memcpy64k > 0)
    std::printf("idle poll: %.1f ns, %.4f x a 64 KiB memcpy, %.6f of the 0.1 ms goal%s\n", f.pollIdle * 1e9,
                f.pollIdle / f.memcpy64k, f.pollIdle / 1e-4, f.pollIdle < 1e-4 ? "" : " (over the goal)");
  HttpClient::Instance().Reset();
  return 0;
}
