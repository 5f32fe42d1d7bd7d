/*
 * Runs the cross-promotion client: it takes the host's settings, keeps one group per site and puts
 * ready adverts on screen. SetupWithKey loads the stored adverts into groups, then starts Launch,
 * which adds groups for sites not yet known. The groups fetch on their own and raise an event when
 * their state matters to the store; here that only sets a flag, and LateUpdate rewrites the text.
 * The show methods pick a Completed group through GetValidMoreGame and hand it to a view, whose
 * static events lead back to the OnTrack methods for reports, sound and host callbacks. No show
 * call finds an advert before Setup.
 */
#include "promotion/MoreGameManager.h"

#include <filesystem>
#include <system_error>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Browser.h"
#include "engine/res/Template.h"
#include "promotion/MoreGameBuffer.h"
#include "promotion/MoreGameGroup.h"
#include "promotion/MoreGameSettings.h"
#include "promotion/MoreGameView.h"
#include "promotion/MoreGameViewVideo.h"

namespace {

// The formats that silence the game and notify the host while shown. Native adverts sit inside a
// scene and do neither.
bool IsFullScreenFormat(MoreGameFormat f) {
  return f == MoreGameFormat::Splash || f == MoreGameFormat::RewardVideo || f == MoreGameFormat::Interstitial;
}

template <class View>
bool IsLive(const engine::Ref<View>& active) {
  // The reference can still hold a view that has begun to close; such a view no longer counts as
  // live.
  View* v = active.get();
  return v && !v->isClosing();
}

}  // namespace

void MoreGameManager::RegisterMethods(engine::MethodBuilder<MoreGameManager>& b) {
  // Launch schedules its retry with Invoke by this name, so the two strings must stay the same.
  b.Add("OnLaunch", &MoreGameManager::OnLaunch);
}

MoreGameManager::MoreGameManager() : mSettings(std::make_unique<MoreGameSettings>()) {}

// Defined here, where MoreGameSettings is a complete type; the header only declares it, and
// unique_ptr needs the whole type to delete it.
MoreGameManager::~MoreGameManager() = default;

bool MoreGameManager::isSetup() const { return mSettings->mHasSetup; }

bool MoreGameManager::isOn() const { return mSettings->mHasSetup && mOn; }

const engine::Json& MoreGameManager::deviceInfo() const { return mSettings->deviceInfo; }

std::string MoreGameManager::moreGamePath() { return MoreGameSettings::moreGamePath(); }

MoreGameManager* MoreGameManager::Instance() {
  if (MoreGameManager* m = sInstance.get()) return m;
  engine::GameObject* go = engine::GameObject::Create(kObjectName);
  MoreGameManager* made = go->AddComponent<MoreGameManager>();
  // Awake sets sInstance; if it has not done so by now, the new component is returned directly.
  return sInstance.get() ? sInstance.get() : made;
}

void MoreGameManager::Awake() {
  // The newest client is the one: the application object adds its own at
  // start-up, replacing one made earlier on an object of its own.
  MoreGameManager* previous = sInstance.get();
  // Set before the previous client is destroyed: its OnDestroy resets sInstance only when that
  // still points to itself, so the new client stays registered.
  sInstance = this;
  engine::DontDestroyOnLoad(gameObject());
  // Only a client on an object made by Instance is destroyed, together with that object. A
  // previous client on an object of another name is left alone, since the object may carry other
  // components.
  if (previous && previous != this && previous->gameObject()->name() == kObjectName) {
    engine::Log::Info("cross-promotion client moved to '", gameObject()->name(), "'");
    engine::Destroy(previous->gameObject());
  }
  MoreGameView::onClick.Add(this, [this](MoreGameGroup* g) { OnTrackClick(g); });
  MoreGameView::onFeedback.Add(this, [this](MoreGameGroup* g, const std::string& text) { OnTrackFeedback(g, text); });
  MoreGameView::onDisplay.Add(this, [this](MoreGameGroup* g) { OnTrackDisplay(g); });
  MoreGameView::onClosed.Add(this, [this](MoreGameGroup* g) { OnTrackClosed(g); });
  // The event is static and is raised by every group that becomes Completed or Displaying, so the
  // handler does no writing itself and leaves that to LateUpdate.
  MoreGameGroup::onUpdateBuffer.Add(this, [this] { mBufferDirty = true; });
}

void MoreGameManager::LateUpdate() {
  if (mBufferDirty) UpdateBuffer();
}

