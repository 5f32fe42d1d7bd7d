/*
 * Turns the content's scroll offset into a range of entry indices and moves a pool of cell objects
 * between those entries. Each late update compares the first visible line with the last one laid
 * out and stops there while they match. Otherwise cells outside the range are released first, and
 * entries inside it that have no cell are then given one. Entries and cells each carry a free
 * flag, and the two have to change together. The content size and the first slot are computed only
 * while mNeedInit is set, which releasing or clearing the cells does.
 */
#include "frame/ScrollRectSwapper.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/ui/EventSystem.h"

using namespace engine;

namespace {
// Where released and cleared cells are parked; they stay in the hierarchy and ready for reuse.
constexpr Vector2 kFarAway{99999.f, 99999.f};

// floor / ceil held inside a range the index arithmetic below cannot overflow.
int FloorToInt(float v) {
  // Converting an infinite or oversized float to int is undefined, so such values are replaced
  // first. NaN fails the test v < 0 and takes the upper bound.
  if (!std::isfinite(v)) return v < 0 ? -(1 << 28) : (1 << 28);
  return static_cast<int>(std::clamp(std::floor(v), -268435456.f, 268435456.f));
}
int CeilToInt(float v) {
  if (!std::isfinite(v)) return v < 0 ? 0 : (1 << 28);
  return static_cast<int>(std::clamp(std::ceil(v), -268435456.f, 268435456.f));
}
}  // namespace

void ScrollRectSwapper::Awake() { BindScrollView(); }

bool ScrollRectSwapper::BindScrollView() {
  if (!mScrollRect) mScrollRect = GetComponent<ScrollRect>();
  if (!mScrollRectTransform) mScrollRectTransform = gameObject()->rectTransform();
  if (!mScrollRectContent)
    if (ScrollRect* s = mScrollRect.get()) mScrollRectContent = s->content.get();
  RectTransform* c = mScrollRectContent.get();
  if (!c || !mScrollRectTransform) return false;
  // The start edge is both anchor and pivot, so the anchored position is zero at the start of the
  // list. Scrolling on raises y in a vertical list and lowers x in a horizontal one; Refresh and
  // Move2Index count on these signs.
  Vector2 a = orientation == Orientation::vertical ? Vector2{0.5f, 1.f} : Vector2{0.f, 0.5f};
  // Written only when different, because Refresh comes through here every frame.
  if (c->anchorMin() != a || c->anchorMax() != a) c->SetAnchors(a, a);
  if (c->pivot() != a) c->SetPivot(a);
  return true;
}

int ScrollRectSwapper::Lines() const {
  int l = std::max(1, LineCount);
  // Rounded up so that a partly filled last line counts: 7 entries at LineCount 3 make 3 lines.
  return static_cast<int>(std::ceil(static_cast<float>(mDatas.size()) / static_cast<float>(l)));
}

float ScrollRectSwapper::Step() const { return orientation == Orientation::vertical ? CellHeight : CellWidth; }

void ScrollRectSwapper::AddEntry(std::any data, const void* identity) {
  UserData u;
  u.data = std::move(data);
  u.identity = identity;
  u.free = true;
  mDatas.push_back(std::move(u));
}

void ScrollRectSwapper::InitImmediate() {
  if (!mNeedInit) return;
  // A failed bind leaves mNeedInit set, so a later call tries again.
  if (!BindScrollView()) return;
  RectTransform* content = mScrollRectContent.get();
  const float L = static_cast<float>(std::max(1, LineCount));
  const float lines = static_cast<float>(Lines());
  if (orientation == Orientation::vertical) {
    content->SetSizeDelta({CellWidth * L, HeadExpand + CellHeight * lines + TailExpand});
    Rect r = content->rect();
    // The centre of slot 0, measured from the centre of the content. With 100 by 100 cells,
    // LineCount 2, 10 lines, HeadExpand 20 and no tail, the content is 200 by 1020 and the slot
    // lies at (-50, 440).
    mStartPosition = {(CellWidth - r.width) / 2.f, (r.height - CellHeight - 2.f * HeadExpand) / 2.f};
  } else {
    content->SetSizeDelta({HeadExpand + CellWidth * lines + TailExpand, CellHeight * L});
    Rect r = content->rect();
    mStartPosition = {(CellWidth + 2.f * HeadExpand - r.width) / 2.f, (r.height - CellHeight) / 2.f};
  }
  mNeedInit = false;
}

