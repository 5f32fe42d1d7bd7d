#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class RectTransform;

// Places its active children in a grid of equal cells.
class GridLayoutGroup : public Component {
  SK_COMPONENT(GridLayoutGroup, Component)

 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  Vector4 padding;  // left, right, top, bottom
  Vector2 cellSize{100.f, 100.f};
  Vector2 spacing;
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  int childAlignment = 0;  // a TextAnchor: UpperLeft 0 ... LowerRight 8
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  // Places the children now (the canvas also does it every frame).
  void SetLayout();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<RectTransform*> kids_;
};

}  // namespace engine
