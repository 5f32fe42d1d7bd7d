#pragma once
// Stand-in until the pick-ups land.
#include "battle/Entity.h"
namespace Skarnoth {
class SceneItem : public Entity {
  SK_COMPONENT(SceneItem, Entity)
 public:
  enum class Type { coin = 0, exp = 1, hp = 2, treasure = 3 };
  static inline engine::Event<SceneItem*> onCollected;
  virtual Type type() const { return Type::coin; }
  virtual int value() const { return 0; }
};
}  // namespace Skarnoth
