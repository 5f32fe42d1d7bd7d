#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/IconImage.h"
#include "engine/core/Component.h"
#include "engine/core/JsonFwd.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "promotion/MoreGameTypes.h"

class MoreGameGroup;
struct MoreGameSettings;
class MoreGameViewNative;
class MoreGameViewSplash;
class MoreGameViewVideo;

// The cross-promotion client: one instance kept across scene changes. The
// application object adds it to its own object at start-up; before that a
// read of Instance makes it on an object of its own.
//
// Nothing is sent before Setup. Setup loads the adverts stored by earlier
// launches (ready at once when their files are cached), then asks the
// service which placements ("sites") are active; each new site gets a
// placement group that fetches its advert and files. The show operations
// put a ready advert on screen and report displays, clicks and feedback.
//
// The settings (with their JSON device information) are held apart, so that
// this header, included wherever a scene shows an advert, needs only the
// JSON type's name; MoreGameSettings.h has the whole record.
class MoreGameManager : public engine::Component {
  SK_COMPONENT(MoreGameManager, engine::Component)

 public:
  using StoreCallback = MoreGameStoreCallback;
  using InstallCallback = MoreGameInstallCallback;
  using FullScreenCallback = MoreGameFullScreenCallback;
  using Groups = std::vector<std::pair<std::string, engine::Ref<MoreGameGroup>>>;

  static constexpr const char* kObjectName = "__moregamemanager__";
  static constexpr const char* kNativeTemplate = "Prefabs/MoreGameNativeTemplate";
  // The launch retry delay stops doubling here, far below the int limit.
  static constexpr int32_t kMaxLaunchDelay = 1 << 30;

  MoreGameManager();
  ~MoreGameManager() override;

  static void RegisterMethods(engine::MethodBuilder<MoreGameManager>& b);

  // The one live client; made on an object named "__moregamemanager__" when
  // none exists. Never null while an engine runs.
  static MoreGameManager* Instance();

  // Takes effect once; later calls are ignored. The short form passes the
  // configured API key. A key that is not 40 letters and digits is logged
  // once and the client stays off: nothing is sent and nothing is ready.
  void Setup(const std::string& deviceInfoJson, std::shared_ptr<const IconImage> appIcon, StoreCallback storePage,
             InstallCallback installApk, FullScreenCallback fullScreen);
  void Setup(const std::string& apiKey, const std::string& deviceInfoJson, std::shared_ptr<const IconImage> appIcon,
             StoreCallback storePage, InstallCallback installApk, FullScreenCallback fullScreen);
  bool isSetup() const;
  // Set up with a usable key: requests go out.
  bool isOn() const;

  // The ready group of `site` (any site for "") whose advert has `format`.
  MoreGameGroup* GetValidMoreGame(const std::string& site, MoreGameFormat format) const;

  bool IsNativeReady(const std::string& site = "") const;
  bool IsSplashReady(const std::string& site = "") const;
  bool IsRewardVideoReady(const std::string& site = "") const;
  bool IsInterstitialReady(const std::string& site = "") const;

  // A new native view made from a template under `parent`, or null.
  MoreGameViewNative* ShowNative(engine::Transform* parent);
  MoreGameViewNative* ShowNative(const std::string& templatePath, engine::Transform* parent);
  MoreGameViewNative* ShowNativeWithSite(const std::string& site, engine::Transform* parent);
  MoreGameViewNative* ShowNativeWithSite(const std::string& site, const std::string& templatePath,
                                         engine::Transform* parent);
  // The native view made on the host's own node, or null; the node is shown
  // exactly when a view was made.
  MoreGameViewNative* ShowNativeInNode(engine::GameObject* rootNode);
  MoreGameViewNative* ShowNativeInNode(const std::string& site, engine::GameObject* rootNode);
  // Closes the live native view. A view on a host's node leaves the node in
  // place, hidden.
  void HideNative();

  // Each runs its callback exactly once: when the view closes, or at once
  // when no view is shown (nothing runs for an empty callback).
  void ShowSplash(std::function<void()> closeCallback);
  void ShowSplashWithSite(const std::string& site, std::function<void()> closeCallback);
  // The callback hears whether the reward was earned; false at once when no
  // video is shown.
  void ShowRewardVideo(std::function<void(bool)> closeCallback);
  void ShowRewardVideoWithSite(const std::string& site, std::function<void(bool)> closeCallback);
  void ShowInterstitial(std::function<void()> closeCallback);
  void ShowInterstitialWithSite(const std::string& site, std::function<void()> closeCallback);

  const engine::Json& deviceInfo() const;
  // What Setup recorded: headers, device information, icon, host callbacks
  // (include promotion/MoreGameSettings.h to read them).
  const MoreGameSettings& settings() const { return *mSettings; }
  static std::string moreGamePath();

  // The groups by site, in insertion order.
  const Groups& groups() const { return mAdGroups; }
  MoreGameGroup* group(const std::string& site) const;
  int32_t nextFetchDelay() const { return mNextFetchDelay; }

  // Rewrites the stored buffer with the adverts of every Completed group
  // now (when its text changed). A group's change of state asks for this
  // once, and the rewrite follows at the end of the frame: many changes in
  // one frame cost one write.
  void UpdateBuffer();
  bool bufferWritePending() const { return mBufferDirty; }

  // Whether a full-screen promotion (splash or video) is on screen.
  static bool IsFullScreenShowing();
  // A view of `group` was destroyed without Close: what its display took
  // comes back as on a close (nothing when no client is live).
  static void OnViewGone(MoreGameGroup* group);

 protected:
  void Awake() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  void SetupWithKey(const std::string& apiKey, bool keyLogged, const std::string& deviceInfoJson,
                    std::shared_ptr<const IconImage> appIcon, StoreCallback storePage, InstallCallback installApk,
                    FullScreenCallback fullScreen);
  void LoadBuffer();
  engine::Routine Launch();
  void OnLaunch();
  engine::Routine TrackMoreGame(engine::Ref<MoreGameGroup> group, std::string api, std::string content);
  MoreGameGroup* AddGroup(const std::string& site);

  void OnTrackDisplay(MoreGameGroup* group);
  void OnTrackClick(MoreGameGroup* group);
  void OnTrackFeedback(MoreGameGroup* group, const std::string& text);
  void OnTrackClosed(MoreGameGroup* group);

  static inline engine::Ref<MoreGameManager> sInstance;

  std::unique_ptr<MoreGameSettings> mSettings;  // never null
  bool mOn = false;
  bool mMuted = false;
  int32_t mNextFetchDelay = 2;
  bool mLaunching = false;
  Groups mAdGroups;
  std::unordered_map<std::string, size_t> mGroupIndex;  // site -> place in mAdGroups
  bool mBufferDirty = false;
  std::string mStoredBuffer;  // the text written last
  bool mStoredKnown = false;
};