void MoreGameManager::OnDestroy() {
  // No LateUpdate follows for this client, so a pending rewrite is done now.
  if (mBufferDirty) UpdateBuffer();
  // The events are static and outlive this object; handlers left in them would call through a
  // dangling this.
  MoreGameView::onClick.RemoveOwner(this);
  MoreGameView::onFeedback.RemoveOwner(this);
  MoreGameView::onDisplay.RemoveOwner(this);
  MoreGameView::onClosed.RemoveOwner(this);
  MoreGameGroup::onUpdateBuffer.RemoveOwner(this);
  if (sInstance.get() == this) sInstance.Reset();
}

// ---- set-up ------------------------------------------------------------------------

void MoreGameManager::Setup(const std::string& deviceInfoJson, std::shared_ptr<const IconImage> appIcon,
                            StoreCallback storePage, InstallCallback installApk, FullScreenCallback fullScreen) {
  // Checked here as well as in SetupWithKey, so that a repeated call does not read the configured
  // key and log it again.
  if (mSettings->mHasSetup) return;
  // A malformed key is logged where it is read.
  bool malformed = false;
  const std::string key = MoreGameSettings::ConfiguredApiKey(&malformed);
  SetupWithKey(key, malformed, deviceInfoJson, std::move(appIcon), std::move(storePage),
               std::move(installApk), std::move(fullScreen));
}

void MoreGameManager::Setup(const std::string& apiKey, const std::string& deviceInfoJson,
                            std::shared_ptr<const IconImage> appIcon, StoreCallback storePage,
                            InstallCallback installApk, FullScreenCallback fullScreen) {
  // Passing false means nobody has logged this key yet, so SetupWithKey warns if it is unusable.
  SetupWithKey(apiKey, false, deviceInfoJson, std::move(appIcon), std::move(storePage), std::move(installApk),
               std::move(fullScreen));
}

void MoreGameManager::SetupWithKey(const std::string& apiKey, bool keyLogged, const std::string& deviceInfoJson,
                                   std::shared_ptr<const IconImage> appIcon, StoreCallback storePage,
                                   InstallCallback installApk, FullScreenCallback fullScreen) {
  if (mSettings->mHasSetup) return;
  // When Record reports false, nothing is loaded and no launch request goes out.
  if (!mSettings->Record(apiKey, deviceInfoJson, std::move(appIcon), std::move(storePage), std::move(installApk),
                        std::move(fullScreen)))
    return;
  if (!MoreGameSettings::IsApiKey(apiKey)) {
    // Never send an empty or broken key: no headers, no requests, nothing
    // ready, for the rest of the process. The value is a credential and is
    // not written out.
    mSettings->httpHeader.clear();
    mOn = false;
    if (!keyLogged) engine::Log::Warning("cross-promotion: no usable API key; the client stays off");
    return;
  }
  mOn = true;
  // Must come before Launch: sites restored here are then found by group() when the reply arrives,
  // and keep their stored adverts instead of starting over with a fetch.
  LoadBuffer();
  StartCoroutine(Launch());
}

void MoreGameManager::LoadBuffer() {
  for (auto& [site, entry] : MoreGameBuffer::Load()) {
    MoreGameGroup* g = AddGroup(site);
    // A group whose files are all cached becomes Completed inside this call; otherwise it starts
    // downloading what is missing.
    g->Init(site, entry);
  }
}

MoreGameGroup* MoreGameManager::AddGroup(const std::string& site) {
  MoreGameGroup* g = gameObject()->AddComponent<MoreGameGroup>();
  // A known site keeps its place: the old group is destroyed and the reference in the same slot is
  // pointed at the new one. Slots are not removed, so the positions in mGroupIndex stay valid.
  if (auto it = mGroupIndex.find(site); it != mGroupIndex.end()) {
    engine::Ref<MoreGameGroup>& ref = mAdGroups[it->second].second;
    if (MoreGameGroup* old = ref.get()) engine::DestroyImmediate(old);
    ref = g;
    return g;
  }
  // The size is read before the append, so it equals the place of the new entry: with two sites
  // present, the third gets index 2.
  mGroupIndex.emplace(site, mAdGroups.size());
  mAdGroups.emplace_back(site, engine::Ref<MoreGameGroup>(g));
  return g;
}

// Null means either an unknown site or one whose group has been destroyed.
MoreGameGroup* MoreGameManager::group(const std::string& site) const {
  auto it = mGroupIndex.find(site);
  return it == mGroupIndex.end() ? nullptr : mAdGroups[it->second].second.get();
}

void MoreGameManager::OnLaunch() {
  // A launch request still under way makes this call do nothing, so a retry does not run beside
  // it.
  if (!mLaunching) StartCoroutine(Launch());
}