Vector2 ScrollRectSwapper::SlotOf(int i) const {
  const int L = std::max(1, LineCount);
  const float along = static_cast<float>(i / L), across = static_cast<float>(i % L);
  if (orientation == Orientation::vertical) return mStartPosition + Vector2{CellWidth * across, -CellHeight * along};
  return mStartPosition + Vector2{CellWidth * along, -CellHeight * across};
}

ScrollRectSwapper::CellBuffer* ScrollRectSwapper::GetFreeCell() {
  // Cells whose object was destroyed elsewhere are dropped before the search. The pointer returned
  // holds only until the next call, which may shift or grow the vector.
  std::erase_if(mCellBuffer, [](const CellBuffer& c) { return !c.gameObject; });
  for (CellBuffer& c : mCellBuffer)
    if (c.free) return &c;
  GameObject* go = onCreateCellItem ? onCreateCellItem() : nullptr;
  if (!go) {
    Log::Warning("ScrollRectSwapper on '", gameObject()->name(), "': onCreateCellItem gave no cell");
    return nullptr;
  }
  Transform* t = go->transform();
  t->SetParent(mScrollRectContent.get(), false);
  t->SetLocalRotation(Quaternion::identity());
  t->SetLocalPosition(Vector3::zero());
  t->SetLocalScale(Vector3::one());
  t->SetAsFirstSibling();
  CellBuffer cell;
  cell.gameObject = go;
  cell.rectTransform = go->rectTransform();
  cell.free = true;
  mCellBuffer.push_back(cell);
  return &mCellBuffer.back();
}

void ScrollRectSwapper::Refresh() {
  if (mDatas.empty()) return;
  if (!BindScrollView()) {
    if (!mWarnedUnbound) Log::Warning("ScrollRectSwapper on '", gameObject()->name(), "': no scroll view with a content rectangle");
    mWarnedUnbound = true;
    return;
  }
  RectTransform* content = mScrollRectContent.get();
  RectTransform* view = mScrollRectTransform.get();
  InitImmediate();
  const float step = Step();
  // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
  if (!(step > 0.f) || !std::isfinite(step)) {
    // Every line would sit at one place: nothing sensible to show.
    if (mLastIndex != INT_MIN + 1) {
      Log::Warning("ScrollRectSwapper on '", gameObject()->name(), "': cell size ", step,
                   " along the scroll axis; no cells are shown");
      // This marker is below anything FloorToInt returns, so the warning is not repeated every
      // frame, yet a valid size set later still causes a layout.
      mLastIndex = INT_MIN + 1;
    }
    return;
  }
  const bool vertical = orientation == Orientation::vertical;
  Vector2 p = content->anchoredPosition();
  // Distance scrolled past the head margin. With CellHeight 100, HeadExpand 20 and content y 250,
  // s is 230 and the first line is 2.
  float s = vertical ? p.y - HeadExpand : -p.x - HeadExpand;
  int first = FloorToInt(s / step);
  if (first == mLastIndex) return;
  mLastIndex = first;

  const int64_t L = std::max(1, LineCount);
  Rect r = view->rect();
  int d = std::max(0, CeilToInt((vertical ? r.height : r.width) / step));
  const int64_t N = static_cast<int64_t>(mDatas.size());
  const int64_t lo = std::max<int64_t>(0, first * L);
  const int64_t hi = L * (static_cast<int64_t>(first) + d + 1) - 1;

  // Releasing comes before filling so that the cells just freed serve the entries coming in.
  for (CellBuffer& c : mCellBuffer) {
    if (c.free || (c.dataIndex >= lo && c.dataIndex <= hi)) continue;
    c.free = true;
    if (c.dataIndex >= 0 && c.dataIndex < N) mDatas[static_cast<size_t>(c.dataIndex)].free = true;
  }
  for (int64_t i = lo; i <= hi && i < N; ++i) {
    UserData& entry = mDatas[static_cast<size_t>(i)];
    // An entry that already has a cell keeps it and gets no second message.
    if (!entry.free) continue;
    CellBuffer* cell = GetFreeCell();
    if (!cell) return;
    cell->dataIndex = static_cast<int>(i);
    cell->free = false;
    Vector2 slot = SlotOf(static_cast<int>(i));
    if (RectTransform* rt = cell->rectTransform.get()) rt->SetAnchoredPosition(slot);
    else if (GameObject* go = cell->gameObject.get()) go->transform()->SetLocalPosition({slot.x, slot.y, 0.f});
    entry.free = false;
    // Sent last, when the cell is in place and both flags are set.
    if (GameObject* go = cell->gameObject.get()) go->SendMessage("OnCellDataChanged", entry.data);
  }
}

