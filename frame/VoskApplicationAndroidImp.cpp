/*
 * Turns the game's platform requests into Java calls by name, and the messages that come back into
 * callbacks. A request with a later answer stores its callback in a member, subscribes handlers to
 * the application's events and only then calls Java; the handler that concludes it unsubscribes
 * and runs the callback. Each kind of request has one callback slot, so a second request of the
 * same kind replaces the first one's callback. Plain queries return their answer straight from the
 * bridge call. Awake must come first, as it sets the class name and activity object that the calls
 * use.
 */
#include "frame/VoskApplicationAndroidImp.h"

#include "engine/core/Log.h"
#include "frame/WaittingDialog.h"
#include "promotion/MoreGameManager.h"

using engine::BridgeArgs;
using engine::BridgeValue;
using engine::Log;

// The class name and the activity are set before the base step, so that a bridge call made from
// within VoskApplication::Awake already has its target.
void VoskApplicationAndroidImp::Awake() {
  mJavaClassUBridge = sUBridgeAndroidJavaClassName;
  mJavaClassAppActivity = Bridge().CallStaticObject(mJavaClassUBridge, "GetAppActivity");
  VoskApplication::Awake();
}

// For calls that need no result. Method names are plain strings matched at run time, so the C++
// compiler does not notice a rename on either side. Several differ from the C++ name, such as
// RequestBuy for IapBuy.
void VoskApplicationAndroidImp::CallBridge(const char* method, BridgeArgs args) {
  Bridge().CallStatic(mJavaClassUBridge, method, std::move(args));
}

// ---- adverts ---------------------------------------------------------------------

void VoskApplicationAndroidImp::ManuallyInitializeAds(AdsType) {}

void VoskApplicationAndroidImp::ShowAdDebugger() { CallBridge("ShowAdDebugger"); }

// Sends nothing when AdsDisable() holds or CanAdsByRemote() does not. HideBanner has no such gate,
// so a banner already up can still be removed after either switch changes.
void VoskApplicationAndroidImp::ShowBanner(bool isTop, const std::string& tag) {
  if (AdsDisable() || !CanAdsByRemote()) return;
  CallBridge("ShowBanner", {isTop, tag});
}

void VoskApplicationAndroidImp::ShowBanner(bool isTop) { ShowBanner(isTop, kBannerTag); }

void VoskApplicationAndroidImp::HideBanner() { CallBridge("HideBanner"); }

void VoskApplicationAndroidImp::SetBannerVisible(bool visible) { CallBridge("SetBannerVisible", {visible}); }

// Either switch answers false without a bridge call. ShowInterstitialAdForTag asks here first, so
// the interstitial overloads need no gate of their own.
bool VoskApplicationAndroidImp::IsInterstitialAdAvailableForTag(const std::string& tag) {
  if (AdsDisable() || !CanAdsByRemote()) return false;
  return Bridge().CallStaticBool(mJavaClassUBridge, "IsInterstitialAdAvailableForTag", {tag});
}

bool VoskApplicationAndroidImp::IsInterstitialAdAvailable() { return IsInterstitialAdAvailableForTag(kInterstitialTag); }

// The callback runs in both cases: at once, inside this call, when no advert is available, or
// after the hide message when one is shown. Callers must not assume that it runs later.
void VoskApplicationAndroidImp::ShowInterstitialAdForTag(const std::string& tag, Callback completed) {
  if (!IsInterstitialAdAvailableForTag(tag)) {
    if (completed) completed();
    return;
  }
  // The handler and the callback are in place before Java is called, so a hide message that comes
  // quickly still finds them.
  Resubscribe(onDidHideAd, mInterstitialHideHandle, [this] { OnInterstitialAdHidden(); });
  _lastCompleteInterstitialAdCallback = std::move(completed);
  CallBridge("ShowInterstitialAdForTag", {tag});
}

void VoskApplicationAndroidImp::ShowInterstitialAdForTag(const std::string& tag) { ShowInterstitialAdForTag(tag, nullptr); }
void VoskApplicationAndroidImp::ShowInterstitialAd(Callback completed) {
  ShowInterstitialAdForTag(kInterstitialTag, std::move(completed));
}
void VoskApplicationAndroidImp::ShowInterstitialAd() { ShowInterstitialAdForTag(kInterstitialTag, nullptr); }