engine::Routine MoreGameManager::Launch() {
  mLaunching = true;
  auto request = engine::HttpRequest::Post(MoreGameSettings::api__AppLaunch(),
                                           moregame::Dump(moregame::AppLaunchBody(mSettings->deviceInfo)), "");
  engine::HttpRequest& done = co_await ExtensionMethod::SendWebRequest(request, mSettings->httpHeader);
  mLaunching = false;
  // Only a failed request is tried again. An unreadable reply or a non-zero code below ends the
  // launch without scheduling another.
  if (done.failed()) {
    engine::Log::Info("failed to get moregame data : ", done.error());
    Invoke("OnLaunch", static_cast<float>(mNextFetchDelay));
    // The delay is used before it is doubled, so retries come after 2, 4, 8 seconds and so on.
    // Doubling stops at 1 << 30, because one more step would overflow int32_t.
    if (mNextFetchDelay < kMaxLaunchDelay) mNextFetchDelay *= 2;
    co_return;
  }
  const moregame::Reply reply = moregame::ReadReply(done.text());
  if (!reply.readable) {
    engine::Log::Warning("failed to get moregame data : ", reply.error);
    co_return;
  }
  if (reply.code != 0) {
    engine::Log::Warning("failed to get moregame data : ", reply.msg);
    co_return;
  }
  // Sites are taken in order up to the first that cannot be read; the ones
  // before it keep their groups.
  if (!reply.data.is_array()) {
    engine::Log::Warning("failed to get moregame data : \"data\" is not an array");
    co_return;
  }
  for (const engine::Json& element : reply.data) {
    std::string site;
    try {
      site = moregame::ReadText(moregame::Required(element, "site"), "site");
    } catch (const moregame::ReadError& e) {
      engine::Log::Warning("failed to get moregame data : ", e.what());
      co_return;
    }
    // Skips sites restored from the store and names repeated within the reply. A new group starts
    // in Waiting, and its own Update begins the fetch.
    if (group(site)) continue;
    AddGroup(site)->Init(site);
  }
  engine::Log::Info("success to get moregame data.");
}

// ---- the stored buffer -------------------------------------------------------------

void MoreGameManager::UpdateBuffer() {
  // Only Completed groups go into the text, so a group that turns to Displaying drops out of it
  // and its advert is not loaded again at the next launch.
  mBufferDirty = false;
  std::vector<std::pair<std::string, const MoreGameGroup*>> list;
  list.reserve(mAdGroups.size());
  // The reference may yield null for a destroyed group; Compose skips those.
  for (const auto& [site, ref] : mAdGroups) list.emplace_back(site, ref.get());
  std::string text = MoreGameBuffer::Compose(list);
  // Only what changed is written.
  if (mStoredKnown && text == mStoredBuffer) return;
  // After a failed write the remembered text stays as it was, so the next call with the same text
  // does not take it for stored and tries again.
  if (!MoreGameBuffer::Store(text)) return;
  mStoredBuffer = std::move(text);
  // Tells "nothing written yet" from "empty text written". Without it, a first empty result would
  // match the initial mStoredBuffer, and adverts left by an earlier launch would stay stored.
  mStoredKnown = true;
}

// ---- readiness ---------------------------------------------------------------------

MoreGameGroup* MoreGameManager::GetValidMoreGame(const std::string& site, MoreGameFormat format) const {
  if (!isOn()) return nullptr;
  // A named site is the only candidate, with no fallback to others. For an empty name the loop
  // below takes the first match in insertion order.
  if (!site.empty()) {
    MoreGameGroup* g = group(site);
    return g && g->state() == MoreGameState::Completed && g->adFormat() == format ? g : nullptr;
  }
  for (const auto& [name, ref] : mAdGroups) {
    MoreGameGroup* g = ref.get();
    if (g && g->state() == MoreGameState::Completed && g->adFormat() == format) return g;
  }
  return nullptr;
}

bool MoreGameManager::IsNativeReady(const std::string& site) const {
  return GetValidMoreGame(site, MoreGameFormat::Native) != nullptr;
}
bool MoreGameManager::IsSplashReady(const std::string& site) const {
  return GetValidMoreGame(site, MoreGameFormat::Splash) != nullptr;
}
bool MoreGameManager::IsRewardVideoReady(const std::string& site) const {
  return GetValidMoreGame(site, MoreGameFormat::RewardVideo) != nullptr;
}
bool MoreGameManager::IsInterstitialReady(const std::string& site) const {
  return GetValidMoreGame(site, MoreGameFormat::Interstitial) != nullptr;
}

