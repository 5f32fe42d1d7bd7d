/*
 * Keeps a character's hit points in range and plays the reaction to an accepted hit. Awake makes
 * the optional life bar, which then hears of changes only through SetHp. The hit reaction reads
 * mHP without changing it: at 0 the flash is skipped, while number and knock-back still come.
 */
#include "battle/Character.h"

#include <algorithm>

#include "battle/CharacterFollower.h"
#include "battle/FlyNumber.h"
#include "engine/tween/Tween.h"
#include "frame/CustomExtension.h"

using namespace engine;

namespace Skarnoth {

void Character::Awake() {
  Roamer::Awake();
  if (enableLifebar) mLifebar = CharacterLifebar::Create(this, lifebarOffsetY);
}

void Character::OnDestroy() {
  Roamer::OnDestroy();
  if (CharacterLifebar* bar = mLifebar.get()) bar->Hide();
  mLifebar.Reset();
}

void Character::SetHp(int value) {
  // std::clamp is undefined when its bounds are reversed, so a negative maximum counts as 0.
  const int top = std::max(hpMax(), 0);
  mHP = std::clamp(value, 0, top);
  onHPChanged.Raise(this);
}

float Character::hpPercentage() {
  const int top = hpMax();
  if (top <= 0) return 0.f;
  return static_cast<float>(mHP) / static_cast<float>(top);
}

void Character::OnNotifyBeAttackSucceed(Component* attacker, int atk, Vector3 hitPoint, Vector3 hitForward,
                                        float force, float strikeMultiple) {
  Renderer* body = mainRenderer.get();
  if (body && mHP > 0) {
    body->material();  // the renderer's own copy from here on
    const std::shared_ptr<Material>& m = body->sharedMaterial();
    if (m) {
      Tween::Kill(m.get());
      Tween::DOFloat(m, kHighlight, 0.f, 0.1f);
      m->SetFloat(kHighlight, 1.f);
    }
  }
  FlyNumberManager::Show(CustomExtension::KM(atk), hitPoint, hitForward, attacker, strikeMultiple);
  Beatback(hitForward, force);
}

}  // namespace Skarnoth
