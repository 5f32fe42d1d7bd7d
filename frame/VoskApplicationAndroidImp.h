/*
 * Declares the Android side of the application interface, with the state its requests need between
 * the call and the answer. The public overrides send the requests, and the private On methods are
 * the event handlers that follow them up. The fields hold, for each kind of request, a callback
 * and one handle for each event it listens to. CallAndroid and CallAndroidValue address the
 * activity object instead of the static bridge class, and a few answers are fixed here without
 * asking Java.
 */
#pragma once
#include <string>
#include <vector>

#include "base/GameIdentity.h"
#include "engine/core/Component.h"
#include "engine/platform/NativeBridge.h"
#include "frame/VoskApplication.h"

// The phone's implementation: every operation is a static method of the
// native bridge class, called by name with typed arguments; the answers come
// back as messages to the application object.
class VoskApplicationAndroidImp : public VoskApplication {
  SK_COMPONENT(VoskApplicationAndroidImp, VoskApplication)

 public:
  // Comes from GameIdentity and must match the Java class packaged with the game, since the class
  // is looked up by this name.
  static constexpr const char* sUBridgeAndroidJavaClassName = GameIdentity::kBridgeClass;
  // These four tags serve the overloads that take none; the overloads with a tag pass on what they
  // are given.
  static constexpr const char* kBannerTag = "Banner";
  static constexpr const char* kInterstitialTag = "Interstitial";
  static constexpr const char* kIncentivizedTag = "Incentivized";
  static constexpr const char* kNativeAdTag = "NativeAd";
  // Seconds a closed rewarded advert waits for a late reward answer.
  static constexpr float kDefaultRewardWait = 2.f;

  using VoskApplication::AnalyticsCustom;
  using VoskApplication::CallAndroid;
  using VoskApplication::Login;
  using VoskApplication::Share;
  using VoskApplication::ShowNativeAd;

