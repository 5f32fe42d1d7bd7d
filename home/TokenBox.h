#pragma once
#include "engine/core/Component.h"
#include "frame/VoskUtils.h"

// The home scene's coin box. While it exists it is TokenBox::instance, and
// its coin icon (the child node "coinIcon") is where flying coins land.
class TokenBox : public engine::Component {
  SK_COMPONENT(TokenBox, engine::Component)

 public:
  static TokenBox* instance() { return sInstance.get(); }

  CC_NODE(coinIcon)

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<TokenBox> sInstance;
};
