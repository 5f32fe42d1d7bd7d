// The interface demo that the build starts in until the game's own scenes
// exist: a canvas of the atlas's sprites whose controls answer the mouse.
#include <string>

#include "engine/backend/Input.h"
#include "engine/core/Engine.h"
#include "engine/res/Template.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

// Start wires the controls once. It tests a Ref before using it, so a control missing from the
// scene loses its own behaviour while the others still work.
class DemoController : public Component {
  SK_COMPONENT(DemoController, Component)

 public:
  Ref<Button> button, close;
  Ref<Text> counter, value, status;
  Ref<Slider> slider;
  Ref<Toggle> toggle;
  Ref<Image> bar, star;
  Ref<RectTransform> panel;

 protected:
  void Start() override {
    if (Button* b = button.get()) {
      b->onClick.Add(this, [this] {
        ++taps_;
        if (Text* t = counter.get()) t->SetText("taps: " + std::to_string(taps_));
        // Ends a punch still running from a quick earlier tap, so that two tweens never drive the
        // same scale together.
        Tween::Kill(button->transform(), true);
        Tween::DOPunchScale(button->transform(), {0.15f, 0.15f, 0.f}, 0.4f, 8, 1.f).SetUpdate(true);
      });
    }
    if (Slider* s = slider.get())
      s->onValueChanged.Add(this, [this](float v) {
        // The cast drops the fraction, so 3.9 shows as 3.
        if (Text* t = value.get()) t->SetText(std::to_string(static_cast<int>(v)));
      });
    if (Toggle* t = toggle.get())
      t->onValueChanged.Add(this, [this](bool on) {
        if (Text* s = status.get()) s->SetText(on ? "toggle on" : "toggle off");
      });
    if (Button* c = close.get()) c->onClick.Add(this, [] { Engine::Current().RequestQuit(); });
    // Like the close button, this only raises a request. The main loop tests it before a frame, so
    // the frame in progress still finishes.
    Input::onBackKey().Add(this, [] { Engine::Current().RequestQuit(); });
    if (Image* b = bar.get()) Tween::DOFillAmount(b, 1.f, 2.f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
    // One full turn takes three seconds. Linear easing keeps the speed even where one loop meets
    // the next; an eased turn would slow down there.
    if (Image* s = star.get())
      Tween::DOLocalRotate(s->transform(), {0.f, 0.f, -360.f}, 3.f, RotateMode::FastBeyond360)
          .SetRelative()
          .SetEase(Ease::Linear)
          .SetLoops(-1, LoopType::Incremental);
  }

 private:
  // Raised before the text is written, so the first tap shows 1.
  int taps_ = 0;
};

SK_REGISTER_COMPONENT(DemoController, {
  t.RefField("button", &DemoController::button).RefField("close", &DemoController::close);
  t.RefField("counter", &DemoController::counter).RefField("value", &DemoController::value);
  t.RefField("status", &DemoController::status).RefField("slider", &DemoController::slider);
  t.RefField("toggle", &DemoController::toggle).RefField("bar", &DemoController::bar);
  t.RefField("star", &DemoController::star).RefField("panel", &DemoController::panel);
});

}  // namespace engine
