/*
 * Shows one advert in a tree of UI nodes and takes it down again. Display stores the group and
 * plays its media: the video if there is one, otherwise, or when the video fails, the pictures.
 * Pictures are loaded asynchronously, counted in by OnPicture, fitted to the frame by ShowPictures
 * and cross-faded in an endless loop by SlideImage. Buttons lead to Present and Close; Close
 * destroys the view first and raises its events afterwards, while OnDestroy releases the media
 * however the view ends. The native and splash views add their own texts, buttons and countdown on
 * top of the base Display.
 */
#include "promotion/MoreGameView.h"

#include <algorithm>
#include <cmath>

#include "data/GameManagerTexts.h"
#include "engine/backend/ImageCodec.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Selectable.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameSettings.h"
#include "promotion/PictureDecoder.h"

namespace {

// Gives null both for a null component and for one whose transform is not a RectTransform, so
// callers need a single test.
engine::RectTransform* RectOf(engine::Component* c) {
  return c ? dynamic_cast<engine::RectTransform*>(c->transform()) : nullptr;
}

}  // namespace

// ---- node search -------------------------------------------------------------------

engine::GameObject* MoreGameView::Find(engine::GameObject* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (engine::Transform* ch : parent->transform()->children())
    if (ch->gameObject()->name() == name) return ch->gameObject();
  return nullptr;
}

// At each level the direct children are tried before any of them is entered; after that the search
// goes depth first. With duplicate names, a node deep under the first child is therefore found
// before a grandchild under the second. The parent itself is not matched.
engine::GameObject* MoreGameView::FindAll(engine::GameObject* parent, std::string_view name) {
  if (engine::GameObject* direct = Find(parent, name)) return direct;
  if (!parent) return nullptr;
  for (engine::Transform* ch : parent->transform()->children())
    if (engine::GameObject* deep = FindAll(ch->gameObject(), name)) return deep;
  return nullptr;
}

void MoreGameView::SetText(std::string_view nodeName, const std::string& text) {
  if (auto* label = FindComponent<engine::Text>(nodeName)) label->SetText(text);
}

