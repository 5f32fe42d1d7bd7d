#pragma once
#include <string>

#include "frame/VoskApplication.h"

// The desktop implementation: it answers every operation at once and
// locally, logging what the native layer would have been asked. Adverts are
// available by a coin flip and always complete (rewarded ones with their
// reward) inside the call; purchases succeed inside the call.
class VoskApplicationStandaloneImp : public VoskApplication {
  SK_COMPONENT(VoskApplicationStandaloneImp, VoskApplication)

 public:
  // The engine preference holding the channel tag.
  static constexpr const char* kAppTagPreference = "app_tag";

  using VoskApplication::AnalyticsCustom;
  using VoskApplication::Login;
  using VoskApplication::Share;
  using VoskApplication::ShowNativeAd;

  void ManuallyInitializeAds(AdsType type) override;
  // Succeeds at once. With a promotion host and API key configured it first
  // sets up the cross-promotion client, as the phone does; without them
  // nothing is sent.
  void Login() override;
  void ShowAdDebugger() override;
  void ShowBanner(bool isTop, const std::string& tag) override;
  void ShowBanner(bool isTop) override;
  void HideBanner() override;
  void SetBannerVisible(bool visible) override;
  bool IsBannerVisible() override { return !AdsDisable(); }
  int GetBannerHeight() override { return 100; }
  void ShowInterstitialAd(Callback completed) override;
  void ShowInterstitialAd() override;
  void ShowInterstitialAdForTag(const std::string& tag, Callback completed) override;
  void ShowInterstitialAdForTag(const std::string& tag) override;
  bool IsInterstitialAdAvailable() override;
  bool IsInterstitialAdAvailableForTag(const std::string& tag) override;
  void ShowIncentivizedAd(RewardCallback completed, float maxWaitingtimeForRewards) override;
  void ShowIncentivizedAd(RewardCallback completed) override;
  void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed,
                                float maxWaitingtimeForRewards) override;
  void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed) override;
  bool IsIncentivizedAdAvailable() override;
  bool IsIncentivizedAdAvailableForTag(const std::string& tag) override;
  bool IsNativeAdReady() override;
  void ShowNativeAd(int) override {}
  void ShowNativeAd(const std::string&, int) override {}
  void HideNativeAd() override {}
  void SendEmail(const std::string& subject, const std::string& recipients, const std::string& emailBody) override;
  void SetKeyValue2NativeCode(const std::string& key, const std::string& value) override;
  std::string GetKeyValueFromNativeCode(const std::string&) override { return ""; }
  void QuitApp() override;
  void RateByUrl() override;
  void RateInGame() override;
  bool CanRateInGame() override { return false; }
  void TapticImpact(TapticImpactType type) override;
  void Share(const std::optional<std::string>& text, const std::string& imagePath) override;
  bool IapCanBuy() override { return true; }
  void SyncNetIapProducts() override {}
  void IapBuy(const std::string& productIdentifier, PurchaseCallback callback) override;
  void IapRestore(RestoreCallback callback) override;
  void AnalyticsCustomWithEventToken(const std::string&, const std::string&) override {}
  void AnalyticsCustomSingleParam(const std::string&, const AnalyticsValue&) override {}
  void AnalyticsCustom(const std::string&, const AnalyticsParams&) override {}
  void AnalyticsCustom(const std::string&, const std::string&, const AnalyticsValue&) override {}
  void AnalyticsCustom(const std::string&) override {}
  void RegisterLocalNotification() override {}
  void AddLocalNotification(const std::string&, float) override {}
  void ClearAllLocalNotifications() override {}
  std::string appTag() override;
  std::string udid() override;
  std::string deviceInfo() override { return "{}"; }
  void WriteText2Pasteboard(const std::string& text) override;
  void SaveAppIcon2Png(const std::string&) override {}

 private:
  static bool CoinFlip();
};
