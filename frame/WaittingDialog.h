#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/time/Routine.h"

// The full-screen wait overlay shown while the native layer handles a
// purchase or a restore. One at a time, kept across scene changes, made from
// the template "Prefabs/WaittingDialog". It fades in and out over 0.3 s on
// unscaled time, so it also fades while the game clock stands still.
class WaittingDialog : public engine::Component {
  SK_COMPONENT(WaittingDialog, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "Prefabs/WaittingDialog";
  static constexpr float kFadeSeconds = 0.3f;

  // The live overlay, or null.
  static WaittingDialog* instance() { return sInstance.get(); }
  // Shows the overlay, making it when there is none; a fade-out under way is
  // stopped, so the overlay stays and fades back in.
  static void Show();
  // Fades the overlay out and then destroys it; nothing when there is none.
  static void Hide();

  // The overlay's opacity, 0..1 (the canvas group's alpha once the interface
  // layer draws it).
  float alpha() const { return mAlpha; }
  bool fadingOut() const { return mFadingOut; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void StartFade(float to, bool destroyAtEnd);
  engine::Routine Fade(float to, bool destroyAtEnd);

  static inline engine::Ref<WaittingDialog> sInstance;
  float mAlpha = 0.f;
  bool mFadingOut = false;
  engine::Coroutine mFade;
};
