#pragma once
#include <functional>
#include <string>

#include "data/GameServicesPlatform.h"
#include "engine/core/Object.h"

class VoskApplication;

// The game services' view of the application object: every call forwards to
// it. Once the application object is gone, calls do nothing and read their
// defaults.
class ApplicationServicesPlatform : public GameServicesPlatform {
 public:
  explicit ApplicationServicesPlatform(VoskApplication* app);

  std::string appTag() override;
  bool GetRemoteBool(const std::string& key, bool defaultValue) override;
  int GetRemoteInt(const std::string& key, int defaultValue) override;
  bool IsIncentivizedAdAvailable() override;
  void ShowIncentivizedAd(std::function<void(bool)> completed) override;
  bool IsInterstitialAdAvailable() override;
  void ShowInterstitialAd(std::function<void()> completed) override;
  void ShowBanner(bool isTop) override;
  void HideBanner() override;
  void AnalyticsCustom(const std::string& eventName, const TrackParams& parameters) override;
  void AnalyticsCustomWithEventToken(const std::string& eventName, const std::string& eventToken) override;
  void SubscribeRemoteParamsCompleted(std::function<void()> handler) override;
  void SubscribeAdWasClicked(std::function<void()> handler) override;

 private:
  engine::Ref<VoskApplication> app_;
};
