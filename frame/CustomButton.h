#pragma once
#include <string>

#include "data/GameManager.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"

// The base of the game's buttons: an advert placement tag and, for a button
// that offers a rewarded advert, one report per showing that it was seen,
// 0.6 s of real time after the button became active (also while paused).
class AdTrackButton : public engine::Component {
  SK_COMPONENT(AdTrackButton, engine::Component)

 public:
  GameManager::eAdsTag adTrack = GameManager::eAdsTag::none;

  // A new placement, reported 0.6 s from now.
  void SetAdsTag(GameManager::eAdsTag tag);

  void Update() override;

 protected:
  void OnEnable() override;

  float mDelayTrackAd = 0.6f;
  bool mHasTrackAd = false;
};

// The button of every panel: press feedback (a shrink, a gray tint or a
// fade, on unscaled time), a light haptic pulse on press, and on a release
// while still pressed the click: onClick, the click sound and a medium
// pulse. Dragging off the button releases it without a click; dragging back
// presses it again. It takes the drags that start on it.
class CustomButton : public AdTrackButton,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler {
  SK_COMPONENT(CustomButton, AdTrackButton)

 public:
  enum class AnimateType { graphic = 0, scale = 1 };

  engine::Event<> onClick;
  std::string soundKey = "2001";
  AnimateType animateType = AnimateType::graphic;
  engine::Ref<engine::Transform> scaleObject;  // empty: the button's own transform
  engine::Ref<engine::Graphic> graphic;

  void Touch();
  void Untouch();
  // The object under the pointer is the pressed object or lies below it.
  static bool IsInButton(const engine::PointerEventData& e);
  bool touched() const { return mTouched; }

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  enum class Look { none, scale, graphic, group };
  Look Target(engine::Transform*& scale, engine::Graphic*& g, engine::CanvasGroup*& group) const;
  // Shows scale / colour / alpha now, or tweens to them over 0.1 s.
  void Show(float scale, engine::Color colour, float alpha, bool tween);

  engine::Ref<engine::CanvasGroup> mCanvasGroup;
  bool mTouched = false;
};
