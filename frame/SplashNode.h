#pragma once
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

class GameApplication;

// The start-up screen of the first scene and the game's one entry point. Its
// creation makes the application object (and with it the whole start-up),
// then shows the channel's logo page and, when the channel asks for one, a
// notice page; at their end it logs in, lets the cross-promotion client show
// a ready splash promotion and changes to the home scene when that closes.
class SplashNode : public engine::Component {
  SK_COMPONENT(SplashNode, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;
  using CanvasGroup = engine::CanvasGroup;

  CC_NODE(rightAge)
  CC_COMPONENT(rightAge, Image)
  CC_NODE(logoNode)
  CC_COMPONENT(logoNode, CanvasGroup)
  CC_NODE(kavrokLogo)
  CC_NODE(plontarisLogo)
  CC_NODE(maroscaLogo)
  CC_NODE(wickerbayLogo)
  CC_NODE(fenwynLogo)
  CC_NODE(tipsNode)
  CC_COMPONENT(tipsNode, CanvasGroup)
  CC_NODE(healthTips)
  CC_NODE(patents)

  // Logo page (3 s), then the notice page (2 s more) when the channel row
  // shows a health or rights notice; callback runs once at the end.
  void Show(std::function<void()> callback);

 protected:
  void Awake() override;

 private:
  void ShowTips(std::function<void()> callback);
};