void ScrollRectSwapper::LateUpdate() { Refresh(); }

void ScrollRectSwapper::ReleaseCellBuffer() {
  for (CellBuffer& c : mCellBuffer) {
    if (c.free) continue;
    c.free = true;
    if (RectTransform* rt = c.rectTransform.get()) rt->SetAnchoredPosition(kFarAway);
    if (c.dataIndex >= 0 && c.dataIndex < static_cast<int>(mDatas.size()))
      mDatas[static_cast<size_t>(c.dataIndex)].free = true;
  }
  // FloorToInt never yields INT_MIN, so the next Refresh is sure to lay out again.
  mLastIndex = INT_MIN;
  mNeedInit = true;
}

void ScrollRectSwapper::DynamicRemove(const void* data) {
  auto it = std::find_if(mDatas.begin(), mDatas.end(), [data](const UserData& u) { return u.identity == data; });
  if (it == mDatas.end()) return;
  // Released before the erase, because the cells' indices refer to the list as it was; afterwards
  // later entries move down by one.
  ReleaseCellBuffer();
  mDatas.erase(it);
}

void ScrollRectSwapper::Clear(bool includeCache) {
  mDatas.clear();
  if (includeCache) {
    for (CellBuffer& c : mCellBuffer)
      if (GameObject* go = c.gameObject.get()) Destroy(go);
    mCellBuffer.clear();
  } else {
    for (CellBuffer& c : mCellBuffer) {
      c.free = true;
      c.dataIndex = -1;
      if (RectTransform* rt = c.rectTransform.get()) rt->SetAnchoredPosition(kFarAway);
    }
  }
  mNeedInit = true;
  mLastIndex = INT_MIN;
}

void ScrollRectSwapper::Move2Index(int index) {
  if (!BindScrollView()) return;
  // The clamps below need the content size to match the current entries.
  InitImmediate();
  RectTransform* content = mScrollRectContent.get();
  RectTransform* view = mScrollRectTransform.get();
  if (ScrollRect* s = mScrollRect.get()) {
    PointerEventData fresh(EventSystem::current());
    s->OnBeginDrag(fresh);
  }
  const int line = index / std::max(1, LineCount);
  Rect c = content->rect(), v = view->rect();
  if (orientation == Orientation::vertical) {
    float y = std::clamp(CellHeight * static_cast<float>(line), 0.f, std::max(0.f, c.height - v.height));
    content->SetAnchoredPosition({0.f, y});
  } else {
    float x = std::clamp(-CellWidth * static_cast<float>(line), std::min(0.f, v.width - c.width), 0.f);
    content->SetAnchoredPosition({x, 0.f});
  }
  Refresh();
}