// The subscription goes before the callback runs, because the callback may show another
// interstitial and subscribe under the same handle; unsubscribing afterwards would remove that new
// handler. The local copy keeps the running callback alive if the member is replaced meanwhile.
void VoskApplicationAndroidImp::OnInterstitialAdHidden() {
  Unsubscribe(onDidHideAd, mInterstitialHideHandle);
  Callback cb = _lastCompleteInterstitialAdCallback;
  if (cb) cb();
}

// AdsDisable() is not consulted here, unlike for banners, interstitials and native adverts, so
// rewarded adverts stay on offer when those are turned off.
bool VoskApplicationAndroidImp::IsIncentivizedAdAvailableForTag(const std::string& tag) {
  if (!CanAdsByRemote()) return false;
  return Bridge().CallStaticBool(mJavaClassUBridge, "IsIncentivizedAdAvailableForTag", {tag});
}

bool VoskApplicationAndroidImp::IsIncentivizedAdAvailable() { return IsIncentivizedAdAvailableForTag(kIncentivizedTag); }

// The advert ends through two messages that may come in either order, the hide and the reward
// answer. Hidden first with a wait of 2: a timer of 2 seconds starts, and the answer or the timer
// completes the advert. Answered first: _DelayCompleted drops to 0 and the later hide completes it
// at once. A wait of 0 or less completes on the hide, whether or not an answer has come.
void VoskApplicationAndroidImp::ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed,
                                                         float maxWaitingtimeForRewards) {
  _DelayCompleted = maxWaitingtimeForRewards;
  _lastCompleteIncentivizedADCallback = std::move(completed);
  // A close that comes without a show answer must not report the reward of
  // the advert before.
  SetHasGettedADRewards(false);
  Resubscribe(onDidHideAd, mIncentivizedHideHandle, [this] { OnIncentivizedAdHidden(); });
  Resubscribe(onDidCompleteAdRewards, mIncentivizedCompleteHandle, [this] { OnIncentivizedAdAnswered(); });
  Resubscribe(onDidCompleteAdRewardsFailed, mIncentivizedFailHandle, [this] { OnIncentivizedAdAnswered(); });
  // A wait left from the advert before could otherwise end during this one, drop the handlers just
  // added and run the new callback too early.
  CancelDelayedCompletion();
  CallBridge("ShowIncentivizedAdForTag", {tag});
}

void VoskApplicationAndroidImp::ShowIncentivizedAdForTag(const std::string& tag, RewardCallback completed) {
  ShowIncentivizedAdForTag(tag, std::move(completed), kDefaultRewardWait);
}
void VoskApplicationAndroidImp::ShowIncentivizedAd(RewardCallback completed, float maxWaitingtimeForRewards) {
  ShowIncentivizedAdForTag(kIncentivizedTag, std::move(completed), maxWaitingtimeForRewards);
}
void VoskApplicationAndroidImp::ShowIncentivizedAd(RewardCallback completed) {
  ShowIncentivizedAdForTag(kIncentivizedTag, std::move(completed), kDefaultRewardWait);
}

void VoskApplicationAndroidImp::OnIncentivizedAdHidden() {
  if (_DelayCompleted > 0.f) {
    // A repeated hide message restarts the wait instead of leaving two timers running.
    CancelDelayedCompletion();
    mDelayedCompletion = StartCoroutine(DelayedIncentivizedCompletion(_DelayCompleted));
  } else {
    onShowIncentivizedAdCompleted();
  }
}

// Serves both the completed and the failed message. Which one it was is not passed on; the
// completion reads HasGettedADRewards() instead.
void VoskApplicationAndroidImp::OnIncentivizedAdAnswered() {
  if (mDelayedCompletion) {
    // Stopped first, so that the timer cannot complete the same advert a second time.
    CancelDelayedCompletion();
    onShowIncentivizedAdCompleted();
  } else {
    // No wait is running, so the completion is left to the hide message, which now finds nothing
    // to wait for.
    _DelayCompleted = 0.f;
  }
}

void VoskApplicationAndroidImp::CancelDelayedCompletion() {
  StopCoroutine(mDelayedCompletion);
  // Emptying the handle matters as much as stopping the coroutine: OnIncentivizedAdAnswered and
  // isWaitingForReward take a set handle to mean that the advert is closed and still waiting.
  mDelayedCompletion = {};
}

// Rewarded offers are shown while the time scale is 0, so the wait runs on
// unscaled time.
engine::Routine VoskApplicationAndroidImp::DelayedIncentivizedCompletion(float seconds) {
  co_await engine::RealSeconds{seconds};
  // Cleared before the completion, because the callback may show another advert, whose
  // CancelDelayedCompletion would otherwise try to stop this coroutine while it is running.
  mDelayedCompletion = {};
  onShowIncentivizedAdCompleted();
}