void MoreGameManager::OnViewGone(MoreGameGroup* group) {
  // Uses sInstance and not Instance(), which would make a new client if a view is destroyed after
  // the last one has gone.
  if (MoreGameManager* m = sInstance.get()) m->OnTrackClosed(group);
}

bool MoreGameManager::IsFullScreenShowing() {
  // Reward videos and interstitials share MoreGameViewVideo, so two checks cover all three
  // full-screen formats.
  return IsLive(MoreGameViewSplash::active) || IsLive(MoreGameViewVideo::active);
}

// ---- showing -----------------------------------------------------------------------

MoreGameViewNative* MoreGameManager::ShowNative(engine::Transform* parent) {
  return ShowNativeWithSite("", kNativeTemplate, parent);
}
MoreGameViewNative* MoreGameManager::ShowNative(const std::string& templatePath, engine::Transform* parent) {
  return ShowNativeWithSite("", templatePath, parent);
}
MoreGameViewNative* MoreGameManager::ShowNativeWithSite(const std::string& site, engine::Transform* parent) {
  return ShowNativeWithSite(site, kNativeTemplate, parent);
}

MoreGameViewNative* MoreGameManager::ShowNativeWithSite(const std::string& site, const std::string& templatePath,
                                                        engine::Transform* parent) {
  // A native view that is already closing does not block a new one, unlike the splash and video
  // methods, which test the bare reference.
  if (IsLive(MoreGameViewNative::active)) return nullptr;
  MoreGameGroup* g = GetValidMoreGame(site, MoreGameFormat::Native);
  if (!g) return nullptr;
  // The template is made only once a group is found, so a call without a ready advert leaves no
  // object under the parent.
  engine::GameObject* go = engine::Instantiate(templatePath, parent);
  if (!go) {
    engine::Log::Warning("cross-promotion: the native template '", templatePath, "' cannot be made");
    return nullptr;
  }
  auto* view = go->AddComponent<MoreGameViewNative>();
  view->Display(g);
  return view;
}

MoreGameViewNative* MoreGameManager::ShowNativeInNode(engine::GameObject* rootNode) {
  return ShowNativeInNode("", rootNode);
}

MoreGameViewNative* MoreGameManager::ShowNativeInNode(const std::string& site, engine::GameObject* rootNode) {
  if (!rootNode) return nullptr;
  MoreGameViewNative* view = nullptr;
  if (!IsLive(MoreGameViewNative::active)) {
    if (MoreGameGroup* g = GetValidMoreGame(site, MoreGameFormat::Native)) {
      // Shown first, so that the view lays out and fills the node's texts.
      rootNode->SetActive(true);
      view = rootNode->AddComponent<MoreGameViewNative>();
      view->MarkInNode();
      view->Display(g);
    }
  }
  // Hides the host's node when another native view is live or no advert is ready.
  rootNode->SetActive(view != nullptr);
  return view;
}

void MoreGameManager::HideNative() {
  // A view that is already closing is not closed a second time.
  if (MoreGameViewNative* v = MoreGameViewNative::active.get(); v && !v->isClosing()) v->Close();
}

void MoreGameManager::ShowSplash(std::function<void()> closeCallback) {
  ShowSplashWithSite("", std::move(closeCallback));
}

void MoreGameManager::ShowSplashWithSite(const std::string& site, std::function<void()> closeCallback) {
  MoreGameGroup* g = GetValidMoreGame(site, MoreGameFormat::Splash);
  if (g && !MoreGameViewSplash::active.get()) {
    if (MoreGameViewSplash* view = MoreGameViewSplash::Create(g)) {
      // Added before Display, so a close that happens during Display is still heard. The callback
      // is moved only on this path, which returns; if Create gives null, it is still intact for
      // the call at the end.
      if (closeCallback) view->onInstanceClosed.Add(std::move(closeCallback));
      view->Display(g);
      return;
    }
  }
  if (closeCallback) closeCallback();
}

void MoreGameManager::ShowRewardVideo(std::function<void(bool)> closeCallback) {
  ShowRewardVideoWithSite("", std::move(closeCallback));
}

void MoreGameManager::ShowRewardVideoWithSite(const std::string& site, std::function<void(bool)> closeCallback) {
  MoreGameGroup* g = GetValidMoreGame(site, MoreGameFormat::RewardVideo);
  if (g && !MoreGameViewVideo::active.get()) {
    if (MoreGameViewVideo* view = MoreGameViewVideo::Create()) {
      // The view reports the reward through this single callback, while the interstitial below
      // listens to onInstanceClosed on the same view class.
      view->onCloseWithRewards = std::move(closeCallback);
      view->Display(g);
      return;
    }
  }
  if (closeCallback) closeCallback(false);
}

