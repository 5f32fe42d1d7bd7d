/*
 * Adapts the application object to the interface the game services use, looking it up through a
 * Ref on every call because it may be destroyed first. Queries then answer with the caller's
 * default, false or an empty string, while commands and subscriptions are dropped. Calls that take
 * a completion callback still run it, so whoever waits on an advert is not left hanging. Event
 * parameters are the one thing converted on the way through.
 */
#include "frame/ApplicationServicesPlatform.h"

#include "engine/core/Object.h"
#include "frame/VoskApplication.h"

namespace {

// Anything neither int nor bool is read as a string; std::get throws if the variant holds some
// other type, so a new kind of TrackValue needs its own branch here.
AnalyticsValue ToAnalytics(const TrackValue& v) {
  if (v.isInt()) return AnalyticsValue(std::get<int>(v.storage()));
  if (v.isBool()) return AnalyticsValue(std::get<bool>(v.storage()));
  return AnalyticsValue(std::get<std::string>(v.storage()));
}

}  // namespace

ApplicationServicesPlatform::ApplicationServicesPlatform(VoskApplication* app) : app_(app) {}

std::string ApplicationServicesPlatform::appTag() {
  VoskApplication* a = app_.get();
  return a ? a->appTag() : std::string();
}
bool ApplicationServicesPlatform::GetRemoteBool(const std::string& key, bool defaultValue) {
  VoskApplication* a = app_.get();
  return a ? a->GetRemoteBool(key, defaultValue) : defaultValue;
}
int ApplicationServicesPlatform::GetRemoteInt(const std::string& key, int defaultValue) {
  VoskApplication* a = app_.get();
  return a ? a->GetRemoteInt(key, defaultValue) : defaultValue;
}
bool ApplicationServicesPlatform::IsIncentivizedAdAvailable() {
  VoskApplication* a = app_.get();
  return a && a->IsIncentivizedAdAvailable();
}
void ApplicationServicesPlatform::ShowIncentivizedAd(std::function<void(bool)> completed) {
  // With no application the advert counts as not completed, so the caller gets false and can carry
  // on.
  if (VoskApplication* a = app_.get()) a->ShowIncentivizedAd(std::move(completed));
  else if (completed) completed(false);
}
bool ApplicationServicesPlatform::IsInterstitialAdAvailable() {
  VoskApplication* a = app_.get();
  return a && a->IsInterstitialAdAvailable();
}
void ApplicationServicesPlatform::ShowInterstitialAd(std::function<void()> completed) {
  // This callback carries no result, so the caller cannot tell a shown advert from a skipped one.
  if (VoskApplication* a = app_.get()) a->ShowInterstitialAd(std::move(completed));
  else if (completed) completed();
}
void ApplicationServicesPlatform::ShowBanner(bool isTop) {
  if (VoskApplication* a = app_.get()) a->ShowBanner(isTop);
}
void ApplicationServicesPlatform::HideBanner() {
  if (VoskApplication* a = app_.get()) a->HideBanner();
}
void ApplicationServicesPlatform::AnalyticsCustom(const std::string& eventName, const TrackParams& parameters) {
  VoskApplication* a = app_.get();
  if (!a) return;
  AnalyticsParams out;
  out.reserve(parameters.size());
  // Pairs are appended in the order the parameters yield them, and the keys are passed on
  // unchanged.
  for (const auto& [key, value] : parameters) out.emplace_back(key, ToAnalytics(value));
  a->AnalyticsCustom(eventName, out);
}
void ApplicationServicesPlatform::AnalyticsCustomWithEventToken(const std::string& eventName,
                                                                const std::string& eventToken) {
  if (VoskApplication* a = app_.get()) a->AnalyticsCustomWithEventToken(eventName, eventToken);
}
void ApplicationServicesPlatform::SubscribeRemoteParamsCompleted(std::function<void()> handler) {
  // The handler is stored in the application's own event; if the application is already gone, the
  // handler is discarded and will not run.
  if (VoskApplication* a = app_.get()) a->onGetRemoteParamsCompleted.Add(std::move(handler));
}
void ApplicationServicesPlatform::SubscribeAdWasClicked(std::function<void()> handler) {
  if (VoskApplication* a = app_.get()) a->onADWasClicked.Add(std::move(handler));
}
