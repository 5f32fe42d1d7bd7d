/*
 * Keeps the volume, the multi-touch flag and their sinks in one shared record; each setter stores
 * its value before calling the sink. Installing a sink does not report the current value to it.
 */
#include "frame/EngineSwitches.h"

#include <algorithm>
#include <cmath>

namespace {
struct State {
  float volume = 1.f;
  bool multiTouch = true;
  EngineSwitches::VolumeSink volumeSink = nullptr;
  EngineSwitches::SwitchSink touchSink = nullptr;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

float EngineSwitches::masterVolume() { return S().volume; }

void EngineSwitches::SetMasterVolume(float volume) {
  // Infinities and NaN become full volume; std::clamp would let NaN through.
  if (!std::isfinite(volume)) volume = 1.f;
  S().volume = std::clamp(volume, 0.f, 1.f);
  if (S().volumeSink) S().volumeSink(S().volume);
}

bool EngineSwitches::multiTouchEnabled() { return S().multiTouch; }

void EngineSwitches::SetMultiTouchEnabled(bool enabled) {
  S().multiTouch = enabled;
  if (S().touchSink) S().touchSink(enabled);
}

void EngineSwitches::SetMasterVolumeSink(VolumeSink sink) { S().volumeSink = sink; }
void EngineSwitches::SetMultiTouchSink(SwitchSink sink) { S().touchSink = sink; }
void EngineSwitches::Reset() { S() = State{}; }
