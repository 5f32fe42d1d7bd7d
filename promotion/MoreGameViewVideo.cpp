/*
 * Runs a full-screen video advert from its first frame to its ending page, then tells the caller
 * whether a reward was earned. Awake binds the buttons and parks the hidden parts, and Display
 * fills in the creative, sets the timers and prepares the package download. Update then counts the
 * timers down and moves mState from playing, perhaps through playing_skip or
 * playing_rewardsGetted, to ending. The feedback page, a lost focus and the ending page share one
 * pause counter, so each temporary pause needs its matching release. Pictures and downloads finish
 * later through callbacks, which refresh the nodes or present the advert.
 */
#include "promotion/MoreGameViewVideo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "data/GameManagerTexts.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/Input.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/platform/Platform.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Selectable.h"
#include "promotion/PictureDecoder.h"

namespace fs = std::filesystem;

namespace {

// Yields null both for a missing node and for one whose transform is not a RectTransform, so
// callers need a single check.
engine::RectTransform* RectOf(engine::GameObject* go) {
  return go ? dynamic_cast<engine::RectTransform*>(go->transform()) : nullptr;
}

void SetShown(engine::GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}

// Empties the slot by turning its colour fully transparent rather than hiding the node. A later
// call with a texture restores white, so the same slot can be filled when a decode completes.
void ShowPicture(engine::RawImage* image, const std::shared_ptr<engine::Texture>& texture) {
  if (!image) return;
  image->SetTexture(texture);
  // Without a picture the slot stays as the template drew it, but empty.
  image->SetColor(texture ? engine::Color::white() : engine::Color{1.f, 1.f, 1.f, 0.f});
}

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

// ---- download button -----------------------------------------------------------------

void MoreGameViewVideoDownloadButton::Init(MoreGameUrlResObject* urlApk, std::string downloadingStr,
                                           std::string completedStr, InstallCallback installCallback) {
  // The "value" and "desc" children are both optional: each later use checks its Ref, so a
  // template lacking them still gives a working button without progress or caption.
  mInstallCallback = std::move(installCallback);
  engine::GameObject* valueGo = MoreGameView::Find(gameObject(), "value");
  engine::GameObject* descGo = MoreGameView::Find(gameObject(), "desc");
  mValue = valueGo ? valueGo->GetComponent<engine::Image>() : nullptr;
  mDesc = descGo ? descGo->GetComponent<engine::Text>() : nullptr;
  auto* button = GetComponent<engine::Button>();
  if (!button) button = gameObject()->AddComponent<engine::Button>();
  // The progress bar doubles as the button's graphic, so it has to accept pointer hits itself.
  if (engine::Image* value = mValue.get()) {
    button->targetGraphic = value;
    value->SetRaycastTarget(true);
  }
  button->onClick.Add(this, [this] { OnClick(); });
  mUrlApk = urlApk;
  // Both download buttons of a view listen to the same resource, so a download started from one
  // also updates the bar and caption of the other.
  if (urlApk) {
    urlApk->onStart.Add(this, [this](MoreGameUrlResObject* r) { OnStartDownload(r); });
    urlApk->onCompleted.Add(this, [this](MoreGameUrlResObject* r) { OnDownloadCompleted(r); });
  }
  mDownloadingStr = std::move(downloadingStr);
  mCompletedStr = std::move(completedStr);
}

// Polls the progress only while the state is downloading. The two end values come from the
// listeners, 0 at the start and 1 on completion, so a late frame cannot overwrite the full bar.
void MoreGameViewVideoDownloadButton::Update() {
  MoreGameUrlResObject* res = mUrlApk.get();
  if (!res || res->state != MoreGameUrlResObject::State::downloading) return;
  if (engine::Image* value = mValue.get()) value->SetFillAmount(res->progress);
}

void MoreGameViewVideoDownloadButton::OnStartDownload(MoreGameUrlResObject*) {
  if (engine::Image* value = mValue.get()) value->SetFillAmount(0.f);
  if (engine::Text* desc = mDesc.get()) desc->SetText(mDownloadingStr);
}

void MoreGameViewVideoDownloadButton::OnDownloadCompleted(MoreGameUrlResObject*) {
  if (engine::Image* value = mValue.get()) value->SetFillAmount(1.f);
  if (engine::Text* desc = mDesc.get()) desc->SetText(mCompletedStr);
}

void MoreGameViewVideoDownloadButton::OnClick() {
  MoreGameUrlResObject* res = mUrlApk.get();
  if (!res) return;
  // Launch may complete at once (the file is there), and then the
  // completion listeners have handed the package over already.
  const bool wasCompleted = res->state == MoreGameUrlResObject::State::completed;
  res->Launch();
  // The callback runs only for a package that was complete before the click. If Launch itself
  // completes it, the view's own onCompleted listener has already called OnInstallApk, and a
  // second call here would present the advert twice.
  if (wasCompleted && mInstallCallback) mInstallCallback(res);
}

// ---- the view ------------------------------------------------------------------------

MoreGameViewVideo* MoreGameViewVideo::Create() {
  engine::GameObject* go = engine::Instantiate(kTemplate);
  if (!go) {
    engine::Log::Warning("cross-promotion: the video template '", kTemplate, "' cannot be made");
    return nullptr;
  }
  return go->AddComponent<MoreGameViewVideo>();
}

// The base call comes first because it records this view as `active`. Nodes are looked up by name,
// and one that is missing costs only its own function.
void MoreGameViewVideo::Awake() {
  MoreGameViewGenericity<MoreGameViewVideo>::Awake();
  engine::DontDestroyOnLoad(gameObject());

  // Need logs a missing button and the binding is skipped, so the remaining buttons still work.
  auto bind = [this](const char* name, void (MoreGameViewVideo::*handler)()) {
    if (auto* b = Need<engine::Button>(name)) b->onClick.Add(this, [this, handler] { (this->*handler)(); });
  };
  bind("Close", &MoreGameViewVideo::OnClickClose);
  bind("background", &MoreGameViewVideo::OnClickBackground);
  bind("Feedback", &MoreGameViewVideo::OnClickFeedback);
  bind("Sound", &MoreGameViewVideo::OnClickSound);
  bind("Indicate", &MoreGameViewVideo::OnClickIndicate);
  bind("FeedbackPageCover", &MoreGameViewVideo::OnClickFeedbackPageCover);
  // Texts named by a key ("@…") before the hidden pages are hidden.
  GameManagerTexts::FitText(gameObject());
  if (engine::GameObject* items = FindAll("FeedbackPageItems")) {
    for (engine::Button* b : items->GetComponentsInChildren<engine::Button>(false)) {
      engine::GameObject* item = b->gameObject();
      // An item's caption may be a key of the string table.
      if (auto* label = FindComponent<engine::Text>(item, "text"); label && !label->text().empty() &&
                                                                  label->text()[0] == '@')
        label->SetText(GameManagerTexts::GetText(label->text()));
      // Each item sends its own text, whatever else is selected.
      engine::Ref<engine::GameObject> itemRef(item);
      // The item is held through a Ref rather than a raw pointer, so a click after the item has
      // gone does nothing.
      b->onClick.Add(this, [this, itemRef] {
        if (engine::GameObject* it = itemRef.get()) OnClickFeedbackItem(it);
      });
    }
  } else {
    LogMissing("FeedbackPageItems");
  }

  SetShown(FindAll("Close"), false);
  SetShown(FindAll("EndingPage"), false);
  SetShown(FindAll("FeedbackPage"), false);
  if (auto* tips = Need<engine::CanvasGroup>("TipsFrame")) tips->SetAlpha(0.f);
  // Parks the card at y -150. InitFloatFrame later slides it up to 100, and Switch2Ending sends it
  // back to this same position.
  if (auto* floatFrame = RectOf(FindAll("FloatFrame"))) floatFrame->SetAnchoredPosition({0.f, -150.f});

  // The focus event outlives the view and the listener captures `this`, so OnDestroy has to remove
  // it.
  engine::Input::onApplicationFocus().Add(this, [this](bool focus) { OnFocus(focus); });
}

void MoreGameViewVideo::OnDestroy() {
  engine::Input::onApplicationFocus().RemoveOwner(this);
  engine::Tween::Kill(this);
  MoreGameViewGenericity<MoreGameViewVideo>::OnDestroy();
  mIconLoads.clear();
  mAppIcon.reset();
  mEndingBackground.reset();
}

// Fills mInfo before anything that reads it: the timers below, and InitFloatFrame, which takes the
// card's delay from it. With a null group only the base call runs, and the timers and pages stay
// untouched.
void MoreGameViewVideo::Display(MoreGameGroup* group) {
  MoreGameView::Display(group);
  if (!group) return;
  const MoreGameMaterial& material = group->material();
  mInfo = group->adFormatInfo();
  mInterstitial = group->adFormat() != MoreGameFormat::RewardVideo;

  // The icon and the ending picture are decoded off the frame; their slots
  // stay empty until they come back.
  LoadPicture(material.icon, "icon", &MoreGameViewVideo::mAppIcon);
  // Both loads start before the pages are built. InitFloatFrame and InitEndingPage show whatever
  // has arrived by then, and ShowIcons fills in the rest.
  LoadPicture(material.endingBackground, "ending picture", &MoreGameViewVideo::mEndingBackground);

  SetShown(FindAll("Sound"), material.video.has_value());

  mPlayTime = static_cast<float>(mInfo.duration);
  if (mInfo.duration <= 0) {
    // A malformed advert: it ends at once and earns nothing.
    engine::Log::Warning("cross-promotion: the video advert of site '", group->siteName(), "' has a duration of ",
                         mInfo.duration, " s; it earns no reward");
  } else if (!mInterstitial) {
    // The clamp keeps the reward from falling after the end of the advert: with a duration of 30
    // and a rewardDelay of 45 it is due at 30. Both timers then cross zero in the same frame, and
    // Update grants the reward before it switches pages.
    mRewardTime = static_cast<float>(std::clamp(mInfo.rewardDelay, 0, mInfo.duration));
  }
  // A negative closableDelay means the advert cannot be skipped. Zero allows skipping as soon as
  // the first frame time has been subtracted, because Update tests for a value below zero.
  mSkipTime = mInfo.closableDelay < 0 ? kNever : static_cast<float>(mInfo.closableDelay);

  if (engine::VideoPlayer* player = videoPlayer.get()) {
    player->audioOutputMode = engine::VideoPlayer::AudioOutputMode::Direct;
    // Two tracks are controlled here, and ApplyMute mutes the same two, 0 and 1. A change to one
    // place needs the same change in the other.
    player->SetControlledAudioTrackCount(2);
    player->EnableAudioTrack(0, true);
    player->EnableAudioTrack(1, true);
    // Off and on again, so that the sound settings take effect.
    player->Stop();
    player->Play();
  }

  // Stays null for other target types and when the package folder cannot be emptied. The download
  // nodes then get no button component, and a click on the background presents the advert
  // directly.
  MoreGameUrlResObject* download = nullptr;
  if (group->targetType() == MoreGameTargetType::Downloadable_App) {
    const fs::path& dataFolder = engine::Platform::PersistentDataPath();
    // The folder is emptied before the new path is chosen, so packages left by earlier adverts do
    // not pile up.
    if (EmptyPackageFolder(dataFolder)) {
      group->apkDiskPath = PackagePath((dataFolder / kPackageFolder).string());
      download = MoreGameUrlResObject::Create(group->url(), group->apkDiskPath, transform());
      mDownload = download;
      download->onCompleted.Add(this, [this](MoreGameUrlResObject* r) { OnInstallApk(r); });
    }
  }
  InitFloatFrame(download);
  InitEndingPage(download);
}

// Decodes one picture and stores it in the member that `slot` points to. The callback checks its
// Ref first, since the view may be gone by then. `what` is kept as a bare pointer for the log, so
// it must be a string literal or otherwise outlive the request. A missing file or a failed decode
// leaves the slot empty.
void MoreGameViewVideo::LoadPicture(const std::optional<FileRes>& file, const char* what,
                                    std::shared_ptr<engine::Texture> MoreGameViewVideo::*slot) {
  if (!file) return;
  engine::Ref<MoreGameViewVideo> self(this);
  const std::string path = file->diskPath;
  auto request = PictureDecoder::Load(path, [self, what, path, slot](std::optional<engine::PixelBuffer> pixels) {
    MoreGameViewVideo* v = self.get();
    if (!v) return;
    if (!pixels) {
      engine::Log::Warning("cross-promotion: the advert's ", what, " cannot be decoded: ", path);
      return;
    }
    v->*slot = std::make_shared<engine::Texture>(std::move(*pixels), path);
    v->ShowIcons();
  });
  // Requests are kept until OnDestroy clears them; a null request is not stored.
  if (request) mIconLoads.push_back(std::move(request));
}

// Refreshes all three slots whichever picture has arrived; one still missing simply stays
// transparent. The app icon appears twice, on the floating card and on the ending page, so each is
// searched for below its own frame.
void MoreGameViewVideo::ShowIcons() {
  if (engine::GameObject* floatFrame = FindAll("FloatFrame"))
    ShowPicture(FindComponent<engine::RawImage>(floatFrame, "appicon"), mAppIcon);
  ShowPicture(FindComponent<engine::RawImage>("EndingBG"), mEndingBackground);
  if (engine::GameObject* frame = FindAll("EndingFrame"))
    ShowPicture(FindComponent<engine::RawImage>(frame, "appicon"), mAppIcon);
}

// Returns true only when the old package folder is gone or never existed. The first test rejects
// an empty path and a bare root such as "/", because what follows is a recursive delete.
bool MoreGameViewVideo::EmptyPackageFolder(const fs::path& dataFolder) {
  if (dataFolder.empty() || !dataFolder.has_relative_path()) {
    engine::Log::Warning("cross-promotion: no data folder; the package folder is not emptied and no package is fetched");
    return false;
  }
  const fs::path folder = dataFolder / kPackageFolder;
  std::error_code ec;
  if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
  if (ec) {
    engine::Log::Warning("cross-promotion: cannot empty ", folder.string(), ": ", ec.message());
    return false;
  }
  return true;
}

// Builds a file name from the local time and a random number. The time is counted in units of 100
// nanoseconds from 1 January of year 1, so one second adds 10000000 and 250 milliseconds add
// 2500000. The random part separates two names made within the same millisecond.
std::string MoreGameViewVideo::PackagePath(const std::string& folder) {
  const engine::LocalDateTime now = engine::Platform::Clock().Now();
  const int64_t days = engine::DaysFromCivil(now.year, now.month, now.day) - engine::DaysFromCivil(1, 1, 1);
  const int64_t seconds = ((days * 24 + now.hour) * 60 + now.minute) * 60 + now.second;
  const int64_t ticks = seconds * 10000000 + int64_t(now.millisecond) * 10000;
  const int nonce = engine::Platform::Random().Range(0, std::numeric_limits<int32_t>::max());
  return folder + "/" + std::to_string(ticks) + "_" + std::to_string(nonce);
}

// Display calls this after mInfo is set, because the card's slide-in waits for cardDelay seconds.
void MoreGameViewVideo::InitFloatFrame(MoreGameUrlResObject* download) {
  engine::GameObject* floatFrame = FindAll("FloatFrame");
  if (!floatFrame) {
    LogMissing("FloatFrame");
    return;
  }
  InitDownloadButton(FindAll(floatFrame, "download"), download);
  if (auto* rt = RectOf(floatFrame))
    engine::Tween::DOAnchorPosY(rt, 100.f, 0.3f).SetDelay(static_cast<float>(mInfo.cardDelay));
  const MoreGameGroup* group = moreGameGroup.get();
  const std::string description = group ? group->material().description : std::string();
  const std::string title = group ? group->material().title : std::string();
  if (auto* t = FindComponent<engine::Text>(floatFrame, "description")) t->SetText(description);
  if (auto* t = FindComponent<engine::Text>(floatFrame, "appname")) t->SetText(title);
  ShowPicture(FindComponent<engine::RawImage>(floatFrame, "appicon"), mAppIcon);
}

void MoreGameViewVideo::InitEndingPage(MoreGameUrlResObject* download) {
  engine::GameObject* page = FindAll("EndingPage");
  if (!page) {
    LogMissing("EndingPage");
    return;
  }
  InitDownloadButton(FindAll(page, "download"), download);
  ShowPicture(FindComponent<engine::RawImage>("EndingBG"), mEndingBackground);
  engine::GameObject* frame = FindAll("EndingFrame");
  if (!frame) {
    LogMissing("EndingFrame");
    return;
  }
  const MoreGameGroup* group = moreGameGroup.get();
  // An empty material stands in when the group has gone, so the texts below are cleared without a
  // check on each one.
  const MoreGameMaterial empty;
  const MoreGameMaterial& m = group ? group->material() : empty;
  if (auto* t = FindComponent<engine::Text>(frame, "description")) t->SetText(m.description);
  if (auto* t = FindComponent<engine::Text>(frame, "appname")) t->SetText(m.title);
  ShowPicture(FindComponent<engine::RawImage>(frame, "appicon"), mAppIcon);
  if (auto* t = FindComponent<engine::Text>(frame, "comment")) t->SetText(m.endingComments);
  if (auto* t = FindComponent<engine::Text>(frame, "score")) t->SetText(OneDecimal(m.endingStar));
  if (engine::GameObject* stars = Find(frame, "stars")) {
    const auto& children = stars->transform()->children();
    // Spreads the score over at most five stars, each filled through its first child. With a score
    // of 3.5 the fills are 1, 1, 1, 0.5 and 0; a star without a child is skipped, but the later
    // ones keep their own share.
    for (size_t k = 0; k < 5 && k < children.size(); ++k) {
      const auto& inner = children[k]->children();
      engine::Image* fill = inner.empty() ? nullptr : inner.front()->gameObject()->GetComponent<engine::Image>();
      if (fill) fill->SetFillAmount(static_cast<float>(std::clamp(m.endingStar - double(k), 0.0, 1.0)));
    }
  }
}

// Runs once for the card and once for the ending page. mDownloadButton keeps the button made last,
// which is enough for OnClickBackground because both drive the same download.
void MoreGameViewVideo::InitDownloadButton(engine::GameObject* node, MoreGameUrlResObject* download) {
  if (!node) return;
  const MoreGameGroup* group = moreGameGroup.get();
  if (download && group) {
    auto* button = node->AddComponent<MoreGameViewVideoDownloadButton>();
    mDownloadButton = button;
    engine::Ref<MoreGameViewVideo> self(this);
    button->Init(download, group->material().buttonTextDownloading, group->material().buttonTextCompleted,
                 [self](MoreGameUrlResObject* r) {
                   if (MoreGameViewVideo* v = self.get()) v->OnInstallApk(r);
                 });
  }
  // Shows the initial caption over a full bar. The bar drops to 0 only when the download starts
  // and OnStartDownload runs.
  if (auto* desc = FindComponent<engine::Text>(node, "desc"))
    desc->SetText(group ? group->material().buttonTextInitial : std::string());
  if (auto* value = FindComponent<engine::Image>(node, "value")) value->SetFillAmount(1.f);
}

// Reached from the completion listener and from a click on an already completed package. A
// download that finishes while the view is closing presents nothing.
void MoreGameViewVideo::OnInstallApk(MoreGameUrlResObject*) {
  if (!isClosing()) Present();
}

// ---- timers --------------------------------------------------------------------------

void MoreGameViewVideo::Update() {
  if (pause() || mState == state::ending || isClosing()) return;
  const float dt = engine::Time::deltaTime();
  mRewardTime -= dt;
  mPlayTime -= dt;
  mSkipTime -= dt;
  // Rounds up, so 4.2 seconds left reads as 5. An interstitial counts down to the end of play, any
  // other advert to its reward.
  const int n = static_cast<int>(std::ceil(mInterstitial ? mPlayTime : mRewardTime));
  // The caption is formatted only when the number or the caption changes.
  const bool fresh = !mCaptionShown || n != mShownCount || mState != mShownState;
  if (fresh && (mState == state::playing_skip || mState == state::playing)) {
    mCaptionShown = true;
    mShownCount = n;
    mShownState = mState;
    SetIndicateText(FillCount(mState == state::playing_skip ? mInfo.skipTips : mInfo.closeTips, n));
  }
  // Only plain playing can become skippable. Once the reward is earned, the state no longer
  // returns to playing_skip, and OnClickIndicate stops responding.
  if (mState == state::playing && mSkipTime < 0.f) mState = state::playing_skip;
  // The state test makes this run once. It also ends the countdown caption, since captions are
  // written only in playing and playing_skip, and completeTips stays in place.
  if (mRewardTime < 0.f && mState != state::playing_rewardsGetted) {
    ShowCloseBtn();
    mRewardsHasGetted = true;
    SetIndicateText(mInfo.completeTips);
    if (auto* indicate = RectOf(FindAll("Indicate")))
      engine::Tween::DOAnchorPosX(indicate, -130.f, 0.3f);
    mState = state::playing_rewardsGetted;
  }
  // Has to stay last: Switch2Ending sets the state to ending, and the reward branch would
  // overwrite it if it ran afterwards.
  if (mPlayTime < 0.f) Switch2Ending();
}

void MoreGameViewVideo::SetIndicateText(const std::string& text) {
  auto* label = FindComponent<engine::Text>("IndicateText");
  if (!label) return;
  // The text is set before the width is read, because preferredWidth depends on it. A caption 120
  // wide gives a plate of 170.
  label->SetText(text);
  if (auto* indicate = RectOf(FindAll("Indicate")))
    indicate->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, label->preferredWidth() + 50.f);
}

