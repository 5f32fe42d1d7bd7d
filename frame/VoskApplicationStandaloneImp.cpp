/*
 * Plays the part of the native layer on the desktop, mostly by writing a log line. Where a
 * callback is given it runs before the call returns, so no request is ever left waiting and the
 * object keeps no state of its own between calls. Two operations reach beyond the log: a purchase
 * is stored in the Archive under its product id, and Login may set up the promotion client. Random
 * availability lets the game's handling of a missing advert be seen too.
 */
#include "frame/VoskApplicationStandaloneImp.h"

#include "data/Archive.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/prefs/Prefs.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameSettings.h"

using engine::Log;

// Each call draws anew, so two availability queries in a row can disagree; an answer holds only
// for the moment it was given.
bool VoskApplicationStandaloneImp::CoinFlip() { return engine::Platform::Random().Range(0, 2) == 0; }

void VoskApplicationStandaloneImp::ManuallyInitializeAds(AdsType type) {
  Log::Info("手动初始化广告: ", AdsTypeName(type));
}

void VoskApplicationStandaloneImp::ShowAdDebugger() { Log::Info("显示广告调试框!"); }

void VoskApplicationStandaloneImp::ShowBanner(bool, const std::string&) {
  if (!AdsDisable()) Log::Info("ShowBanner");
}

void VoskApplicationStandaloneImp::ShowBanner(bool isTop) { ShowBanner(isTop, "banner"); }

void VoskApplicationStandaloneImp::HideBanner() { Log::Info("HideBanner"); }

// The promotion client is optional: an empty host or an empty key skips its setup, and the base
// login goes ahead in either case.
void VoskApplicationStandaloneImp::Login() {
  if (!engine::ServiceSettings::Host(engine::ServiceHost::Promotion).empty()) {
    // A malformed key is logged where it is read; the client then stays unset.
    const std::string key = MoreGameSettings::ConfiguredApiKey();
    if (!key.empty()) {
      // The callbacks below test this Ref at each call, so one that finds no application object
      // does nothing.
      engine::Ref<VoskApplicationStandaloneImp> self(this);
      MoreGameManager::Instance()->Setup(
          key, deviceInfo(), appIcon(),
          [self](const std::string& appid) {
            if (auto* app = self.get()) app->PresentStoreProductView(appid);
          },
          [self](const std::string& path) {
            if (auto* app = self.get()) app->InstallApk(path);
          },
          [self](bool shown) {
            if (auto* app = self.get()) app->SetBannerVisible(!shown);
          });
    }
  }
  // Comes last, so that whatever the base login sets off finds the promotion client already set
  // up.
  VoskApplication::Login();
}

void VoskApplicationStandaloneImp::SetBannerVisible(bool visible) {
  Log::Info("SetBannerVisible =>", visible ? "True" : "False");
}

// Checks neither AdsDisable() nor the coin flip; only the overload without a callback asks first.
// The callback runs before the log line, so anything it logs appears above this entry.
void VoskApplicationStandaloneImp::ShowInterstitialAd(Callback completed) {
  if (completed) completed();
  Log::Info("ShowInterstitialAd");
}

void VoskApplicationStandaloneImp::ShowInterstitialAd() {
  if (IsInterstitialAdAvailable()) ShowInterstitialAd(nullptr);
}

void VoskApplicationStandaloneImp::ShowInterstitialAdForTag(const std::string& tag, Callback completed) {
  if (completed) completed();
  Log::Info("ShowInterstitialAd:", tag);
}

// There is no callback to run, so an unavailable advert leaves no trace, not even a log line.
void VoskApplicationStandaloneImp::ShowInterstitialAdForTag(const std::string& tag) {
  if (IsInterstitialAdAvailableForTag(tag)) ShowInterstitialAdForTag(tag, nullptr);
}