std::string MoreGameView::FillCount(std::string_view text, int n) {
  static constexpr std::string_view kMark = "{0}";
  const std::string number = std::to_string(n);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // Each search starts behind the last mark, so inserted digits are not scanned again. "Close in
  // {0}s" with 3 gives "Close in 3s"; a text without the mark is copied unchanged by the final
  // append.
  for (size_t at = text.find(kMark); at != std::string_view::npos; at = text.find(kMark, from)) {
    out.append(text, from, at - from);
    out += number;
    from = at + kMark.size();
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

void MoreGameView::LogMissing(std::string_view name) const {
  engine::Log::Warning("cross-promotion: the view '", gameObject()->name(), "' has no node '", std::string(name), "'");
}

// ---- display and close ---------------------------------------------------------------

void MoreGameView::Display(MoreGameGroup* group) {
  // Stored before PlayContent, which takes the material from this member. A null group is allowed:
  // no media is played, but onDisplay is still raised.
  moreGameGroup = group;
  if (group) group->Display();
  GameManagerTexts::FitText(gameObject());
  PlayContent();
  onDisplay.Raise(group);
}

void MoreGameView::Close() {
  // A second call, for example from a handler reacting to the first, ends here, so the view is
  // destroyed and the events are raised only once.
  if (mClosing) return;
  mClosing = true;
  // The view is gone before anyone hears of it: copy what the events need.
  engine::Event<> instanceClosed = onInstanceClosed;
  MoreGameGroup* group = moreGameGroup.get();
  // The id is read while the group is known to exist. Destroying the view can take the group with
  // it, and the lookup by id afterwards decides whether listeners get the pointer or null.
  engine::ObjectId groupId = group ? group->id() : engine::ObjectId{};
  DestroyView();  // `this` is gone from here on
  instanceClosed.Raise();
  onClosed.Raise(group && engine::Object::Find(groupId) ? group : nullptr);
}

void MoreGameView::DestroyView() { engine::DestroyImmediate(gameObject()); }

void MoreGameView::Present() { onClick.Raise(moreGameGroup.get()); }

void MoreGameView::Feedback(const std::string& text) { onFeedback.Raise(moreGameGroup.get(), text); }

void MoreGameView::OnDestroy() {
  // Destroyed other than by Close: nobody hears onClosed, so the client
  // gets back what a full-screen view took (the sound, the banner) here.
  const bool closed = mClosing;
  // Set for views destroyed without Close as well, so that anything still calling in during the
  // teardown finds the view closing.
  mClosing = true;
  MoreGameGroup* shown = moreGameGroup.get();
  if (shown) shown->Release();
  if (!closed && shown) MoreGameManager::OnViewGone(shown);
  // Matches SetTarget(this) in SlideImage: it ends the running fade, which would otherwise start
  // the next one.
  engine::Tween::Kill(this);
  mPictureLoads.clear();
  // With the count at zero, OnPicture ignores an answer that still arrives.
  mPicturesAwaited = 0;
  if (engine::RawImage* frame = mFrame.get()) {
    // In a native view placed in a host's node the frame outlives the view, so texture and
    // material are taken off it here.
    frame->SetTexture(nullptr);
    frame->SetMaterial(nullptr);
  }
  mTextureSheet.clear();
  mMultiTexMaterial.reset();
  if (engine::VideoPlayer* player = videoPlayer.get()) {
    // The player can outlive the view in the same way; without this it would keep a listener of a
    // destroyed view and a target nobody shows.
    player->errorReceived.RemoveOwner(this);
    player->Stop();
    player->SetTargetTexture(nullptr);
  }
  videoPlayer = nullptr;
  mVideoRT.reset();
}

// Undoes the clip made by PlayImages. The frame has to move out first, because destroying the mask
// destroys its children too. It takes over the mask's place among its siblings and its position,
// since its own position was relative to the mask.
void MoreGameView::RemoveMask() {
  engine::GameObject* maskGo = mMask.get();
  engine::RawImage* frame = mFrame.get();
  if (!maskGo) return;
  auto* mask = static_cast<engine::RectTransform*>(maskGo->transform());
  if (frame && frame->transform()->parent() == mask) {
    auto* rt = static_cast<engine::RectTransform*>(frame->transform());
    rt->SetParent(mask->parent(), false);
    rt->SetSiblingIndex(mask->GetSiblingIndex());
    rt->SetAnchoredPosition(mask->anchoredPosition());
  }
  engine::DestroyImmediate(maskGo);
  mMask = nullptr;
}

// ---- media ---------------------------------------------------------------------------

void MoreGameView::PlayContent() {
  auto* frame = Need<engine::RawImage>("VideoPlayer");
  engine::RectTransform* rt = RectOf(frame);
  MoreGameGroup* group = moreGameGroup.get();
  if (!frame || !rt || !group) return;
  mFrame = frame;

  // Keep the frame where and as big as it is, anchored at its parent's centre.
  const engine::Rect r = rt->rect();
  // Size and place are read before the anchors change, because both are expressed relative to the
  // anchors. Once the two anchors meet in one point, the size delta is the size itself.
  const engine::Vector2 size{r.width, r.height};
  engine::Vector2 place = rt->anchoredPosition();
  if (auto* parent = dynamic_cast<engine::RectTransform*>(rt->parent())) {
    const engine::Vector3 local = rt->localPosition();
    const engine::Vector2 centre = parent->rect().center();
    // With the frame at local (30, 10) and the parent's centre at (50, 0), the new anchored
    // position is (-20, 10), which is the same spot on screen.
    place = {local.x - centre.x, local.y - centre.y};
  }
  rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(place);
  frame->SetColor(engine::Color::white());

  const MoreGameMaterial& material = group->material();
  if (material.video) {
    // Fractions are cut off, so a frame 0.8 wide counts as having no size and the pictures are
    // used.
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    auto* player = frame->GetComponent<engine::VideoPlayer>();
    if (!player) {
      LogMissing("VideoPlayer (video player)");
    } else if (w <= 0 || h <= 0) {
      engine::Log::Warning("cross-promotion: the video frame of '", gameObject()->name(), "' has no size");
    } else {
      engine::PixelBuffer blank;
      blank.Resize(w, h);
      mVideoRT = std::make_shared<engine::Texture>(std::move(blank), "moregame video");
      frame->SetTexture(mVideoRT);
      videoPlayer = player;
      player->SetTargetTexture(mVideoRT);
      player->playOnAwake = true;
      player->isLooping = true;
      player->url = material.video->diskPath;
      // The cast carries the bare number over, so both enumerations must stay numbered alike.
      player->aspectRatio = static_cast<engine::VideoAspectRatio>(group->adFormatInfo().aspectRatio);
      // A video that cannot be played gives way to the advert's pictures.
      engine::Ref<MoreGameView> self(this);
      // Added before Play so that an error raised inside Play is heard. The handler may then
      // already have called PlayImages; the call at the end of this method does nothing in that
      // case. `self` guards against an error that arrives after the view is gone.
      player->errorReceived.Add(this, [self](engine::VideoPlayer&, const std::string& why) {
        MoreGameView* v = self.get();
        if (!v || v->isClosing()) return;
        engine::Log::Warning("cross-promotion: the video cannot be played (", why, "); showing the advert's images");
        v->PlayImages();
      });
      player->Play();
      // A player that failed on this very file stays failed, and says so only once.
      if (player->state() != engine::VideoPlayer::State::Error) return;
    }
  }
  PlayImages();
}

void MoreGameView::PlayImages() {
  engine::RawImage* frame = mFrame.get();
  engine::RectTransform* rt = RectOf(frame);
  MoreGameGroup* group = moreGameGroup.get();
  if (!frame || !rt || !group || mImagesShown) return;
  // Set before the test for an empty list, so the switch to pictures happens once even when there
  // are none. The frame then stays without a texture.
  mImagesShown = true;
  if (engine::VideoPlayer* player = videoPlayer.get()) player->SetTargetTexture(nullptr);
  // Otherwise the last video image would stand there while the pictures load.
  frame->SetTexture(nullptr);
  const MoreGameMaterial& material = group->material();
  if (material.images.empty()) return;
  const engine::Vector2 size = rt->sizeDelta();
  const engine::Vector2 place = rt->anchoredPosition();

  // A clip of the frame's size in the frame's place, holding the frame.
  engine::Transform* parent = rt->parent();
  engine::GameObject* maskGo = engine::GameObject::Create(kMaskName, parent, true);
  mMask = maskGo;
  auto* mask = static_cast<engine::RectTransform*>(maskGo->transform());
  mask->SetSiblingIndex(rt->GetSiblingIndex());
  mask->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  mask->SetPivot(rt->pivot());
  mask->SetSizeDelta(size);
  mask->SetAnchoredPosition(place);
  maskGo->AddComponent<engine::RectMask>();
  rt->SetParent(mask, false);
  // The frame is anchored at the mask's centre, so its pivot has to be offset to make both
  // rectangles coincide. With pivot (0, 0) and size 200 by 100 the offset is (-100, -50), the
  // mask's lower left corner; with a centred pivot it is zero.
  rt->SetAnchoredPosition({(rt->pivot().x - 0.5f) * size.x, (rt->pivot().y - 0.5f) * size.y});

  // The pictures are read and decoded off the frame; they show once all
  // have come back, in the advert's order.
  mFrameSize = size;
  mPictureLoads.clear();
  mPictures.assign(material.images.size(), nullptr);
  // The full count is set before the first Load, so an early answer cannot bring it to zero while
  // other pictures are still to be requested.
  mPicturesAwaited = material.images.size();
  engine::Ref<MoreGameView> self(this);
  for (size_t i = 0; i < material.images.size(); ++i) {
    const std::string path = material.images[i].diskPath;
    // The index ties each answer to its slot, as answers may come in any order, and `self` drops
    // those for a view that no longer exists.
    auto request = PictureDecoder::Load(path, [self, i, path](std::optional<engine::PixelBuffer> pixels) {
      if (MoreGameView* v = self.get()) v->OnPicture(i, path, std::move(pixels));
    });
    if (request) mPictureLoads.push_back(std::move(request));
  }
}

void MoreGameView::OnPicture(size_t index, const std::string& path, std::optional<engine::PixelBuffer> pixels) {
  MoreGameGroup* group = moreGameGroup.get();
  if (index >= mPictures.size() || mPicturesAwaited == 0) return;
  if (pixels) {
    mPictures[index] = std::make_shared<engine::Texture>(std::move(*pixels), path);
  } else {
    engine::Log::Warning("cross-promotion: an image of site '", group ? group->siteName() : std::string(),
                         "' cannot be shown: ", path);
  }
  // A failed picture is counted too; otherwise one bad file would keep the others from showing. If
  // the second of three fails, the sheet holds the first and the third, in that order.
  if (--mPicturesAwaited > 0) return;
  mPictureLoads.clear();
  for (auto& texture : mPictures)
    if (texture) mTextureSheet.push_back(std::move(texture));
  mPictures.clear();
  ShowPictures();
}

void MoreGameView::ShowPictures() {
  engine::RawImage* frame = mFrame.get();
  engine::RectTransform* rt = RectOf(frame);
  MoreGameGroup* group = moreGameGroup.get();
  if (!frame || !rt || !group || mTextureSheet.empty()) return;
  const engine::Vector2 size = mFrameSize;

  // The first picture alone sets the size of the frame; the others are drawn into the same
  // rectangle, so they look right only with the same proportions.
  const float w = static_cast<float>(mTextureSheet.front()->width());
  const float h = static_cast<float>(mTextureSheet.front()->height());
  if (size.x > 0.f && size.y > 0.f) {
    const float kx = size.x / w, ky = size.y / h;
    // For a frame of 200 by 100 and a picture of 400 by 100 the ratios are 0.5 and 1. FitOutside
    // takes 1 and gives 400 by 100, with the mask cutting off the overhang; every other mode takes
    // 0.5 and gives 200 by 50.
    const float k = group->adFormatInfo().aspectRatio == MoreGameAspectRatio::FitOutside ? std::max(kx, ky)
                                                                                        : std::min(kx, ky);
    rt->SetSizeDelta({w * k, h * k});
  }

  // A single picture needs neither the blending material nor a tween.
  if (mTextureSheet.size() == 1) {
    frame->SetTexture(mTextureSheet.front());
    return;
  }
  mMultiTexMaterial = engine::Material::Create(kMultiTexShader);
  frame->SetMaterial(mMultiTexMaterial);
  SlideImage(1.f);
}

// One step of the loop: hold the current picture for `delay` seconds, then blend in the next for
// one second. With three pictures the pairs are 0 and 1, 1 and 2, 2 and 0, and so on. The picture
// that was just blended in becomes the base of the next step, so resetting the fade to 0 does not
// change what is seen.
void MoreGameView::SlideImage(float delay) {
  engine::RawImage* frame = mFrame.get();
  if (!frame || !mMultiTexMaterial || mTextureSheet.empty()) return;
  const int n = static_cast<int>(mTextureSheet.size());
  frame->SetTexture(mTextureSheet[static_cast<size_t>(mSlideIndex % n)]);
  ++mSlideIndex;
  mMultiTexMaterial->SetTexture("_SecondTex", mTextureSheet[static_cast<size_t>(mSlideIndex % n)]);
  mMultiTexMaterial->SetFloat("_SecondTexFade", 0.f);
  engine::Ref<MoreGameView> self(this);
  engine::Tween::DOFloat(mMultiTexMaterial, "_SecondTexFade", 1.f, 1.f)
      .SetEase(engine::Ease::InOutSine)
      .SetDelay(delay)
      .SetUpdate(true)
      .SetTarget(this)
      .OnComplete([self] {
        if (MoreGameView* v = self.get()) v->SlideImage(1.f);
      });
}

// ---- native --------------------------------------------------------------------------

void MoreGameViewNative::Display(MoreGameGroup* group) {
  MoreGameView::Display(group);
  // Display can run again on the same view; a second listener would make one click count twice.
  if (!mBound) {
    if (auto* button = GetComponent<engine::Button>()) {
      button->onClick.Add(this, [this] { Present(); });
      mBound = true;
    } else {
      LogMissing("(button on the root)");
    }
  }
  const MoreGameMaterial* material = group ? &group->material() : nullptr;
  // Without a group the texts are emptied, so no earlier advert's text remains.
  SetText("Description", material ? material->description : std::string());
  SetText("Title", material ? material->title : std::string());
}

void MoreGameViewNative::DestroyView() {
  if (!mInNode) {
    MoreGameView::DestroyView();
    return;
  }
  // The node belongs to the host: take the view off it and hide it.
  RemoveMask();
  // Fetched first, because gameObject() cannot be called once the component is destroyed in the
  // next statement.
  engine::GameObject* node = gameObject();
  engine::DestroyImmediate(this);
  node->SetActive(false);
}

// ---- splash --------------------------------------------------------------------------

void MoreGameViewSplash::Awake() {
  MoreGameViewGenericity<MoreGameViewSplash>::Awake();
  // A splash has to survive a scene change that happens while it is showing.
  engine::DontDestroyOnLoad(gameObject());
}

// Only makes the view; nothing is shown until Display is called. A null group gets the half-screen
// template, and a template that cannot be made gives null, which the caller must check.
MoreGameViewSplash* MoreGameViewSplash::Create(MoreGameGroup* group) {
  const bool full =
      group && group->adFormatInfo().creativeType == MoreGameAdFormatInfo::CreativeType::fullScreen;
  const char* path = full ? kFullScreenTemplate : kHalfScreenTemplate;
  engine::GameObject* go = engine::Instantiate(path);
  if (!go) {
    engine::Log::Warning("cross-promotion: the splash template '", path, "' cannot be made");
    return nullptr;
  }
  if (full) return go->AddComponent<MoreGameViewSplashFullScreen>();
  return go->AddComponent<MoreGameViewSplashHalfScreen>();
}

void MoreGameViewSplashFullScreen::Display(MoreGameGroup* group) {
  MoreGameView::Display(group);
  if (auto* b = Need<engine::Button>("VideoPlayer")) b->onClick.Add(this, [this] { Present(); });
  if (auto* b = Need<engine::Button>("Close")) b->onClick.Add(this, [this] { Close(); });
  const MoreGameAdFormatInfo info = group ? group->adFormatInfo() : MoreGameAdFormatInfo();
  mCloseTipsContent = info.closeTips;
  mCloseRemainingTime = static_cast<float>(info.autoCloseDelay);
  mTipsText = Need<engine::Text>("Tips");
  // A delay of zero or less means no automatic close: the tips are shown as written, with no
  // number filled in, and Update leaves at its first test.
  if (mCloseRemainingTime > 0.f) {
    mStartCountdown = true;
    RefreshCountdown();
  } else if (engine::Text* tips = mTipsText.get()) {
    tips->SetText(mCloseTipsContent);
  }
}

void MoreGameViewSplashFullScreen::RefreshCountdown() {
  engine::Text* tips = mTipsText.get();
  if (!tips) return;
  // Rounded up, so a delay of 3 shows 3 until 2 seconds remain, and the last second reads 1, not
  // 0.
  const int seconds = static_cast<int>(std::ceil(mCloseRemainingTime));
  // Formatted only when the number shown changes.
  if (mCountShown && seconds == mShownSeconds) return;
  mCountShown = true;
  mShownSeconds = seconds;
  tips->SetText(FillCount(mCloseTipsContent, seconds));
}

void MoreGameViewSplashFullScreen::Update() {
  if (!mStartCountdown || isClosing()) return;
  mCloseRemainingTime -= engine::Time::deltaTime();
  if (mCloseRemainingTime < 0.f) {
    mStartCountdown = false;
    // Close destroys this view, so nothing of it may be touched afterwards; hence the return right
    // behind it.
    Close();
    return;
  }
  RefreshCountdown();
}

void MoreGameViewSplashHalfScreen::Display(MoreGameGroup* group) {
  MoreGameView::Display(group);
  if (auto* b = Need<engine::Button>("VideoPlayer")) b->onClick.Add(this, [this] { Present(); });
  if (auto* b = Need<engine::Button>("Continue")) b->onClick.Add(this, [this] { Close(); });
  const MoreGameAdFormatInfo info = group ? group->adFormatInfo() : MoreGameAdFormatInfo();
  SetText("appname", productName);
  SetText("description", info.jumpTips);
  SetText("title", info.adTitle);
  if (auto* icon = Need<engine::RawImage>("appicon")) {
    std::shared_ptr<engine::Texture> texture;
    const auto& appIcon = MoreGameManager::Instance()->settings().appIcon;
    if (appIcon && !appIcon->png.empty()) {
      texture = std::make_shared<engine::Texture>();
      if (!texture->LoadImage(appIcon->png)) {
        engine::Log::Warning("cross-promotion: the host's icon is not an image");
        texture.reset();
      }
    }
    icon->SetTexture(texture);
    // Without a texture the image would be drawn as a plain white block, so its alpha is set to 0.
    icon->SetColor(texture ? engine::Color::white() : engine::Color{1.f, 1.f, 1.f, 0.f});
  }
}