  // Does nothing on the phone, whatever the type.
  void ManuallyInitializeAds(AdsType type) override;
  void ShowAdDebugger() override;
  void ShowBanner(bool isTop, const std::string& tag) override;
  void ShowBanner(bool isTop) override;
  void HideBanner() override;
  void SetBannerVisible(bool visible) override;
  // Fixed answers, here and for the height: the bridge is not asked, so these two tell callers
  // nothing about the real banner.
  bool IsBannerVisible() override { return false; }
  int GetBannerHeight() override { return 0; }
  void ShowInterstitialAd(Callback completed) override;
  void ShowInterstitialAd() override;
  void ShowInterstitialAdForTag(const std::string& tag, Callback completed) override;
  void ShowInterstitialAdForTag(const std::string& tag) override;
  bool IsInterstitialAdAvailable() override;
  bool IsInterstitialAdAvailableForTag(const std::string& tag) override;
  void ShowIncentivizedAd(RewardCallback completed, float maxWaitingtimeForRewards) override;
  void ShowIncentivizedAd(RewardCallback completed) override;
  // The wait is in seconds of real time and counts from the closing of the advert, not from this
  // call; 0 or less means no wait.
  void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed,
                                float maxWaitingtimeForRewards) override;
  void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed) override;
  bool IsIncentivizedAdAvailable() override;
  bool IsIncentivizedAdAvailableForTag(const std::string& tag) override;
  bool IsNativeAdReady() override;
  void ShowNativeAd(int pixelY) override;
  void ShowNativeAd(const std::string& tag, int pixelY) override;
  void HideNativeAd() override;
  void SendEmail(const std::string& subject, const std::string& recipients, const std::string& emailBody) override;
  void SetKeyValue2NativeCode(const std::string& key, const std::string& value) override;
  std::string GetKeyValueFromNativeCode(const std::string& key) override;
  void QuitApp() override;
  void RateByUrl() override;
  void RateInGame() override;
  bool CanRateInGame() override { return false; }
  void TapticImpact(TapticImpactType type) override;
  void Share(const std::optional<std::string>& text, const std::string& imagePath) override;
  // The same switch guards IapBuy and IapRestore, so false here means that both would return
  // without sending a request.
  bool IapCanBuy() override { return CanIapByRemote(); }
  void SyncNetIapProducts() override;
  void IapBuy(const std::string& productIdentifier, PurchaseCallback callback) override;
  void IapRestore(RestoreCallback callback) override;
  void AnalyticsCustomWithEventToken(const std::string& eventName, const std::string& eventToken) override;
  void AnalyticsCustomSingleParam(const std::string& eventName, const AnalyticsValue& parameter) override;
  void AnalyticsCustom(const std::string& eventName, const AnalyticsParams& parameters) override;
  void AnalyticsCustom(const std::string& eventName, const std::string& key, const AnalyticsValue& value) override;
  void AnalyticsCustom(const std::string& eventName) override;
  // Local notifications have no effect here: this and the two methods below accept the call and do
  // nothing.
  void RegisterLocalNotification() override {}
  void AddLocalNotification(const std::string&, float) override {}
  void ClearAllLocalNotifications() override {}
  bool leaderboardSupported() override;
  void ReportScoreToLeaderboard(int64_t score, const std::string& boardId) override;
  bool ShowLeaderboard() override;
  std::string appTag() override;
  std::string udid() override;
  std::string deviceInfo() override;
  void Login() override;
  void WriteText2Pasteboard(const std::string& text) override;
  void SaveAppIcon2Png(const std::string& filepath) override;
  void CallAndroid(const std::string& methodName, const engine::BridgeArgs& args) override;
  // The kind must match what the Java method returns, as it selects the typed call.
  engine::BridgeValue CallAndroidValue(const std::string& methodName, const engine::BridgeArgs& args,
                                       engine::BridgeResult kind) override;
  void Withdraw(WithdrawWay way, int amount, ResultCallback callback) override;
  void InstallApk(const std::string& filePath) override;

  // The completion of the current rewarded advert: its handlers go and its
  // callback runs with whether the reward was granted.
  void onShowIncentivizedAdCompleted();
  // A rewarded advert's completion waits for a late reward answer.
  bool isWaitingForReward() const { return static_cast<bool>(mDelayedCompletion); }

  const std::string& javaClassUBridge() const { return mJavaClassUBridge; }
  const engine::NativeObject& javaClassAppActivity() const { return mJavaClassAppActivity; }

 protected:
  // Opens the bridge, then the common creation step.
  void Awake() override;

 private:
  void CallBridge(const char* method, engine::BridgeArgs args = {});
  void OnInterstitialAdHidden();
  // With a wait above 0, this and the answer below may come in either order, and the second of
  // them completes the advert unless the wait runs out first.
  void OnIncentivizedAdHidden();
  void OnIncentivizedAdAnswered();
  void CancelDelayedCompletion();
  // Started only by OnIncentivizedAdHidden, which keeps the coroutine in mDelayedCompletion so
  // that a late answer can stop it.
  engine::Routine DelayedIncentivizedCompletion(float seconds);
  void OnPurchased(bool ok, const std::string& productId, const std::string& receipt);
  void OnRestored(const std::string& productId, const std::string& receipt);
  void OnRestoreFailed();
  void OnRestoreFinished();

  // Set in Awake, like the activity below; every bridge call of this class goes to one of the two.
  std::string mJavaClassUBridge;
  engine::NativeObject mJavaClassAppActivity;

  // Stays set after it has run, until the next interstitial shown replaces it, so a set value does
  // not mean that an advert is open.
  Callback _lastCompleteInterstitialAdCallback;
  // Seconds to wait once the advert is hidden. Each request sets it, and an answer that comes
  // before the hide puts it to 0, so it also records that the answer is in.
  float _DelayCompleted = 0.f;
  RewardCallback _lastCompleteIncentivizedADCallback;
  // Set only between the hide and the completion of a rewarded advert whose answer has not come
  // yet.
  engine::Coroutine mDelayedCompletion;
  // The interstitial and the rewarded advert both listen to onDidHideAd; separate handles let one
  // be dropped without the other.
  engine::Event<>::Handle mInterstitialHideHandle = 0;
  engine::Event<>::Handle mIncentivizedHideHandle = 0;
  engine::Event<>::Handle mIncentivizedCompleteHandle = 0;
  engine::Event<>::Handle mIncentivizedFailHandle = 0;

  // Emptied when the answer comes, so a stored callback runs at most once.
  PurchaseCallback _purchasedCallback;
  RestoreCallback _restoreCallback;
  // Runs parallel to _restoreReceipts: entry i of one belongs to entry i of the other, so both
  // must be changed together.
  std::vector<std::string> _restoreIds;
  std::vector<std::string> _restoreReceipts;
  // The handle types repeat the argument lists of their events, so a change to an event's
  // arguments has to be made here too.
  engine::Event<bool, const std::string&, const std::string&>::Handle mPurchasedHandle = 0;
  engine::Event<const std::string&, const std::string&>::Handle mRestoredHandle = 0;
  engine::Event<>::Handle mRestoreFailedHandle = 0;
  engine::Event<>::Handle mRestoreFinishedHandle = 0;

  // Shared by both outcomes: success passes true and a fixed text, failure passes false and the
  // message from the event.
  ResultCallback _WithdrawCallback;
  engine::Event<>::Handle mWithdrawSucceedHandle = 0;
  engine::Event<const std::string&>::Handle mWithdrawFailedHandle = 0;
};
