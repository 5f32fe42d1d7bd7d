#pragma once
#include "battle/Roamer.h"
#include "engine/core/Event.h"
#include "engine/world/Renderer.h"

class CharacterLifebar;

namespace Skarnoth {

// A roamer with hit points: the hero and the enemies. The hit points stay
// within [0, hpMax]; every write is told through onHPChanged. An accepted
// hit flashes the body white, shows a damage number and knocks it back.
// With enableLifebar set, a life bar follows it from its creation step to
// its destruction step.
class Character : public Roamer {
  SK_COMPONENT(Character, Roamer)

 public:
  static constexpr const char* kHighlight = "_Highlight";

  // Raised on every write of hp, after the value is clamped and stored,
  // also when it did not change.
  engine::Event<Character*> onHPChanged;
  // The body that flashes on a hit.
  engine::Ref<engine::Renderer> mainRenderer;
  bool enableLifebar = false;
  // Height of the life bar above the followed point, interface units.
  float lifebarOffsetY = 80.f;
  int mHP = 0;
  engine::Ref<CharacterLifebar> mLifebar;

  int hp() const { return mHP; }
  // Clamps to [0, hpMax], stores and raises onHPChanged.
  void SetHp(int value);
  // The integer value of the character's hp stat.
  virtual int hpMax() = 0;
  // hp / hpMax; 0 while hpMax is not positive.
  float hpPercentage();

  void OnNotifyBeAttackSucceed(engine::Component* attacker, int atk, engine::Vector3 hitPoint,
                               engine::Vector3 hitForward, float force, float strikeMultiple) override;

  // The template fields of a character (a roamer's too), for the concrete
  // types built on it (defined in battle/TemplateFields.h).
  template <class T>
  static void TemplateFields(engine::ComponentTypeBuilder<T>& t);

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace Skarnoth