// Reached from the hide, the late answer or the timer. The three handlers go before the callback,
// since the callback may start the next advert and subscribe again under the same handles. The
// reward flag is read at this moment, so a grant that arrives after the wait has run out is not
// reported to this callback.
void VoskApplicationAndroidImp::onShowIncentivizedAdCompleted() {
  Unsubscribe(onDidHideAd, mIncentivizedHideHandle);
  Unsubscribe(onDidCompleteAdRewards, mIncentivizedCompleteHandle);
  Unsubscribe(onDidCompleteAdRewardsFailed, mIncentivizedFailHandle);
  RewardCallback cb = _lastCompleteIncentivizedADCallback;
  if (cb) cb(HasGettedADRewards());
}

bool VoskApplicationAndroidImp::IsNativeAdReady() {
  if (AdsDisable() || !CanAdsByRemote()) return false;
  return Bridge().CallStaticBool(mJavaClassUBridge, "IsNativeAdReady");
}

// Has no gate of its own: the checks sit in IsNativeAdReady(), so a caller that wants them must
// ask it first.
void VoskApplicationAndroidImp::ShowNativeAd(const std::string& tag, int pixelY) {
  CallBridge("ShowNativeAd", {tag, int32_t(pixelY)});
}
void VoskApplicationAndroidImp::ShowNativeAd(int pixelY) { ShowNativeAd(kNativeAdTag, pixelY); }
void VoskApplicationAndroidImp::HideNativeAd() { CallBridge("HideNativeAd"); }

// ---- other platform calls ----------------------------------------------------------

void VoskApplicationAndroidImp::SendEmail(const std::string& subject, const std::string& recipients,
                                          const std::string& emailBody) {
  CallBridge("SendEmail", {subject, recipients, emailBody});
}

void VoskApplicationAndroidImp::SetKeyValue2NativeCode(const std::string& key, const std::string& value) {
  CallBridge("SetKeyValue2NativeCode", {key, value});
}

std::string VoskApplicationAndroidImp::GetKeyValueFromNativeCode(const std::string& key) {
  return Bridge().CallStaticString(mJavaClassUBridge, "GetKeyValueFromNativeCode", {key});
}

void VoskApplicationAndroidImp::QuitApp() { CallBridge("QuitApp"); }
void VoskApplicationAndroidImp::RateByUrl() { CallBridge("RateByUrl"); }
// Only logs that in-app rating is not provided, in line with CanRateInGame() returning false.
void VoskApplicationAndroidImp::RateInGame() { Log::Info("未提供内评价"); }

// Each strength has its own Java method, so a new enum value needs a case here and a method there.
// None sends nothing.
void VoskApplicationAndroidImp::TapticImpact(TapticImpactType type) {
  if (!IsTapticImpactOpened()) return;
  switch (type) {
    case TapticImpactType::Light: CallBridge("TapticImpactLight"); break;
    case TapticImpactType::Medium: CallBridge("TapticImpactMedium"); break;
    case TapticImpactType::Heavy: CallBridge("TapticImpactHeavy"); break;
    case TapticImpactType::None: break;
  }
}

// A missing text crosses as an empty BridgeValue, which keeps it distinct from a text that is
// present but empty.
void VoskApplicationAndroidImp::Share(const std::optional<std::string>& text, const std::string& imagePath) {
  CallBridge("Share", {text ? BridgeValue(*text) : BridgeValue(), imagePath});
}

// The parameters travel as one text. When AnalyticsParameterText yields none, the call is the same
// as that of the overload without parameters.
void VoskApplicationAndroidImp::AnalyticsCustom(const std::string& eventName, const AnalyticsParams& parameters) {
  std::optional<std::string> text = AnalyticsParameterText(&parameters);
  CallBridge("AnalyticsCustom", {eventName, text ? BridgeValue(*text) : BridgeValue()});
}

// Wraps the pair in a set of one entry, so it becomes text by the same route as a full set.
void VoskApplicationAndroidImp::AnalyticsCustom(const std::string& eventName, const std::string& key,
                                                const AnalyticsValue& value) {
  AnalyticsCustom(eventName, AnalyticsParams{{key, value}});
}

