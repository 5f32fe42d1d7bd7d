#pragma once
#include <cstdint>

namespace engine {

// The frame clocks. Scaled time follows timeScale and stands still at 0;
// unscaled and real time always advance by the frame step.
struct TimeState {
  float deltaTime = 0.f;
  float unscaledDeltaTime = 0.f;
  double time = 0.0;
  double unscaledTime = 0.0;
  double realtimeSinceStartup = 0.0;
  float timeScale = 1.f;
  int64_t frameCount = 0;
  int targetFrameRate = 60;
};

class Time {
 public:
  static float deltaTime() { return state_.deltaTime; }
  static float unscaledDeltaTime() { return state_.unscaledDeltaTime; }
  static float time() { return static_cast<float>(state_.time); }
  static double timeAsDouble() { return state_.time; }
  static float unscaledTime() { return static_cast<float>(state_.unscaledTime); }
  static double unscaledTimeAsDouble() { return state_.unscaledTime; }
  static float realtimeSinceStartup() { return static_cast<float>(state_.realtimeSinceStartup); }
  static double realtimeAsDouble() { return state_.realtimeSinceStartup; }
  static float timeScale() { return state_.timeScale; }
  static void SetTimeScale(float s) { state_.timeScale = s < 0.f ? 0.f : s; }
  static int64_t frameCount() { return state_.frameCount; }
  static int targetFrameRate() { return state_.targetFrameRate; }
  static void SetTargetFrameRate(int fps) { state_.targetFrameRate = fps; }

  // Called by the engine loop once per frame with the real (unscaled) step.
  static void BeginFrame(float unscaledDt);
  static void Reset() { state_ = TimeState{}; }
  static const TimeState& State() { return state_; }

 private:
  static inline TimeState state_{};
};

}  // namespace engine
