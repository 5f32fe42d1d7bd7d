#pragma once
#include <functional>
#include <string>
#include <vector>

#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/GameServicesPlatform.h"
#include "base/ABTestManager.h"

namespace frame_test {

// The game services' view of the application object, recording what the
// frame's parts ask of it.
class ServicesFake : public GameServicesPlatform {
 public:
  std::string appTag() override { return "Default"; }
  bool GetRemoteBool(const std::string&, bool d) override { return d; }
  int GetRemoteInt(const std::string&, int d) override { return d; }
  bool IsIncentivizedAdAvailable() override { return true; }
  void ShowIncentivizedAd(std::function<void(bool)> done) override { done(true); }
  bool IsInterstitialAdAvailable() override { return true; }
  void ShowInterstitialAd(std::function<void()> done) override { done(); }
  void ShowBanner(bool) override { ++bannerShows; }
  void HideBanner() override { ++bannerHides; }
  void AnalyticsCustom(const std::string& name, const TrackParams& params) override {
    std::string line = name;
    for (const auto& [k, v] : params)
      if (k != "ABT" && k != "AppTag" && k != "play_lev" && k != "play_max_lev") line += " " + k + "=" + v.ToString();
    events.push_back(line);
    const auto* lev = params.Find("play_lev");
    playLevels.push_back(lev ? lev->ToString() : "");
  }
  void AnalyticsCustomWithEventToken(const std::string& name, const std::string&) override { events.push_back(name); }
  void SubscribeRemoteParamsCompleted(std::function<void()>) override {}
  void SubscribeAdWasClicked(std::function<void()>) override {}

  // Events whose line starts with `prefix`.
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  int bannerShows = 0;
  int bannerHides = 0;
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
