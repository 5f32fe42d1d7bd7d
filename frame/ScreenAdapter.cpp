/*
 * Treats the four safe-area margins as fractions of the rectangle's own size and writes them as
 * corner offsets.
 */
#include "frame/ScreenAdapter.h"

#include "engine/core/GameObject.h"
#include "frame/VoskUtils.h"

using namespace engine;

void ScreenAdapter::Awake() {
  RectTransform* rt = gameObject()->rectTransform();
  if (!rt) return;
  // The size is read before either offset is written, since both writes change it.
  Rect r = rt->rect();
  const float w = r.width, h = r.height;
  rt->SetOffsetMax({-w * VoskUtils::safeAreaRight(), -h * VoskUtils::safeAreaTop()});
  rt->SetOffsetMin({w * VoskUtils::safeAreaLeft(), h * VoskUtils::safeAreaBottom()});
}
