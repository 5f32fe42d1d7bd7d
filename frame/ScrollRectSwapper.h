#pragma once
#include <any>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/ScrollRect.h"

// A recycling list on a scroll view: any number of entries, but cells only
// for the lines in view plus one. When the first visible line changes, the
// cells of entries that left the range are freed, free cells (or new ones
// from onCreateCellItem) are given the entries that came in, placed at
// their slots and sent "OnCellDataChanged" with the entry's data. Cell
// templates are expected to be anchored and pivoted at their centre.
class ScrollRectSwapper : public engine::Component {
  SK_COMPONENT(ScrollRectSwapper, engine::Component)

 public:
  enum class Orientation { vertical = 0, horizontal = 1 };

  struct CellBuffer {
    int dataIndex = -1;
    engine::Ref<engine::GameObject> gameObject;
    engine::Ref<engine::RectTransform> rectTransform;
    bool free = true;
  };
  // An entry: the caller's object as the cells receive it (a pointer or a
  // shared pointer), the address it is known by, and whether no cell shows it.
  struct UserData {
    std::any data;
    const void* identity = nullptr;
    bool free = true;
  };

  Orientation orientation = Orientation::vertical;
  int LineCount = 1;
  float CellHeight = 100.f;
  float CellWidth = 100.f;
  float HeadExpand = 0.f;
  float TailExpand = 0.f;
  std::function<engine::GameObject*()> onCreateCellItem;

  // Appends an entry; shown at the next change of the first visible line or
  // re-initialisation.
  template <class T>
  void Add(T* data) {
    AddEntry(std::any(data), data);
  }
  template <class T>
  void Add(std::shared_ptr<T> data) {
    const void* id = data.get();
    AddEntry(std::any(std::move(data)), id);
  }
  template <class T>
  void Add(const std::vector<T>& list) {
    for (const T& d : list) Add(d);
  }
  template <class T>
  void DynamicAdd(T data) {
    ReleaseCellBuffer();
    Add(std::move(data));
  }
  // Removes the first entry that is this very object; nothing when none is.
  void DynamicRemove(const void* data);
  template <class T>
  void DynamicRemove(const std::shared_ptr<T>& data) {
    DynamicRemove(static_cast<const void*>(data.get()));
  }
  template <class T>
  void DynamicResetDatas(const std::vector<T>& list) {
    Clear(false);
    Add(list);
  }
  // Removes every entry; with includeCache the cells are destroyed too,
  // else they are kept, free, far out of view.
  void Clear(bool includeCache);
  // Brings the line of entry `index` to the start of the view, clamped to
  // the content's range, and refreshes at once.
  void Move2Index(int index);

  // Lays out now if the first visible line changed (also run every frame).
  void Refresh();
  void InitImmediate();

  const std::vector<CellBuffer>& cells() const { return mCellBuffer; }
  const std::vector<UserData>& datas() const { return mDatas; }

  void LateUpdate() override;

 protected:
  void Awake() override;

 private:
  bool BindScrollView();
  void AddEntry(std::any data, const void* identity);
  CellBuffer* GetFreeCell();
  void ReleaseCellBuffer();
  engine::Vector2 SlotOf(int index) const;
  int Lines() const;
  float Step() const;

  bool mNeedInit = true;
  bool mWarnedUnbound = false;
  int mLastIndex = INT_MIN;
  engine::Ref<engine::ScrollRect> mScrollRect;
  engine::Ref<engine::RectTransform> mScrollRectTransform;
  engine::Ref<engine::RectTransform> mScrollRectContent;
  engine::Vector2 mStartPosition;
  std::vector<CellBuffer> mCellBuffer;
  std::vector<UserData> mDatas;
};