// AdsDisable() is tested first, so disabled adverts give false every time and only enabled ones
// are left to chance.
bool VoskApplicationStandaloneImp::IsInterstitialAdAvailable() { return !AdsDisable() && CoinFlip(); }
bool VoskApplicationStandaloneImp::IsInterstitialAdAvailableForTag(const std::string&) {
  return !AdsDisable() && CoinFlip();
}

// The wait is ignored, because the reward is reported as granted inside the call. The overloads
// with a tag end here as well and drop the tag, so the log does not show it.
void VoskApplicationStandaloneImp::ShowIncentivizedAd(RewardCallback completed, float) {
  if (completed) completed(true);
  Log::Info("ShowIncentivizedAd");
}
void VoskApplicationStandaloneImp::ShowIncentivizedAd(RewardCallback completed) {
  ShowIncentivizedAd(std::move(completed), 0.f);
}
void VoskApplicationStandaloneImp::ShowIncentivizedAdForTag(const std::string&, RewardCallback completed, float) {
  ShowIncentivizedAd(std::move(completed), 0.f);
}
void VoskApplicationStandaloneImp::ShowIncentivizedAdForTag(const std::string&, RewardCallback completed) {
  ShowIncentivizedAd(std::move(completed), 0.f);
}

// Not tied to AdsDisable(), the same rule as on the phone: turning adverts off leaves rewarded
// ones on offer.
bool VoskApplicationStandaloneImp::IsIncentivizedAdAvailable() { return CoinFlip(); }
bool VoskApplicationStandaloneImp::IsIncentivizedAdAvailableForTag(const std::string&) { return CoinFlip(); }
bool VoskApplicationStandaloneImp::IsNativeAdReady() { return !AdsDisable() && CoinFlip(); }

void VoskApplicationStandaloneImp::SendEmail(const std::string& subject, const std::string& recipients,
                                             const std::string& emailBody) {
  Log::Info("SendEmail: subject:", subject, "  recipients:", recipients, " emailBody:", emailBody);
}

void VoskApplicationStandaloneImp::SetKeyValue2NativeCode(const std::string& key, const std::string& value) {
  Log::Info("向原生代码写入 Key:", key, " Value:", value);
}

void VoskApplicationStandaloneImp::QuitApp() { Log::Info("QuitApp"); }
void VoskApplicationStandaloneImp::RateByUrl() { Log::Info("RateByUrl"); }
void VoskApplicationStandaloneImp::RateInGame() { Log::Info("RateInGame"); }

void VoskApplicationStandaloneImp::TapticImpact(TapticImpactType type) {
  Log::Info("TapticImpact => ", TapticImpactTypeName(type));
}

// A missing text is logged like an empty one, a difference that the phone's version keeps.
void VoskApplicationStandaloneImp::Share(const std::optional<std::string>& text, const std::string& imagePath) {
  Log::Info(text.value_or(""), " -  ", imagePath);
}

void VoskApplicationStandaloneImp::IapBuy(const std::string& productIdentifier, PurchaseCallback callback) {
  // Without a callback the call ends here and no purchase is stored.
  if (!callback) return;
  // Every purchase succeeds here, so the flag is stored for any id: the
  // answer and IapHasPurchased agree even for an id the catalogue lacks.
  Archive::SetBool(productIdentifier, true);
  // Saved before the callback runs, so the purchase is already stored when the game reacts to it.
  Archive::Save();
  callback(true, productIdentifier, "");
}

// Answers with two empty lists every time; the flags stored by IapBuy are not reported as restored
// products.
void VoskApplicationStandaloneImp::IapRestore(RestoreCallback callback) {
  if (callback) callback({}, {});
}

std::string VoskApplicationStandaloneImp::appTag() {
  return engine::Prefs::GetString(kAppTagPreference, "");
}

std::string VoskApplicationStandaloneImp::udid() { return engine::Platform::DeviceId(); }

void VoskApplicationStandaloneImp::WriteText2Pasteboard(const std::string& text) {
  Log::Info("WriteText2Pasteboard =>text:", text);
}
