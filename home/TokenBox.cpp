#include "home/TokenBox.h"

#include "engine/res/Template.h"

void TokenBox::Awake() { sInstance = this; }

void TokenBox::OnDestroy() {
  if (sInstance.get() == this) sInstance.Reset();
}

SK_REGISTER_COMPONENT(TokenBox, (void)0);
