#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/Enums.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/JsonFwd.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/NativeBridge.h"
#include "engine/time/Routine.h"
#include "base/IconImage.h"

// One value of an analytics parameter: nothing, a text, a number or a flag.
// Its text form: texts as they are, integers in decimal, flags "True" and
// "False", fractions in their shortest exact form, nothing as "".
class AnalyticsValue {
 public:
  AnalyticsValue() = default;
  AnalyticsValue(std::nullptr_t) {}
  AnalyticsValue(const char* s) { if (s) v_ = std::string(s); }
  AnalyticsValue(std::string s) : v_(std::move(s)) {}
  AnalyticsValue(std::string_view s) : v_(std::string(s)) {}
  AnalyticsValue(int i) : v_(int64_t(i)) {}
  AnalyticsValue(long i) : v_(int64_t(i)) {}
  AnalyticsValue(long long i) : v_(int64_t(i)) {}
  AnalyticsValue(unsigned i) : v_(int64_t(i)) {}
  AnalyticsValue(float f) : v_(f) {}
  AnalyticsValue(double d) : v_(d) {}
  AnalyticsValue(bool b) : v_(b) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  std::string Text() const;

 private:
  std::variant<std::monostate, std::string, int64_t, float, double, bool> v_;
};

// Parameters of an analytics event, in the order they were added.
using AnalyticsParams = std::vector<std::pair<std::string, AnalyticsValue>>;

// The application object's platform layer: every operation of the native
// layer (adverts, purchases, analytics, haptics, rating, login, device data),
// the events its answers raise, the remote configuration, the product
// catalogue and the stored switches. One implementation per platform derives
// from it; the engine object carries exactly one of them.
//
// The native layer answers by messages to the object "__voskapplication__";
// the answers below (callback_...) are the only methods of this class that a
// message by name can reach.
class VoskApplication : public engine::Component {
  SK_COMPONENT(VoskApplication, engine::Component)

 public:
  // Out of line: the kept JSON documents are complete only there.
  VoskApplication();
  ~VoskApplication() override;
  using TapticImpactType = ::TapticImpactType;
  enum class AdsType {
    VOSK_HEYZAP_ADS = 0,
    VOSK_UPLTV_ADS = 1,
    VOSK_IRONSOURCE_ADS = 2,
    VOSK_BYTEDANCEUNION_ADS = 3,
    VOSK_KXGAMING_ADS = 4,
    VOSK_GDTMOB_ADS = 5,
    VOSK_LIGHTGAME_ADS = 6,
    VOSK_APPLOVING_ADS = 7,
  };
  enum class WithdrawWay { weixin = 20000, zhifubao = 20001 };
  static const char* TapticImpactTypeName(TapticImpactType t);
  static const char* AdsTypeName(AdsType t);

  // One product of the catalogue, fixed once made.
  class IapProduct {
   public:
    IapProduct(std::string id, const engine::Json& value);
    const std::string productId;
    const std::string originalJson;  // the product's value written back as JSON
    const std::string price;         // "Not configured" when absent
    const std::string title;
    const std::string description;
  };

  using Callback = std::function<void()>;
  using RewardCallback = std::function<void(bool rewarded)>;
  using PurchaseCallback = std::function<void(bool ok, const std::string& productId, const std::string& receipt)>;
  using RestoreCallback =
      std::function<void(const std::vector<std::string>& productIds, const std::vector<std::string>& receipts)>;
  using ResultCallback = std::function<void(bool ok, const std::string& message)>;

  static constexpr const char* kObjectName = "__voskapplication__";
  // Joins values in texts that cross the native bridge.
  static constexpr const char* kSeparator = "#%#";
  static constexpr const char* kRemoteParamsPath = "/api/game/v1/config/cloudconfig/";
  static constexpr const char* kNotConfigured = "Not configured";

  // ---- events (raised by the native answers and the remote configuration) ----
  engine::Event<const std::string&> onLoginSucceed;
  engine::Event<const std::string&> onLoginFailed;
  engine::Event<> onBannerWasShowed;
  engine::Event<> onBannerWasClicked;
  engine::Event<> onADWasClicked;
  engine::Event<> onDidShowAd;
  engine::Event<> onDidHideAd;
  engine::Event<> onDidCompleteAdRewards;
  engine::Event<> onDidCompleteAdRewardsFailed;
  engine::Event<bool, const std::string&, const std::string&> onIapPurchased;
  engine::Event<const std::string&, const std::string&> onIapRestored;
  engine::Event<> onIapRestoreFailed;
  engine::Event<> onIapRestoreFinished;
  engine::Event<> onIapProductUpdated;
  engine::Event<> onGetRemoteParamsCompleted;
  engine::Event<> onGetRemoteParamsFailed;
  engine::Event<> onGetRemoteParamsError;
  engine::Event<> onRequestAppTrackingTransparencyAuthorization;
  engine::Event<> onWithdrawSucceed;
  engine::Event<const std::string&> onWithdrawFailed;

