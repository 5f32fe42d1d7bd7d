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
  static void Reset() {
    state_ = TimeState{};
    stops_ = 0;
    ++stopEpoch_;
  }
  static const TimeState& State() { return state_; }
  // Holds taken by TimeStop; time runs only while there are none.
  static int stopCount() { return stops_; }
  static bool stopped() { return stops_ > 0; }

 private:
  friend class TimeStop;
  static inline TimeState state_{};
  static inline int stops_ = 0;
  static inline uint32_t stopEpoch_ = 0;
};

// One hold on the scaled clock. Every panel that stops the game while it is
// open takes one: a hold sets the time scale to 0 and the release of the
// last one sets it back to 1, so closing one of two stacked panels
// leaves time standing. Hold and Release may be called more than once; only
// the first of each counts. A hold taken before Time::Reset is forgotten by it.
class TimeStop {
 public:
  TimeStop() = default;
  ~TimeStop() { Release(); }
  TimeStop(const TimeStop&) = delete;
  TimeStop& operator=(const TimeStop&) = delete;

  void Hold() {
    if (held_ && epoch_ == Time::stopEpoch_) return;
    held_ = true;
    epoch_ = Time::stopEpoch_;
    ++Time::stops_;
    Time::SetTimeScale(0.f);
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    if (epoch_ != Time::stopEpoch_ || Time::stops_ <= 0) return;
    if (--Time::stops_ == 0) Time::SetTimeScale(1.f);
  }
  bool held() const { return held_ && epoch_ == Time::stopEpoch_; }

 private:
  bool held_ = false;
  uint32_t epoch_ = 0;
};

}  // namespace engine
