#pragma once
#include "engine/core/Component.h"
#include "engine/time/Routine.h"
#include "frame/VoskApplication.h"

// Reports how long the game has been in the foreground, as the analytics
// event "Event_GameRunTime" ("time" in real seconds since the last report,
// "AppTag", "ABT"): every 30 seconds of game time, when the game loses focus
// and when it quits. It sits on the application object and sends through it.
class OnlineTime : public engine::Component {
  SK_COMPONENT(OnlineTime, engine::Component)

 public:
  static constexpr int minRequestInterval = 30;

  // Sends one report covering the real time since the last one.
  void TrackOnlineTime();
  // The periodic report.
  void OnTick();
  // A focus loss reports; a focus gain restarts the measure without one.
  void OnApplicationFocus(bool focus);
  void OnApplicationQuit();

  float lastRecordTime() const { return mLastRecordTime; }

 protected:
  void Awake() override;

 private:
  engine::Routine Ticker();

  float mLastRecordTime = 0.f;
  // The report's parameters, made once: each report writes its values over
  // the last ones, so that the periodic one in a long battle makes nothing.
  AnalyticsParams mParams{{"time", 0.f}, {"AppTag", std::string()}, {"ABT", std::string()}};
};
