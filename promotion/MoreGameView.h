#pragma once
// The views that put a ready placement group on screen. MoreGameView plays
// the advert's media in the node "VideoPlayer" (one image, or a cross-fading
// slideshow of images), marks the group Displaying, raises the class-wide
// events through which the client reports displays, clicks and feedback, and
// releases the group when it goes. MoreGameViewGenericity<T> keeps the one
// live view of each kind.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"
#include "promotion/MoreGameGroup.h"
#include "promotion/PictureDecoder.h"

class MoreGameView : public engine::Component {
  SK_COMPONENT(MoreGameView, engine::Component)

 public:
  // The slideshow's shader: the main texture cross-faded toward "_SecondTex"
  // by "_SecondTexFade" (0 the main texture, 1 the second).
  static constexpr const char* kMultiTexShader = "Vosk/UI/MultiTex";
  static constexpr const char* kMaskName = "__RectMask__";

  // Shared by every view; the client listens to all four.
  static inline engine::Event<MoreGameGroup*> onDisplay;
  static inline engine::Event<MoreGameGroup*> onClick;
  static inline engine::Event<MoreGameGroup*, const std::string&> onFeedback;
  static inline engine::Event<MoreGameGroup*> onClosed;

  // Raised by Close just before onClosed.
  engine::Event<> onInstanceClosed;
  engine::Ref<MoreGameGroup> moreGameGroup;
  // The frame's video player, when the advert has a video. A video that
  // cannot be played gives way to the advert's images.
  engine::Ref<engine::VideoPlayer> videoPlayer;
  std::shared_ptr<engine::Texture> mVideoRT;
  std::vector<std::shared_ptr<engine::Texture>> mTextureSheet;
  std::shared_ptr<engine::Material> mMultiTexMaterial;
  int mSlideIndex = 0;

  // Marks the group Displaying, plays its media and raises onDisplay.
  virtual void Display(MoreGameGroup* group);
  // Destroys the view's object now, then raises onInstanceClosed and onClosed.
  virtual void Close();
  void Present();
  void Feedback(const std::string& text);

  // The first direct child of `parent` named `name`.
  static engine::GameObject* Find(engine::GameObject* parent, std::string_view name);
  // Direct children first, then depth-first below each child in order.
  static engine::GameObject* FindAll(engine::GameObject* parent, std::string_view name);
  engine::GameObject* Find(std::string_view name) const { return Find(gameObject(), name); }
  engine::GameObject* FindAll(std::string_view name) const { return FindAll(gameObject(), name); }
  template <class T>
  static T* FindComponent(engine::GameObject* parent, std::string_view name) {
    engine::GameObject* go = FindAll(parent, name);
    return go ? go->GetComponent<T>() : nullptr;
  }
  template <class T>
  T* FindComponent(std::string_view name) const {
    return FindComponent<T>(gameObject(), name);
  }
  // Sets the text of FindAll(nodeName) when it has one.
  void SetText(std::string_view nodeName, const std::string& text);
  // `text` with every "{0}" replaced by `n`, in one pass.
  static std::string FillCount(std::string_view text, int n);

  void PlayContent();
  void SlideImage(float delay);
  // The images in the frame: one, or a cross-fading slideshow.
  void PlayImages();

  bool isClosing() const { return mClosing; }

 protected:
  void OnDestroy() override;
  // Takes the view off the screen for Close: the view's whole object by default.
  virtual void DestroyView();
  // A node the view needs; logs when the template lacks it.
  template <class T>
  T* Need(std::string_view name) {
    T* c = FindComponent<T>(name);
    if (!c) LogMissing(name);
    return c;
  }
  void LogMissing(std::string_view name) const;

 private:
  engine::Ref<engine::RawImage> mFrame;
  engine::Ref<engine::GameObject> mMask;
  // The images being decoded, and what has come back of them so far.
  std::vector<std::shared_ptr<PictureDecoder::Request>> mPictureLoads;
  std::vector<std::shared_ptr<engine::Texture>> mPictures;
  size_t mPicturesAwaited = 0;
  engine::Vector2 mFrameSize;
  void OnPicture(size_t index, const std::string& path, std::optional<engine::PixelBuffer> pixels);
  void ShowPictures();
  bool mClosing = false;
  bool mImagesShown = false;

 protected:
  // Puts the frame back where it was before the images' clip was made.
  void RemoveMask();
};

// The live view of kind T, as `active` records: set when a view is made,
// cleared when it goes.
template <class T>
class MoreGameViewGenericity : public MoreGameView {
  SK_COMPONENT(MoreGameViewGenericity, MoreGameView)

 public:
  static inline engine::Ref<T> active;

 protected:
  void Awake() override {
    MoreGameView::Awake();
    active = static_cast<T*>(this);
  }
  void OnDestroy() override {
    MoreGameView::OnDestroy();
    if (active.get() == static_cast<T*>(this)) active = nullptr;
  }
};

// The advert shown inside a host interface: its root's button presents it,
// "Title" and "Description" carry the creative's texts.
class MoreGameViewNative : public MoreGameViewGenericity<MoreGameViewNative> {
  SK_COMPONENT(MoreGameViewNative, MoreGameViewGenericity<MoreGameViewNative>)

 public:
  static constexpr const char* kTemplate = "Prefabs/MoreGameNativeTemplate";
  void Display(MoreGameGroup* group) override;
  // The view sits on a host's node: closing it removes only the view and
  // hides the node.
  void MarkInNode() { mInNode = true; }
  bool inNode() const { return mInNode; }

 protected:
  void DestroyView() override;

 private:
  bool mBound = false;
  bool mInNode = false;
};

// The start-up promotion; it survives scene changes.
class MoreGameViewSplash : public MoreGameViewGenericity<MoreGameViewSplash> {
  SK_COMPONENT(MoreGameViewSplash, MoreGameViewGenericity<MoreGameViewSplash>)

 public:
  static constexpr const char* kFullScreenTemplate = "Prefabs/MoreGameSplashTemplate";
  static constexpr const char* kHalfScreenTemplate = "Prefabs/MoreGameSplashTemplate2";
  // The full-screen view for creativeType fullScreen, the half-screen view
  // for any other value; null (logged) when the template cannot be made.
  static MoreGameViewSplash* Create(MoreGameGroup* group);

 protected:
  void Awake() override;
};

// A full-screen splash that closes by its "Close" button or, with an
// auto-close delay, by itself once the countdown in "Tips" runs out.
class MoreGameViewSplashFullScreen : public MoreGameViewSplash {
  SK_COMPONENT(MoreGameViewSplashFullScreen, MoreGameViewSplash)

 public:
  void Display(MoreGameGroup* group) override;
  // "Tips" = closeTips with every "{0}" replaced by the remaining seconds rounded up.
  void RefreshCountdown();
  void Update() override;

  std::string mCloseTipsContent;
  float mCloseRemainingTime = 0.f;
  bool mStartCountdown = false;
  engine::Ref<engine::Text> mTipsText;

 private:
  bool mCountShown = false;  // "Tips" shows mShownSeconds
  int mShownSeconds = 0;
};

// A half-screen splash over the host game's own card; only "Continue" closes it.
class MoreGameViewSplashHalfScreen : public MoreGameViewSplash {
  SK_COMPONENT(MoreGameViewSplashHalfScreen, MoreGameViewSplash)

 public:
  // The host game's product name, shown in "appname".
  static inline std::string productName = "Skarnoth";
  void Display(MoreGameGroup* group) override;
};