// May run twice in one view, at the reward and again at the ending page. Killing the earlier tween
// lets the second call restart the pop-in without two tweens driving one scale. The button is
// active at once but has zero size until the one-second delay is over.
void MoreGameViewVideo::ShowCloseBtn() {
  engine::GameObject* close = FindAll("Close");
  if (!close) return;
  engine::Tween::Kill(close->transform());
  close->transform()->SetLocalScale({0.f, 0.f, 0.f});
  engine::Tween::DOScale(close->transform(), 1.f, 0.15f).SetDelay(1.f);
  close->SetActive(true);
}

void MoreGameViewVideo::Switch2Ending() {
  ShowCloseBtn();
  if (auto* floatFrame = RectOf(FindAll("FloatFrame"))) {
    // The slide-in may still be waiting for its delay. Left alive, it would lift the card back
    // over the ending page.
    engine::Tween::Kill(floatFrame);
    engine::Tween::DOAnchorPosY(floatFrame, -150.f, 0.3f);
  }
  SetShown(FindAll("Sound"), false);
  SetShown(FindAll("EndingPage"), true);
  if (auto* frame = RectOf(FindAll("EndingFrame"))) {
    frame->SetAnchoredPosition({0.f, -100.f});
    engine::Tween::DOAnchorPosY(frame, 50.f, 0.3f).SetEase(engine::Ease::OutBack);
  }
  // On the ending page the plate remains only when it carries the message of an earned reward.
  SetShown(FindAll("Indicate"), mRewardsHasGetted);
  mState = state::ending;
  // This pause is never released, so the counter stays at 1 or more. Losing focus here raises it
  // to 2 and regaining it returns it to 1, which keeps the video stopped.
  SetPause(true);
}

