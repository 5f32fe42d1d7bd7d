#include "frame/OnlineTime.h"

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "base/ABTestManager.h"
#include "frame/VoskApplication.h"

namespace {
const std::string kEventName = "Event_GameRunTime";
}  // namespace

void OnlineTime::Awake() {
  mLastRecordTime = engine::Time::realtimeSinceStartup();
  StartCoroutine(Ticker());
}

engine::Routine OnlineTime::Ticker() {
  // Every 30 s of game time, the first 30 s from now; it waits while the time scale is 0.
  double due = engine::Time::timeAsDouble();
  while (true) {
    due += minRequestInterval;
    co_await engine::WaitUntil{[due] { return engine::Time::timeAsDouble() >= due; }};
    OnTick();
    // After a very long frame, periods already gone by are not reported one by one.
    if (engine::Time::timeAsDouble() >= due + minRequestInterval) due = engine::Time::timeAsDouble();
  }
}

void OnlineTime::OnTick() { TrackOnlineTime(); }

void OnlineTime::TrackOnlineTime() {
  const float now = engine::Time::realtimeSinceStartup();
  const float time = now - mLastRecordTime;
  mLastRecordTime = now;
  VoskApplication* app = GetComponent<VoskApplication>();
  if (!app) return;
  mParams[0].second = time;
  mParams[1].second = app->appTag();
  mParams[2].second = ABTestManager::abtValue();
  app->AnalyticsCustom(kEventName, mParams);
}

void OnlineTime::OnApplicationFocus(bool focus) {
  if (focus) mLastRecordTime = engine::Time::realtimeSinceStartup();
  else TrackOnlineTime();
}

void OnlineTime::OnApplicationQuit() { TrackOnlineTime(); }
