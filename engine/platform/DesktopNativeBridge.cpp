/*
 * Simulates the phone's native methods by comparing method names. Call lets through only static
 * calls on the configured class, and CallBridgeClass then either returns a value at once or
 * performs an action. Actions that need a reply post it through NativeAnswers, so the caller has
 * returned before the reply arrives. Values stored by SetKeyValue2NativeCode stay in keyValues_
 * for GetKeyValueFromNativeCode to read back.
 */
#include "engine/platform/DesktopNativeBridge.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/platform/Clipboard.h"
#include "engine/platform/Platform.h"

namespace engine {
namespace {

// A missing argument and one that is not a string both read as the empty string, so callers need
// not check the count.
std::string Arg(const BridgeCall& c, size_t i) { return i < c.args.size() ? c.args[i].AsString() : std::string(); }

std::string Describe(const BridgeCall& c) {
  std::string s = c.method + "(";
  for (size_t i = 0; i < c.args.size(); ++i) s += (i ? ", " : "") + c.args[i].Describe();
  return s + ")";
}

// The two overloads differ in what the target receives: this one sends no argument at all, the
// other sends a string, even an empty one. A float in second place selects this one.
void Answer(const char* method, float delay = 0.f) { NativeAnswers::Post({kNativeAnswerTarget, method, std::nullopt}, delay); }
void Answer(const char* method, std::string arg, float delay = 0.f) {
  NativeAnswers::Post({kNativeAnswerTarget, method, std::move(arg)}, delay);
}

std::string DeviceInformation() {
  Json info = Json::object();
  info["platform"] = Platform::Platform_Name();
  info["bundleId"] = Platform::ApplicationIdentifier();
  info["version"] = Platform::Version();
  info["deviceId"] = Platform::DeviceId();
  // Every language but English, Unknown included, is reported as "zh".
  info["language"] = Platform::Language() == SystemLanguage::English ? "en" : "zh";
  info["screenWidth"] = Platform::ScreenWidth();
  info["screenHeight"] = Platform::ScreenHeight();
  return info.dump();
}

}  // namespace

namespace {
std::string& BridgeClassName() {
  static std::string name;
  return name;
}
}  // namespace

const std::string& DesktopNativeBridge::bridgeClass() { return BridgeClassName(); }
void DesktopNativeBridge::SetBridgeClass(std::string className) { BridgeClassName() = std::move(className); }

BridgeValue DesktopNativeBridge::Call(const BridgeCall& call) {
  // GetAppActivity hands out an object with handle 1, so a method called on that activity is
  // turned away here.
  if (!call.isStatic()) {
    Log::Warning("native call ", call.className, ".", call.method, " only works on the phone");
    return {};
  }
  // The empty check refuses calls made before SetBridgeClass, even one whose class name is empty
  // too.
  if (bridgeClass().empty() || call.className != bridgeClass()) {
    Log::Warning("native class '", call.className, "' does not exist on the desktop; ", call.method, " ignored");
    return {};
  }
  return CallBridgeClass(call);
}

BridgeValue DesktopNativeBridge::CallBridgeClass(const BridgeCall& call) {
  const std::string& m = call.method;

  // Getters answer at once and log nothing.
  if (m == "GetAppActivity") return NativeObject{1, "Activity"};
  // An empty string, not `{}`, which would be the null value.
  if (m == "GetTag") return std::string();
  if (m == "GetUDID") return Platform::DeviceId();
  if (m == "GetDeviceInformation") return DeviceInformation();
  if (m == "GetKeyValueFromNativeCode") {
    auto it = keyValues_.find(Arg(call, 0));
    return it == keyValues_.end() ? std::string() : it->second;
  }
  if (m == "IsInterstitialAdAvailableForTag" || m == "IsIncentivizedAdAvailableForTag" || m == "IsNativeAdReady")
    return true;
  if (m == "IsLeaderboardSupported") return false;

  Log::Info("native ", Describe(call));
  if (m == "ShowBanner") {
    Answer("callback_bannerWasShowed");
  } else if (m == "ShowInterstitialAdForTag") {
    // The delay of 0 still means the next frame at the earliest; the close follows at 0.6 seconds.
    Answer("callback_didShowAdWithTag");
    Answer("callback_didHideAdWithTag", kAdvertCloseSeconds);
  } else if (m == "ShowIncentivizedAdForTag") {
    Answer("callback_didShowAdWithTag");
    // The reward at 0.5 seconds precedes the close at 0.6. If one slow frame covers both, they
    // still arrive in the order posted here, so that order must stay.
    Answer("callback_didCompleteAdWithTag", kAdvertRewardSeconds);
    Answer("callback_didHideAdWithTag", kAdvertCloseSeconds);
  } else if (m == "RequestBuy") {
    // A purchase of "gems" is answered after 0.2 seconds with "desktop-receipt-gems".
    Answer("callback_completeTransaction", "desktop-receipt-" + Arg(call, 0), kPurchaseSeconds);
  } else if (m == "RequestRestore") {
    Answer("callback_restoreFinished", kPurchaseSeconds);
  } else if (m == "Login") {
    Answer("callback_loginSucceed", "desktop login");
  } else if (m == "Withdraw") {
    Answer("callback_withdrawFailed", "Platform not supported !");
  } else if (m == "SetKeyValue2NativeCode") {
    keyValues_[Arg(call, 0)] = Arg(call, 1);
  } else if (m == "WritePasteboard") {
    Clipboard::SetText(Arg(call, 0));
  } else if (m == "HideBanner" || m == "SetBannerVisible" || m == "ShowNativeAd" || m == "HideNativeAd" ||
             m == "ShowAdDebugger" || m == "SyncNetIapProducts" || m == "AnalyticsCustom" ||
             m == "AnalyticsCustomSingleParam" || m == "AnalyticsCustomWithEventToken" || m == "TapticImpactLight" ||
             m == "TapticImpactMedium" || m == "TapticImpactHeavy" || m == "RateByUrl" || m == "Share" ||
             m == "SendEmail" || m == "QuitApp" || m == "SaveAppIcon2Png" || m == "InstallApk" ||
             m == "ReportScoreToLeaderboard" || m == "ShowLeaderboard") {
    // Nothing to simulate: the log line is the whole effect.
  } else {
    Log::Warning("native method ", bridgeClass(), ".", m, " does not exist; ignored");
  }
  // Actions return null, which the typed wrappers turn into a default: CallStaticBool on one gives
  // false.
  return {};
}

}  // namespace engine
