#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/GameServicesPlatform.h"

// The application object as the game services see it, with nothing behind
// it: the channel `tag`, remote values from the maps (the default for any
// other key), adverts to be had as the flags say and answered at once (a
// rewarded one as watched exactly when one was to be had), banners recorded,
// analytics and native events dropped. Test fakes derive from it and
// override what they script or record.
class ServicesPlatformStub : public GameServicesPlatform {
 public:
  std::string tag = "Default";
  std::map<std::string, bool> remoteBools;
  std::map<std::string, int> remoteInts;
  bool rewardedAvailable = false;
  bool interstitialAvailable = false;
  std::vector<bool> banners;  // isTop of each ShowBanner
  int bannerHides = 0;

  std::string appTag() override { return tag; }
  bool GetRemoteBool(const std::string& key, bool def) override {
    auto it = remoteBools.find(key);
    return it == remoteBools.end() ? def : it->second;
  }
  int GetRemoteInt(const std::string& key, int def) override {
    auto it = remoteInts.find(key);
    return it == remoteInts.end() ? def : it->second;
  }
  bool IsIncentivizedAdAvailable() override { return rewardedAvailable; }
  void ShowIncentivizedAd(std::function<void(bool)> completed) override { completed(rewardedAvailable); }
  bool IsInterstitialAdAvailable() override { return interstitialAvailable; }
  void ShowInterstitialAd(std::function<void()> completed) override { completed(); }
  void ShowBanner(bool isTop) override { banners.push_back(isTop); }
  void HideBanner() override { ++bannerHides; }
  void AnalyticsCustom(const std::string&, const TrackParams&) override {}
  void AnalyticsCustomWithEventToken(const std::string&, const std::string&) override {}
  void SubscribeRemoteParamsCompleted(std::function<void()>) override {}
  void SubscribeAdWasClicked(std::function<void()>) override {}
};