void MoreGameManager::ShowInterstitial(std::function<void()> closeCallback) {
  ShowInterstitialWithSite("", std::move(closeCallback));
}

void MoreGameManager::ShowInterstitialWithSite(const std::string& site, std::function<void()> closeCallback) {
  MoreGameGroup* g = GetValidMoreGame(site, MoreGameFormat::Interstitial);
  // Any video view blocks this, a reward video included, and the callback then runs at once.
  if (g && !MoreGameViewVideo::active.get()) {
    if (MoreGameViewVideo* view = MoreGameViewVideo::Create()) {
      if (closeCallback) view->onInstanceClosed.Add(std::move(closeCallback));
      view->Display(g);
      return;
    }
  }
  if (closeCallback) closeCallback();
}

// ---- reports -----------------------------------------------------------------------

void MoreGameManager::OnTrackDisplay(MoreGameGroup* g) {
  if (!g) return;
  // The group travels as a Ref because it may be destroyed or replaced before the coroutine uses
  // it.
  StartCoroutine(TrackMoreGame(engine::Ref<MoreGameGroup>(g), MoreGameSettings::api__Display(), ""));
  if (IsFullScreenFormat(g->adFormat())) {
    mMuted = true;
    engine::AudioListener::SetVolume(0.f);
    if (mSettings->onShowFullScreenAds) mSettings->onShowFullScreenAds(true);
  }
}

// A native group stops at the first test. A null group goes on, since its format cannot be told,
// and mMuted then decides whether there is anything to restore.
void MoreGameManager::OnTrackClosed(MoreGameGroup* g) {
  // The closing view is gone already. Another full-screen promotion still on
  // screen keeps the sound off and the banner hidden.
  if (g && !IsFullScreenFormat(g->adFormat())) return;
  if (!mMuted || IsFullScreenShowing()) return;
  mMuted = false;
  engine::AudioListener::SetVolume(1.f);
  if (mSettings->onShowFullScreenAds) mSettings->onShowFullScreenAds(false);
}

void MoreGameManager::OnTrackClick(MoreGameGroup* g) {
  if (!g) return;
  switch (g->targetType()) {
    case MoreGameTargetType::Url:
      engine::Browser::OpenUrl(g->url());
      break;
    case MoreGameTargetType::App_Store_App:
      if (mSettings->onPresentStoreProductView) mSettings->onPresentStoreProductView(g->appid());
      break;
    case MoreGameTargetType::Downloadable_App: {
      // A whole file lies under the package path only once its download has
      // completed (a download in progress writes beside it).
      std::error_code ec;
      // The error_code overload returns false on a file system error instead of throwing, which
      // then counts as no package.
      const bool whole = !g->apkDiskPath.empty() && std::filesystem::is_regular_file(g->apkDiskPath, ec);
      if (whole && mSettings->onInstallApk) mSettings->onInstallApk(g->apkDiskPath);
      break;
    }
  }
  // The click is reported for every target type, even when no callback was set or the package was
  // not whole yet.
  StartCoroutine(TrackMoreGame(engine::Ref<MoreGameGroup>(g), MoreGameSettings::api__Click(), ""));
}

void MoreGameManager::OnTrackFeedback(MoreGameGroup* g, const std::string& text) {
  if (!g) return;
  StartCoroutine(TrackMoreGame(engine::Ref<MoreGameGroup>(g), MoreGameSettings::api__Feedback(), text));
}

// The arguments are taken by value because the coroutine can outlive the caller's strings;
// references could dangle after a suspension.
engine::Routine MoreGameManager::TrackMoreGame(engine::Ref<MoreGameGroup> group, std::string api,
                                               std::string content) {
  MoreGameGroup* g = group.get();
  if (!g || !isOn()) co_return;
  // The body is built in full before the wait, so the group is not touched afterwards and may go
  // away meanwhile. Displays and clicks pass empty content; only feedback carries text.
  const engine::Json body =
      moregame::FeedbackBody(g->siteId(), g->material().adId, content, mSettings->deviceInfo);
  auto request = engine::HttpRequest::Post(std::move(api), moregame::Dump(body), "");
  // The reply is not read and a failure is not retried.
  co_await ExtensionMethod::SendWebRequest(request, mSettings->httpHeader);
}
