/*
 * Starts all its tweens together in Start with one shared duration, then a timer of the same
 * length destroys the object.
 */
#include "battle_ui/UIStarBurst.h"

#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"

using engine::Ease;
using engine::Tween;

void UIStarBurst::Start() {
  engine::Transform* t = transform();
  t->SetLocalScale({startScale, startScale, 1.f});
  Tween::DOScale(t, endScale, duration).SetEase(Ease::OutCubic).SetUpdate(true);
  // A named std::function lets the lambda call itself and reach images at any depth.
  std::function<void(engine::Transform*)> fade = [&](engine::Transform* node) {
    if (auto* image = node->gameObject()->GetComponent<engine::Image>())
      Tween::DOFade(image, 0.f, duration).SetEase(Ease::InQuad).SetUpdate(true);
    for (int i = 0; i < node->childCount(); ++i) fade(node->GetChild(i));
  };
  fade(t);
  engine::Ref<engine::GameObject> self(gameObject());
  // Animates nothing and serves only as a timer; the Ref covers an object destroyed earlier.
  Tween::To([] { return 0.f; }, [](float) {}, 1.f, duration).SetUpdate(true).SetTarget(gameObject()).OnComplete([self] {
    if (engine::GameObject* go = self.get()) engine::Destroy(go);
  });
}
