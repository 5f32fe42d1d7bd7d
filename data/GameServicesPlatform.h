#pragma once
#include <functional>
#include <string>

#include "data/TrackParams.h"

// What the game services need of the application object: the channel tag, the
// remote configuration, adverts, analytics and two of its events. The game's
// implementation forwards to the application object; tests install their own.
class GameServicesPlatform {
 public:
  virtual ~GameServicesPlatform() = default;

  // The channel tag as the native layer gives it.
  virtual std::string appTag() = 0;

  // Remote configuration values, the default when absent or of another type.
  virtual bool GetRemoteBool(const std::string& key, bool defaultValue) = 0;
  virtual int GetRemoteInt(const std::string& key, int defaultValue) = 0;

  // Adverts with their default native tags.
  virtual bool IsIncentivizedAdAvailable() = 0;
  // `completed(rewarded)` runs once, when the advert has ended.
  virtual void ShowIncentivizedAd(std::function<void(bool)> completed) = 0;
  virtual bool IsInterstitialAdAvailable() = 0;
  // `completed` runs once, when the advert has closed.
  virtual void ShowInterstitialAd(std::function<void()> completed) = 0;
  virtual void ShowBanner(bool isTop) = 0;
  virtual void HideBanner() = 0;

  // Analytics events to the native layer.
  virtual void AnalyticsCustom(const std::string& eventName, const TrackParams& parameters) = 0;
  virtual void AnalyticsCustomWithEventToken(const std::string& eventName, const std::string& eventToken) = 0;

  // Runs `handler` for the life of the process whenever the remote
  // configuration has arrived, and whenever the native layer reports a click
  // on an advert.
  virtual void SubscribeRemoteParamsCompleted(std::function<void()> handler) = 0;
  virtual void SubscribeAdWasClicked(std::function<void()> handler) = 0;
};
