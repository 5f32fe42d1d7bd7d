#pragma once
// Stand-in until the grave lands.
#include "battle/Roamer.h"
namespace Skarnoth {
class HeadStone : public Roamer {
  SK_COMPONENT(HeadStone, Roamer)
 public:
  static HeadStone* Create(engine::Transform*) { return nullptr; }
};
}  // namespace Skarnoth