void MoreGameViewVideo::ShowTips() {
  auto* tips = FindComponent<engine::CanvasGroup>("TipsFrame");
  if (!tips) return;
  tips->SetAlpha(1.f);
  // Stops the fade of an earlier call, which would otherwise go on dimming the new message. The
  // tips then hold for one second and fade over the next.
  engine::Tween::Kill(tips);
  engine::Tween::DOFade(tips, 0.f, 1.f).SetDelay(1.f);
}

// ---- pause and sound -----------------------------------------------------------------

void MoreGameViewVideo::SetPause(bool paused) {
  if (paused) {
    ++mPauseTimes;
  } else if (mPauseTimes > 0) {
    --mPauseTimes;
  }
  ApplyPause();
}

// An advert shown as images has no player; the count is still kept for it.
void MoreGameViewVideo::ApplyPause() {
  engine::VideoPlayer* player = videoPlayer.get();
  if (!player) return;
  if (mPauseTimes <= 0) {
    player->Play();
  } else {
    player->Pause();
  }
}

void MoreGameViewVideo::OnFocus(bool focus) {
  // A focus regained without a loss seen here removes nothing.
  if (!focus && !mFocusPaused) {
    mFocusPaused = true;
    SetPause(true);
  } else if (focus && mFocusPaused) {
    mFocusPaused = false;
    SetPause(false);
  }
}

