/*
 * Steps the shared frame clocks once per call; a negative step counts as zero, but the frame is
 * still counted.
 */
#include "engine/time/Time.h"

namespace engine {

void Time::BeginFrame(float unscaledDt) {
  if (unscaledDt < 0.f) unscaledDt = 0.f;
  state_.frameCount++;
  state_.unscaledDeltaTime = unscaledDt;
  state_.deltaTime = unscaledDt * state_.timeScale;
  state_.time += state_.deltaTime;
  state_.unscaledTime += unscaledDt;
  state_.realtimeSinceStartup += unscaledDt;
}

}  // namespace engine
