// Interface drawing and tween costs, each against a baseline measured in
// the same run. Goals: a 720x1280 canvas of 500 images and 100 texts drawn
// in software at 60 frames a second or more; 10,000 running tweens updated
// in at most 1 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/backend/Backend.h"
#include "engine/backend/Graphics.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/res/Resources.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {
using namespace engine;
using Clock = std::chrono::steady_clock;

// Seconds from a to b, so the earlier time comes first.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_CanvasSoftwareFrame(benchmark::State& state) {
  Log::SetQuiet(true);
  Resources::SetRoot(SKARNOTH_ASSETS);
  // Installed before the engine exists and reset only after the inner block has destroyed it, so
  // the engine never outlives the backend it draws with.
  Backend::Install(sdl::CreateOffscreen(720, 1280));
  Platform::SetScreenSize(720, 1280);
  {
    Engine engine;
    GameObject* root = GameObject::Create("Canvas", nullptr, true);
    root->AddComponent<Canvas>();
    root->AddComponent<CanvasScaler>();
    Graphics::Install();
    // The baseline: an empty frame (clear, read nothing, present).
    const int baseFrames = 30;
    // Timed while the canvas has no children. Moved below the loops, it would measure the full
    // scene instead of an empty frame.
    auto b0 = Clock::now();
    for (int i = 0; i < baseFrames; ++i) Graphics::RenderFrame();
    double baseline = Seconds(b0, Clock::now()) / baseFrames;

    const char* sprites[] = {"icon_coin", "icon_heart", "icon_star", "panel", "button_green", "frame", "icon_lock", "bar_fill"};
    for (int i = 0; i < 500; ++i) {
      GameObject* go = GameObject::Create("img", root->transform(), true);
      go->rectTransform()->SetSizeDelta({64, 64});
      // Multiplying and wrapping scatters the images without a random generator. Image 20 gets x =
      // 740 % 660 - 330 = -250 and y = 1060 % 1220 - 610 = 450. As 37 and 660 share no factor, no
      // two of the 500 have the same x.
      go->rectTransform()->SetAnchoredPosition({static_cast<float>((i * 37) % 660 - 330), static_cast<float>((i * 53) % 1220 - 610)});
      auto* img = go->AddComponent<Image>();
      img->SetSpriteByName(sprites[i % 8]);
      // Indices 3 and 4 are "panel" and "button_green", so 125 of the 500 images are drawn sliced.
      if (i % 8 == 3 || i % 8 == 4) img->SetType(Image::Type::Sliced);
    }
    for (int i = 0; i < 100; ++i) {
      GameObject* go = GameObject::Create("txt", root->transform(), true);
      go->rectTransform()->SetSizeDelta({200, 40});
      go->rectTransform()->SetAnchoredPosition({static_cast<float>((i * 71) % 520 - 260), static_cast<float>((i * 97) % 1200 - 600)});
      auto* t = go->AddComponent<Text>();
      t->SetText("Label " + std::to_string(i));
      t->SetFontSize(24);
    }
    Graphics::RenderFrame();  // texts laid out and uploaded once
    auto t0 = Clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
      Graphics::RenderFrame();
      ++frames;
    }
    // The maximum guards against dividing by zero. 60 frames a second means at most about 0.0167 s
    // here.
    double perFrame = Seconds(t0, Clock::now()) / static_cast<double>(std::max<int64_t>(1, frames));
    state.counters["fps"] = 1.0 / perFrame;
    state.counters["x_empty_frame"] = perFrame / baseline;
    state.SetLabel("goal: fps >= 60");
  }
  Backend::Reset();
}
BENCHMARK(BM_CanvasSoftwareFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TenThousandTweens(benchmark::State& state) {
  Log::SetQuiet(true);
  // Drops any backend an earlier benchmark left, so that drawing doesn't count in the tween times.
  Backend::Reset();
  Engine engine;
  const int n = 10000;
  std::vector<float> values(n, 0.f);
  // The baseline: the same number of plain setter calls through std::function.
  std::vector<std::function<void(float)>> setters;
  // Captures the same things as the tween setters below, so the ratio shows the cost of tweening
  // rather than of the call.
  for (int i = 0; i < n; ++i) setters.emplace_back([&values, i](float v) { values[static_cast<size_t>(i)] = v; });
  auto b0 = Clock::now();
  const int rounds = 200;
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < n; ++i) setters[static_cast<size_t>(i)](static_cast<float>(r));
  // Divided by rounds, this is the time of 10,000 calls, the counterpart of one frame.
  double baseline = Seconds(b0, Clock::now()) / rounds;

  // Durations run from 5 to 11 s and the ease changes with i, so the tweens don't move in step.
  // Endless loops keep the load constant; otherwise the 5 s tweens would end after 300 frames.
  for (int i = 0; i < n; ++i)
    Tween::To([&values, i] { return values[static_cast<size_t>(i)]; }, [&values, i](float v) { values[static_cast<size_t>(i)] = v; },
              100.f, 5.f + (i % 7))
        .SetLoops(-1, LoopType::Yoyo)
        .SetEase(static_cast<Ease>(1 + i % 25));
  // One step before the clock starts keeps the tweens' first update out of the result.
  engine.Step(1.f / 60.f);
  auto t0 = Clock::now();
  int64_t frames = 0;
  for (auto _ : state) {
    engine.Step(1.f / 60.f);
    ++frames;
  }
  double perFrame = Seconds(t0, Clock::now()) / static_cast<double>(std::max<int64_t>(1, frames));
  // The goal of 1 ms for 10,000 tweens leaves 100 ns for each.
  state.counters["ms_per_frame"] = perFrame * 1000.0;
  state.counters["x_plain_setters"] = perFrame / baseline;
  state.SetLabel("goal: ms_per_frame <= 1");
}
BENCHMARK(BM_TenThousandTweens)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