// Keeps the player and the button's sprite in step. The sprite follows mMute even when there is no
// player.
void MoreGameViewVideo::ApplyMute() {
  if (engine::VideoPlayer* player = videoPlayer.get()) {
    player->SetDirectAudioMute(0, mMute);
    player->SetDirectAudioMute(1, mMute);
  }
  if (auto* sound = FindComponent<engine::Image>("Sound")) sound->SetSpriteByName(mMute ? kSoundOff : kSoundOn);
}

// ---- clicks --------------------------------------------------------------------------

void MoreGameViewVideo::OnClickClose() {
  if (mState == state::ending) {
    Close();
  } else {
    Switch2Ending();
  }
}

// The plate acts as a skip button only in playing_skip. Skipping this way leaves mRewardsHasGetted
// false, so Close reports no reward.
void MoreGameViewVideo::OnClickIndicate() {
  if (mState == state::playing_skip) Switch2Ending();
}

void MoreGameViewVideo::OnClickBackground() {
  if (MoreGameViewVideoDownloadButton* button = mDownloadButton.get()) {
    button->OnClick();
  } else {
    Present();
  }
}

void MoreGameViewVideo::OnClickSound() {
  mMute = !mMute;
  ApplyMute();
}

// Takes one pause, which is given back either by OnClickFeedbackPageCover or by the first accepted
// item.
void MoreGameViewVideo::OnClickFeedback() {
  SetShown(FindAll("FeedbackPage"), true);
  SetPause(true);
}