void VoskApplicationAndroidImp::AnalyticsCustom(const std::string& eventName) {
  CallBridge("AnalyticsCustom", {eventName, BridgeValue()});
}

void VoskApplicationAndroidImp::AnalyticsCustomSingleParam(const std::string& eventName,
                                                           const AnalyticsValue& parameter) {
  CallBridge("AnalyticsCustomSingleParam", {eventName, parameter.Text()});
}

// One event makes two calls: the plain event first, then the one that carries the token.
void VoskApplicationAndroidImp::AnalyticsCustomWithEventToken(const std::string& eventName,
                                                              const std::string& eventToken) {
  AnalyticsCustom(eventName);
  CallBridge("AnalyticsCustomWithEventToken", {eventName, eventToken});
}

bool VoskApplicationAndroidImp::leaderboardSupported() {
  return Bridge().CallStaticBool(mJavaClassUBridge, "IsLeaderboardSupported");
}

void VoskApplicationAndroidImp::ReportScoreToLeaderboard(int64_t score, const std::string& boardId) {
  CallBridge("ReportScoreToLeaderboard", {score, boardId});
}

// The result tells whether leaderboards are supported, not whether one was opened; the request is
// sent either way.
bool VoskApplicationAndroidImp::ShowLeaderboard() {
  CallBridge("ShowLeaderboard");
  return leaderboardSupported();
}

// Asked from Java on each call, like the two below; nothing is kept on this side.
std::string VoskApplicationAndroidImp::appTag() { return Bridge().CallStaticString(mJavaClassUBridge, "GetTag"); }
std::string VoskApplicationAndroidImp::udid() { return Bridge().CallStaticString(mJavaClassUBridge, "GetUDID"); }
std::string VoskApplicationAndroidImp::deviceInfo() {
  return Bridge().CallStaticString(mJavaClassUBridge, "GetDeviceInformation");
}

// The callbacks given to MoreGameManager hold a Ref and test it at each call, so one that finds no
// application object does nothing.
void VoskApplicationAndroidImp::Login() {
  CallBridge("Login");
  engine::Ref<VoskApplicationAndroidImp> self(this);
  MoreGameManager::Instance()->Setup(
      deviceInfo(), appIcon(),
      [self](const std::string& appid) {
        if (auto* app = self.get()) app->PresentStoreProductView(appid);
      },
      [self](const std::string& path) {
        if (auto* app = self.get()) app->InstallApk(path);
      },
      [self](bool shown) {
        // The value is inverted so that the banner gives way: shown true asks for
        // SetBannerVisible(false), and shown false brings the banner back.
        if (auto* app = self.get()) app->SetBannerVisible(!shown);
      });
}

void VoskApplicationAndroidImp::WriteText2Pasteboard(const std::string& text) { CallBridge("WritePasteboard", {text}); }
void VoskApplicationAndroidImp::SaveAppIcon2Png(const std::string& filepath) { CallBridge("SaveAppIcon2Png", {filepath}); }

// Calls a method on the activity object, not on the static bridge class that CallBridge uses.
void VoskApplicationAndroidImp::CallAndroid(const std::string& methodName, const BridgeArgs& args) {
  Bridge().CallOn(mJavaClassAppActivity, methodName, args);
}

// The caller names the result type because each type has its own bridge call. Void and Object
// leave the switch, make the call without reading a result and return an empty BridgeValue.
BridgeValue VoskApplicationAndroidImp::CallAndroidValue(const std::string& methodName, const BridgeArgs& args,
                                                        engine::BridgeResult kind) {
  switch (kind) {
    case engine::BridgeResult::Bool: return Bridge().CallOnBool(mJavaClassAppActivity, methodName, args);
    case engine::BridgeResult::Int: return Bridge().CallOnInt(mJavaClassAppActivity, methodName, args);
    case engine::BridgeResult::Long: return Bridge().CallOnLong(mJavaClassAppActivity, methodName, args);
    case engine::BridgeResult::String: return Bridge().CallOnString(mJavaClassAppActivity, methodName, args);
    case engine::BridgeResult::Void:
    case engine::BridgeResult::Object: break;
  }
  Bridge().CallOn(mJavaClassAppActivity, methodName, args);
  return {};
}

