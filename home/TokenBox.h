#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

// The home scene's coin box: the wallet's balance in short form ("1.25K"),
// with a flash of the coin icon at every change. While it exists it is
// TokenBox::instance, and its coin icon (the child node "coinIcon") is where
// flying coins land: it registers itself as the game services' coin target. There is one at a time.
class TokenBox : public engine::Component {
  SK_COMPONENT(TokenBox, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/TokenBox";

  static TokenBox* instance() { return sInstance.get(); }

  // The live box when there is one (whatever `parent` is); otherwise a new
  // box from its template under `parent`. Null, with a log line, when the
  // template cannot be made.
  static TokenBox* Create(engine::Transform* parent);

  // The handler of the wallet's change event: flashes the icon and shows
  // the new balance.
  void OnCoinChanged(int count);

  // The whole box fully shown or fully transparent; it keeps counting.
  void Show();
  void Hide();

  CC_NODE(coinIcon)
  CC_COMPONENT(coinIcon, Image)
  CC_NODE(coinCount)
  CC_COMPONENT(coinCount, Text)

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void SetAlpha(float alpha);

  static inline engine::Ref<TokenBox> sInstance;
  engine::Event<int>::Handle mCoinHandle = 0;
};
