#pragma once
#include "battle/Roamer.h"

namespace Skarnoth {

// The grave left where the hero fell while a revive is still possible. It
// stands on the obstacle layer and pushes out units of weight up to its own.
class HeadStone : public Roamer {
  SK_COMPONENT(HeadStone, Roamer)

 public:
  static constexpr const char* kTemplatePath = "Entities/Misc/headstone";
  static constexpr const char* kEffect = "tombland";

  // The stone at the scene root, placed on `parent`'s position. Null
  // (logged) when its template cannot be made.
  static HeadStone* Create(engine::Transform* parent);
  void Show(engine::Transform* parent);

 protected:
  void Awake() override;
};

}  // namespace Skarnoth