void VoskApplicationAndroidImp::Withdraw(WithdrawWay way, int amount, ResultCallback callback) {
  _WithdrawCallback = std::move(callback);
  Resubscribe(onWithdrawFailed, mWithdrawFailedHandle, [this](const std::string& message) {
    Unsubscribe(onWithdrawFailed, mWithdrawFailedHandle);
    ResultCallback cb = _WithdrawCallback;
    if (cb) cb(false, message);
  });
  Resubscribe(onWithdrawSucceed, mWithdrawSucceedHandle, [this] {
    Unsubscribe(onWithdrawSucceed, mWithdrawSucceedHandle);
    ResultCallback cb = _WithdrawCallback;
    if (cb) cb(true, "succeed");
  });
  // The way crosses as its enum number, so renumbering WithdrawWay changes what Java receives.
  CallBridge("Withdraw", {int32_t(static_cast<int>(way)), int32_t(amount)});
}

void VoskApplicationAndroidImp::InstallApk(const std::string& filePath) { CallBridge("InstallApk", {filePath}); }

// ---- purchases -----------------------------------------------------------------------

void VoskApplicationAndroidImp::SyncNetIapProducts() {
  // Each id is followed by kSeparator, the last one too: ids a and b become a, separator, b,
  // separator. An empty catalogue gives an empty text and no call.
  std::string text;
  for (const auto& product : iapProdcuts()) {
    text += product->productId;
    text += kSeparator;
  }
  if (!text.empty()) CallBridge("SyncNetIapProducts", {text});
}

void VoskApplicationAndroidImp::IapBuy(const std::string& productIdentifier, PurchaseCallback callback) {
  if (!CanIapByRemote()) return;
  // Stays up until OnPurchased hides it, so a failed purchase needs its message as much as a
  // successful one.
  WaittingDialog::Show();
  mLastIapProductIdentifier = productIdentifier;
  mIapPurchasePending = true;
  _purchasedCallback = std::move(callback);
  Resubscribe(onIapPurchased, mPurchasedHandle,
              [this](bool ok, const std::string& id, const std::string& receipt) { OnPurchased(ok, id, receipt); });
  CallBridge("RequestBuy", {productIdentifier});
}

// The callback is moved out and the member reset before it runs, because it may start another
// purchase that stores a new callback. The explicit null is needed, as a moved-from callback is
// not sure to be empty.
void VoskApplicationAndroidImp::OnPurchased(bool ok, const std::string& productId, const std::string& receipt) {
  Unsubscribe(onIapPurchased, mPurchasedHandle);
  WaittingDialog::Hide();
  PurchaseCallback cb = std::move(_purchasedCallback);
  _purchasedCallback = nullptr;
  if (cb) cb(ok, productId, receipt);
}

// Restored products arrive one message at a time and are gathered until the finish or failure
// message. Both lists are emptied first, so that products of an earlier restore do not show up in
// this one.
void VoskApplicationAndroidImp::IapRestore(RestoreCallback callback) {
  if (!CanIapByRemote()) return;
  WaittingDialog::Show();
  _restoreIds.clear();
  _restoreReceipts.clear();
  _restoreCallback = std::move(callback);
  Resubscribe(onIapRestored, mRestoredHandle,
              [this](const std::string& id, const std::string& receipt) { OnRestored(id, receipt); });
  Resubscribe(onIapRestoreFailed, mRestoreFailedHandle, [this] { OnRestoreFailed(); });
  Resubscribe(onIapRestoreFinished, mRestoreFinishedHandle, [this] { OnRestoreFinished(); });
  CallBridge("RequestRestore");
}

// Both lists grow together, so the same index gives a product and its receipt.
void VoskApplicationAndroidImp::OnRestored(const std::string& productId, const std::string& receipt) {
  _restoreIds.push_back(productId);
  _restoreReceipts.push_back(receipt);
}

// Products already gathered are dropped, so a failed restore reaches the callback as two empty
// lists, just like one that found nothing.
void VoskApplicationAndroidImp::OnRestoreFailed() {
  _restoreIds.clear();
  _restoreReceipts.clear();
  OnRestoreFinished();
}

// Shared end of a finished and a failed restore. The lists stay as they are until the next
// IapRestore clears them.
void VoskApplicationAndroidImp::OnRestoreFinished() {
  Unsubscribe(onIapRestored, mRestoredHandle);
  Unsubscribe(onIapRestoreFailed, mRestoreFailedHandle);
  Unsubscribe(onIapRestoreFinished, mRestoreFinishedHandle);
  WaittingDialog::Hide();
  RestoreCallback cb = std::move(_restoreCallback);
  _restoreCallback = nullptr;
  if (cb) cb(_restoreIds, _restoreReceipts);
}