void MoreGameViewVideo::OnClickFeedbackPageCover() {
  SetShown(FindAll("FeedbackPage"), false);
  SetPause(false);
}

// Sends the item's caption as the feedback, or an empty string when it has no "text" node. It then
// hides the page and releases the pause taken when the page was opened.
void MoreGameViewVideo::OnClickFeedbackItem(engine::GameObject* item) {
  engine::GameObject* feedback = FindAll("Feedback");
  // One feedback per view: the button goes with the first.
  if (!item || !feedback || !feedback->activeSelf()) return;
  auto* text = FindComponent<engine::Text>(item, "text");
  Feedback(text ? text->text() : std::string());
  // The Sound button is moved because the Feedback button disappears with this answer.
  if (auto* sound = RectOf(FindAll("Sound"))) sound->SetAnchoredPosition({100.f, 0.f});
  SetShown(FindAll("FeedbackPage"), false);
  SetShown(feedback, false);
  SetPause(false);
  ShowTips();
}

// ---- close ---------------------------------------------------------------------------

void MoreGameViewVideo::Close() {
  // Makes a repeated close harmless, so the callback is run at most once.
  if (isClosing()) return;
  // The view is gone once the base has closed it: keep what is needed.
  std::function<void(bool)> callback = std::move(onCloseWithRewards);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  onCloseWithRewards = nullptr;
  const bool rewarded = mRewardsHasGetted;
  MoreGameView::Close();  // `this` is gone from here on
  // Runs last and touches only locals, so the callback may open another advert after this view has
  // been taken down.
  if (callback) callback(rewarded);
}
