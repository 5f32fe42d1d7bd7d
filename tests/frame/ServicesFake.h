#pragma once
#include <functional>
#include <string>
#include <vector>

#include "data/Attribute.h"
#include "data/GameManager.h"
#include "tests/data/ServicesPlatformStub.h"
#include "base/ABTestManager.h"

namespace frame_test {

// The game services' view of the application object, recording what the
// frame's parts ask of it.
// Every advert is to be had and watched at once.
class ServicesFake : public ServicesPlatformStub {
 public:
  ServicesFake() {
    rewardedAvailable = true;
    interstitialAvailable = true;
  }
  void AnalyticsCustom(const std::string& name, const TrackParams& params) override {
    std::string line = name;
    for (const auto& [k, v] : params)
      if (k != "ABT" && k != "AppTag" && k != "play_lev" && k != "play_max_lev") line += " " + k + "=" + v.ToString();
    events.push_back(line);
    const auto* lev = params.Find("play_lev");
    playLevels.push_back(lev ? lev->ToString() : "");
  }
  void AnalyticsCustomWithEventToken(const std::string& name, const std::string&) override { events.push_back(name); }

  // Events whose line starts with `prefix`.
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  std::vector<std::string> events;
  // The "play_lev" of each event, by the same position (a test that reads
  // it clears it with `events`).
  std::vector<std::string> playLevels;

  // Fresh game services on a fresh fake.
  static std::shared_ptr<ServicesFake> Start() {
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    ABTestManager::ResetForTests();
    auto fake = std::make_shared<ServicesFake>();
    GameManager::Init(fake);
    fake->events.clear();
    return fake;
  }
  static void Stop() {
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    ABTestManager::ResetForTests();
  }
};

}  // namespace frame_test
