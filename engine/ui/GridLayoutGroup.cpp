/*
 * Arranges active rectangle children in a grid: it settles the column and row counts, aligns the
 * whole block inside the padding, then gives each child its cell. It is registered with the
 * UiSystem while enabled and also lays out once on enabling. Setters are called only for values
 * that differ, so a settled grid writes nothing.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void GridLayoutGroup::OnEnable() {
  if (UiSystem* s = UiSystem::Get()) s->AddLayout(this);
  SetLayout();
}

void GridLayoutGroup::OnDisable() {
  if (UiSystem* s = UiSystem::Find()) s->RemoveLayout(this);
}

void GridLayoutGroup::SetLayout() {
  RectTransform* self = gameObject()->rectTransform();
  if (!self) return;
  std::vector<RectTransform*>& kids = kids_;  // kept: a steady frame allocates nothing
  kids.clear();
  for (Transform* t : self->children())
    if (t->gameObject()->activeSelf() && t->isRect()) kids.push_back(static_cast<RectTransform*>(t));
  if (kids.empty()) return;
  Rect r = self->rect();
  const float padL = padding.x, padR = padding.y, padT = padding.z, padB = padding.w;
  const float cw = cellSize.x, ch = cellSize.y, sx = spacing.x, sy = spacing.y;
  const int n = static_cast<int>(kids.size());
  int cols = 1, rows = 1;
  if (constraint == Constraint::FixedColumnCount) {
    cols = std::max(1, constraintCount);
    // Rounds up: 7 children in 3 columns take (7 + 2) / 3 = 3 rows.
    rows = (n + cols - 1) / cols;
  } else if (constraint == Constraint::FixedRowCount) {
    rows = std::max(1, constraintCount);
    cols = (n + rows - 1) / rows;
  } else {
    float availW = r.width - padL - padR, availH = r.height - padT - padB;
    if (startAxis == Axis::Horizontal) {
      // The last column has no spacing after it, so one is added to the width: 320 with cells of
      // 100 and spacing 10 gives 330 / 110 = 3. The 0.001 keeps rounding from losing a column that
      // just fits.
      cols = cw + sx > 0.f ? std::max(1, static_cast<int>(std::floor((availW + sx + 0.001f) / (cw + sx)))) : 1;
      // Without this cap, columns that hold no child would count in the block's width and shift
      // the alignment.
      cols = std::min(cols, n);
      rows = (n + cols - 1) / cols;
    } else {
      rows = ch + sy > 0.f ? std::max(1, static_cast<int>(std::floor((availH + sy + 0.001f) / (ch + sy)))) : 1;
      rows = std::min(rows, n);
      cols = (n + rows - 1) / rows;
    }
  }
  float blockW = cols * cw + (cols - 1) * sx, blockH = rows * ch + (rows - 1) * sy;
  // Alignment counts across, then down: 5 gives ah = 2 (right) and av = 1 (middle).
  int ah = childAlignment % 3, av = childAlignment / 3;
  float freeW = r.width - padL - padR - blockW, freeH = r.height - padT - padB - blockH;
  float startX = padL + freeW * (ah * 0.5f);  // from the left edge
  float startY = padT + freeH * (av * 0.5f);  // from the top edge
  bool right = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
  bool lower = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
  for (int i = 0; i < n; ++i) {
    int col, row;
    if (startAxis == Axis::Horizontal) { col = i % cols; row = i / cols; }
    else { row = i % rows; col = i / rows; }
    // Mirroring the index makes a partly filled row start at the right: of 3 columns, 0 becomes 2.
    if (right) col = cols - 1 - col;
    if (lower) row = rows - 1 - row;
    RectTransform* k = kids[static_cast<size_t>(i)];
    Vector2 piv = k->pivot();
    // y is negated because it is measured down from the parent's top-left corner, where the
    // anchors are put; the pivot terms move from the cell's corner to the child's pivot.
    Vector2 pos{startX + col * (cw + sx) + cw * piv.x, -(startY + row * (ch + sy) + ch * (1.f - piv.y))};
    if (!(k->anchorMin() == Vector2{0.f, 1.f}) || !(k->anchorMax() == Vector2{0.f, 1.f}))
      k->SetAnchors({0.f, 1.f}, {0.f, 1.f});
    if (!(k->sizeDelta() == cellSize)) k->SetSizeDelta(cellSize);
    if (!(k->anchoredPosition() == pos)) k->SetAnchoredPosition(pos);
  }
}

}  // namespace engine