  // ---- flags ----
  bool HasGettedADRewards() const { return mHasGettedADRewards; }
  void SetHasGettedADRewards(bool v) { mHasGettedADRewards = v; }
  bool CanIapByRemote() const { return mCanIapByRemote; }
  void SetCanIapByRemote(bool v) { mCanIapByRemote = v; }
  bool CanAdsByRemote() const { return mCanAdsByRemote; }
  void SetCanAdsByRemote(bool v) { mCanAdsByRemote = v; }
  // The product id of the last buy request; empty before the first.
  const std::optional<std::string>& LastIapProductIdentifier() const { return mLastIapProductIdentifier; }
  // The haptics switch, stored under "IsTapticImpactOpened" (default on).
  bool IsTapticImpactOpened() const { return mIsTapticImpactOpened; }
  void SetIsTapticImpactOpened(bool opened);
  // Stored under "AdsDisable": banners, interstitials and native adverts are
  // refused while it is set; rewarded adverts are not affected.
  bool AdsDisable() const;
  void SetAdsDisable(bool disable);

  // ---- platform operations ----
  virtual void DisableAds();
  virtual void ManuallyInitializeAds(AdsType type) = 0;
  virtual void ShowAdDebugger() = 0;
  virtual void ShowBanner(bool isTop, const std::string& tag) = 0;
  virtual void ShowBanner(bool isTop) = 0;
  virtual void HideBanner() = 0;
  virtual void SetBannerVisible(bool visible) = 0;
  virtual bool IsBannerVisible() = 0;
  virtual int GetBannerHeight() = 0;
  virtual void ShowInterstitialAd(Callback completed) = 0;
  virtual void ShowInterstitialAd() = 0;
  virtual void ShowInterstitialAdForTag(const std::string& tag, Callback completed) = 0;
  virtual void ShowInterstitialAdForTag(const std::string& tag) = 0;
  virtual bool IsInterstitialAdAvailable() = 0;
  virtual bool IsInterstitialAdAvailableForTag(const std::string& tag) = 0;
  virtual void ShowIncentivizedAd(RewardCallback completed, float maxWaitingtimeForRewards) = 0;
  virtual void ShowIncentivizedAd(RewardCallback completed) = 0;
  virtual void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed,
                                        float maxWaitingtimeForRewards) = 0;
  virtual void ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed) = 0;
  virtual bool IsIncentivizedAdAvailable() = 0;
  virtual bool IsIncentivizedAdAvailableForTag(const std::string& tag) = 0;
  virtual bool IsNativeAdReady() = 0;
  virtual void ShowNativeAd(int pixelY) = 0;
  virtual void ShowNativeAd(const std::string& tag, int pixelY) = 0;
  virtual void HideNativeAd() = 0;
  virtual void SendEmail(const std::string& subject, const std::string& recipients, const std::string& emailBody) = 0;
  virtual void SetKeyValue2NativeCode(const std::string& key, const std::string& value) = 0;
  virtual std::string GetKeyValueFromNativeCode(const std::string& key) = 0;
  virtual void QuitApp() = 0;
  virtual void RateByUrl() = 0;
  virtual void RateInGame() = 0;
  virtual bool CanRateInGame() = 0;
  virtual bool isSupportTapticImpact() { return true; }
  virtual void TapticImpact(TapticImpactType type) = 0;
  virtual void Share(const std::optional<std::string>& text, const std::string& imagePath) = 0;
  virtual bool IapCanBuy() = 0;
  virtual void SyncNetIapProducts() = 0;
  virtual void IapBuy(const std::string& productIdentifier, PurchaseCallback callback) = 0;
  virtual void IapRestore(RestoreCallback callback) = 0;
  virtual void AnalyticsCustomWithEventToken(const std::string& eventName, const std::string& eventToken) = 0;
  virtual void AnalyticsCustomSingleParam(const std::string& eventName, const AnalyticsValue& parameter) = 0;
  virtual void AnalyticsCustom(const std::string& eventName, const AnalyticsParams& parameters) = 0;
  virtual void AnalyticsCustom(const std::string& eventName, const std::string& key, const AnalyticsValue& value) = 0;
  virtual void AnalyticsCustom(const std::string& eventName) = 0;
  virtual void RegisterLocalNotification() = 0;
  virtual void AddLocalNotification(const std::string& notifiText, float waitSecond) = 0;
  virtual void ClearAllLocalNotifications() = 0;
  virtual bool leaderboardSupported() { return false; }
  virtual void ReportScoreToLeaderboard(int64_t score, const std::string& boardId);
  virtual bool ShowLeaderboard();
  virtual std::string appTag() = 0;
  virtual std::string udid() = 0;
  virtual std::string deviceInfo() = 0;
  virtual std::string projectCode() { return "unknown"; }
  virtual void PresentStoreProductView(const std::string& appid) { (void)appid; }
  virtual void Login();
  virtual bool appTrackingTransparencyEnable() { return true; }
  virtual bool NeedRequestAppTrackingTransparencyAuthorization(bool review) { (void)review; return false; }
  virtual void RequestAppTrackingTransparencyAuthorization(Callback callback);
  virtual void GotoAppSettings() {}
  virtual void WriteText2Pasteboard(const std::string& text) = 0;
  virtual void SaveAppIcon2Png(const std::string& filepath) = 0;
  virtual void CallAndroid(const std::string& methodName, const engine::BridgeArgs& args);
  // A call on the activity whose result is asked for as `kind`.
  virtual engine::BridgeValue CallAndroidValue(const std::string& methodName, const engine::BridgeArgs& args,
                                               engine::BridgeResult kind);
  virtual void Withdraw(WithdrawWay way, int amount, ResultCallback callback);
  virtual void InstallApk(const std::string& filePath);

  // A method of the activity with its result as T (std::string, bool,
  // int32_t, int64_t); the default value where the platform has none.
  template <class T>
  T CallAndroid(const std::string& methodName, const engine::BridgeArgs& args);

  // ---- application focus and quitting (the window layer calls these) ----
  virtual void OnApplicationFocus(bool focus);
  virtual void OnApplicationQuit();

  // ---- remote configuration ----
  // The value of `key` when a reply parsed into a non-empty object holding
  // it with exactly the getter's JSON type, else `defaultValue`. An int is a
  // number written without fraction or exponent that fits 32 bits; a float
  // one written with a fraction or an exponent.
  bool GetRemoteBool(const std::string& key, bool defaultValue) const;
  int GetRemoteInt(const std::string& key, int defaultValue) const;
  float GetRemoteFloat(const std::string& key, float defaultValue) const;
  std::string GetRemoteString(const std::string& key, const std::string& defaultValue) const;
  // The parsed reply, or null.
  const engine::Json* GetRemoteOriginalJsonData() const { return mRemoteJsonData.get(); }
  // Both remote switches back to true, and a new request.
  void RequestRemoteParams();
  int nextRequestRemoteParamsTime() const { return mNextRequestRemoteParamsTime; }
  // The retry delay after `current`: doubled, unless that would overflow.
  static int NextRetryDelay(int current);
  // Limits of the remote configuration request: a stalled request fails by
  // them and is retried.
  static engine::HttpOptions& RemoteParamsHttpOptions();
  // The remote configuration reply as the application keeps it: a JSON
  // object, or nothing (with the reason) when it is anything else.
  static std::optional<engine::Json> ParseRemoteParams(std::string_view text, std::string* error);

  // ---- product catalogue ----
  const engine::Json& iapProductData();
  void RefreshIapProducts();
  const std::vector<std::shared_ptr<const IapProduct>>& iapProdcuts();
  const std::map<std::string, std::shared_ptr<const IapProduct>>& iapProdcutsMap();
  // The stored flag of a bought or restored product.
  bool IapHasPurchased(const std::string& productIdentifier) const;
  // The catalogue's resource name for a channel tag: "Iap/" and the tag when
  // the tag is made of letters, digits, "_" and "-" only, else "Iap/default".
  static std::string CatalogueResourceName(const std::string& tag);

  // ---- local notifications ----
  // The seven reminders of a focus loss, each handed to AddLocalNotification.
  void AddCommonLocalNotifications(const std::string& morrowMsg, const std::string& day357Msg,
                                   const std::string& day468Msg);
  // One of the "|||"-separated variants of `str`, chosen at random.
  static std::string getRandomString(const std::string& str);

  // ---- fixed operations built on the platform ones ----
  void ShowNativeAd() { ShowNativeAd(0); }
  void ShowNativeAd(const std::string& tag) { ShowNativeAd(tag, 0); }
  void Login(ResultCallback callback);
  void Share(const std::string& imagePath) { Share(std::nullopt, imagePath); }
  void Share(const IconImage& image) { Share(std::nullopt, image); }
  void Share(const std::optional<std::string>& text, const IconImage& image);
  // The host application's icon, loaded on first use (null while the native
  // layer has written none).
  std::shared_ptr<const IconImage> appIcon();
  // The persistent data folder's "ChannelProfile", made when missing.
  std::filesystem::path ChannelProfilePath() const;

  // The analytics parameter text: key, separator, value, separator for each
  // entry, without the final separator; no map gives no text.
  static std::optional<std::string> AnalyticsParameterText(const AnalyticsParams* parameters);

  static void RegisterMethods(engine::MethodBuilder<VoskApplication>& b);

 protected:
  // The common creation step of every platform.
  void Awake() override;

  engine::NativeBridge& Bridge() const { return engine::NativeBridge::Current(); }
  // Stores a bought or restored product's flag, for catalogue products only.
  void StorePurchasedFlag(const std::string& productId);
  // Subscribes `fn` to `event` with this object as owner, removing `handle`'s
  // earlier subscription first, so that it is subscribed once.
  template <class... A>
  void Resubscribe(engine::Event<A...>& event, typename engine::Event<A...>::Handle& handle,
                   typename engine::Event<A...>::Handler fn) {
    if (handle) event.Remove(handle);
    handle = event.Add(this, std::move(fn));
  }
  template <class... A>
  static void Unsubscribe(engine::Event<A...>& event, typename engine::Event<A...>::Handle& handle) {
    if (handle) event.Remove(handle);
    handle = 0;
  }

  // A purchase request waits for its answer.
  bool mIapPurchasePending = false;
  std::optional<std::string> mLastIapProductIdentifier;

 private:
  // The answers of the native layer.
  void callback_loginSucceed(const std::string& message);
  void callback_loginFailed(const std::string& message);
  void callback_bannerWasShowed();
  void callback_bannerWasClicked();
  void callback_didShowAdWithTag();
  void callback_didHideAdWithTag();
  void callback_didClickAdWithTag();
  void callback_didCompleteAdWithTag();
  void callback_didFailToCompleteAdWithTag();
  void callback_completeTransaction(const std::string& receipt);
  void callback_failedTransaction();
  void callback_restoreTransaction(const std::string& text);
  void callback_restoreFinished();
  void callback_restoreFailed();
  void callback_updateProductIdentifiers(const std::string& json);
  void callback_request_att();
  void callback_withdrawSucceed();
  void callback_withdrawFailed(const std::string& message);

  engine::Routine RemoteParamsRoutine();
  engine::Routine RemoteParamsRetry(int delaySeconds);
  const engine::Json* RemoteValue(const std::string& key) const;

  bool mHasGettedADRewards = false;
  bool mCanIapByRemote = true;
  bool mCanAdsByRemote = true;
  int mNextRequestRemoteParamsTime = 2;
  std::unique_ptr<engine::Json> mRemoteJsonData;
  bool mIsTapticImpactOpened = true;
  bool mIapProdcutDataDirty = true;
  std::unique_ptr<engine::Json> mIapProductData;
  std::vector<std::shared_ptr<const IapProduct>> mIapProdcuts;
  std::map<std::string, std::shared_ptr<const IapProduct>> mIapProdcutsMap;
  ResultCallback _loginCallback;
  engine::Event<const std::string&>::Handle mLoginSucceedHandle = 0;
  engine::Event<const std::string&>::Handle mLoginFailedHandle = 0;
  std::shared_ptr<const IconImage> mAppIcon;
};

template <class T>
T VoskApplication::CallAndroid(const std::string& methodName, const engine::BridgeArgs& args) {
  if constexpr (std::is_same_v<T, std::string>) {
    return CallAndroidValue(methodName, args, engine::BridgeResult::String).AsString();
  } else if constexpr (std::is_same_v<T, bool>) {
    return CallAndroidValue(methodName, args, engine::BridgeResult::Bool).AsBool();
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return CallAndroidValue(methodName, args, engine::BridgeResult::Int).AsInt();
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return CallAndroidValue(methodName, args, engine::BridgeResult::Long).AsLong();
  } else {
    static_assert(sizeof(T) == 0, "CallAndroid<T>: T is one of std::string, bool, int32_t, int64_t");
  }
}
