#pragma once
// The full-screen view of reward-video and interstitial adverts: a play
// timer, a reward timer and a skip timer counted down in game time, a caption
// in the indicator (which also skips once skipping is allowed), a close
// button once the reward is earned or the advert has ended, an app card that
// slides in, an ending page with the promoted game's picture and rating, a
// mute switch, one feedback item, and download buttons for a downloadable app.
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "engine/core/Component.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "promotion/MoreGameUrlResObject.h"
#include "promotion/MoreGameView.h"

// A download button on a node "download": its direct child "value" (an
// image) fills with the download's progress, "desc" (a text) carries the
// caption.
class MoreGameViewVideoDownloadButton : public engine::Component {
  SK_COMPONENT(MoreGameViewVideoDownloadButton, engine::Component)

 public:
  using InstallCallback = std::function<void(MoreGameUrlResObject*)>;

  void Init(MoreGameUrlResObject* urlApk, std::string downloadingStr, std::string completedStr,
            InstallCallback installCallback);
  // The first click starts the download; once the file is complete each
  // click hands it over again.
  void OnClick();
  void OnStartDownload(MoreGameUrlResObject* res);
  void OnDownloadCompleted(MoreGameUrlResObject* res);
  void Update() override;

  engine::Ref<engine::Image> mValue;
  engine::Ref<engine::Text> mDesc;
  InstallCallback mInstallCallback;
  engine::Ref<MoreGameUrlResObject> mUrlApk;
  std::string mDownloadingStr;
  std::string mCompletedStr;
};

class MoreGameViewVideo : public MoreGameViewGenericity<MoreGameViewVideo> {
  SK_COMPONENT(MoreGameViewVideo, MoreGameViewGenericity<MoreGameViewVideo>)

 public:
  enum class state { playing = 0, playing_skip = 1, playing_rewardsGetted = 2, ending = 3 };

  static constexpr const char* kTemplate = "Prefabs/MoreGameVideoTemplate";
  static constexpr const char* kSoundOff = "Textures/moreGameSound_Off";
  static constexpr const char* kSoundOn = "Textures/moreGameSound_On";
  // The package folder under the persistent data folder, emptied on each display.
  static constexpr const char* kPackageFolder = "temp_apk";
  static constexpr float kNever = 999999.f;

  // The view on a new top-level object made from its template; null (logged)
  // when the template cannot be made.
  static MoreGameViewVideo* Create();

  void Display(MoreGameGroup* group) override;
  // Closes the view, then calls onCloseWithRewards with whether the reward
  // was earned.
  void Close() override;

  // Runs once, after the view has closed through Close.
  std::function<void(bool)> onCloseWithRewards;
  bool rewardsHasGetted() const { return mRewardsHasGetted; }

  // A counter: true adds a pause, false removes one (never below none). The
  // video plays while no pause is held.
  bool pause() const { return mPauseTimes > 0; }
  void SetPause(bool paused);
  int pauseTimes() const { return mPauseTimes; }

  state currentState() const { return mState; }
  float playTime() const { return mPlayTime; }
  float rewardTime() const { return mRewardTime; }
  float skipTime() const { return mSkipTime; }
  bool muted() const { return mMute; }
  MoreGameViewVideoDownloadButton* downloadButton() const { return mDownloadButton.get(); }
  MoreGameUrlResObject* download() const { return mDownload.get(); }

  void OnClickClose();
  void OnClickBackground();
  void OnClickIndicate();
  void OnClickSound();
  void OnClickFeedback();
  void OnClickFeedbackPageCover();
  // `item` is the clicked feedback button; its own node "text" is what is sent.
  void OnClickFeedbackItem(engine::GameObject* item);
  void OnInstallApk(MoreGameUrlResObject* res);

  void SetIndicateText(const std::string& text);
  void ShowCloseBtn();
  void Switch2Ending();
  void ShowTips();
  void InitFloatFrame(MoreGameUrlResObject* download);
  void InitEndingPage(MoreGameUrlResObject* download);
  void InitDownloadButton(engine::GameObject* node, MoreGameUrlResObject* download);

  // The package file name: ticks of the local clock (100 ns since the year 1)
  // and a random number, in the package folder.
  static std::string PackagePath(const std::string& folder);
  // Removes the package folder under `dataFolder`; refused (false, logged)
  // when the data folder is empty, so nothing outside it is touched.
  static bool EmptyPackageFolder(const std::filesystem::path& dataFolder);

  void Update() override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnFocus(bool focus);
  void ApplyPause();
  void ApplyMute();
  // Asks for `file`'s picture; when it comes back it goes to `slot` and shows.
  void LoadPicture(const std::optional<FileRes>& file, const char* what,
                   std::shared_ptr<engine::Texture> MoreGameViewVideo::*slot);
  void ShowIcons();

  int mPauseTimes = 0;
  bool mFocusPaused = false;
  state mState = state::playing;
  float mPlayTime = kNever;
  float mRewardTime = kNever;
  float mSkipTime = kNever;
  bool mMute = false;
  bool mRewardsHasGetted = false;
  bool mInterstitial = false;
  bool mCaptionShown = false;  // the caption shows mShownCount in mShownState
  int mShownCount = 0;
  state mShownState = state::playing;
  std::shared_ptr<engine::Texture> mAppIcon;
  std::shared_ptr<engine::Texture> mEndingBackground;
  std::vector<std::shared_ptr<PictureDecoder::Request>> mIconLoads;
  engine::Ref<MoreGameViewVideoDownloadButton> mDownloadButton;
  engine::Ref<MoreGameUrlResObject> mDownload;
  MoreGameAdFormatInfo mInfo;
};
