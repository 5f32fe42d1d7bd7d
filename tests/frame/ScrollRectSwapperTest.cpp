/*
 * Tests ScrollRectSwapper, a list that makes cells only for the lines in view plus one and passes
 * a cell that scrolls out to an entry that scrolls in. The fixture builds the canvas, view and
 * content, and the list's callback makes cells of 100 by 100 with a ProbeCell. The list tells a
 * cell its entry by message, the probe keeps the value, and the tests look up cells by it. Entries
 * are pointers into the fixture's items array.
 */
#include <any>

#include "engine/ui/Canvas.h"
#include "engine/ui/ScrollRect.h"
#include "frame/ScrollRectSwapper.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {

// A list cell that records the entries it is given.
class ProbeCell : public Component {
  SK_COMPONENT(ProbeCell, Component)
 public:
  // The list's message finds the method by this name; without it the probe would receive nothing.
  static void RegisterMethods(MethodBuilder<ProbeCell>& b) { b.Add("OnCellDataChanged", &ProbeCell::OnCellDataChanged); }
  void OnCellDataChanged(const MessageArg& a) {
    // This form of any_cast gives null for another type, so a message with a different payload is
    // skipped and does not throw.
    if (const int* const* p = std::any_cast<int*>(&a)) {
      value = **p;
      ++changes;
      ++sTotalChanges;
    }
  }
  // No entry has the value -1, so a cell that was never filled cannot be mistaken for one.
  int value = -1;
  int changes = 0;
  static inline int sTotalChanges = 0;
};

class ScrollRectSwapperTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Platform::SetScreenSize(720, 1280);
    ProbeCell::sTotalChanges = 0;
    auto* canvasGo = GameObject::Create("Canvas", nullptr, true);
    canvasGo->AddComponent<Canvas>();
    view = GameObject::Create("view", canvasGo->transform(), true);
    scroll = view->AddComponent<ScrollRect>();
    // Lets a test put the content beyond its ends, as at -150, without the scroll view pulling it
    // back.
    scroll->movementType = ScrollRect::MovementType::Unrestricted;
    scroll->horizontal = false;
    content = GameObject::Create("content", view->transform(), true)->rectTransform();
    scroll->content = content;
    for (int i = 0; i < 20; ++i) items[i] = i;
  }
  ScrollRectSwapper* MakeList(Vector2 viewSize, ScrollRectSwapper::Orientation o = ScrollRectSwapper::Orientation::vertical,
                              int lineCount = 1) {
    view->rectTransform()->SetSizeDelta(viewSize);
    auto* list = view->AddComponent<ScrollRectSwapper>();
    list->orientation = o;
    list->LineCount = lineCount;
    list->onCreateCellItem = [this] {
      auto* go = GameObject::Create("cell", nullptr, true);
      go->rectTransform()->SetSizeDelta({100, 100});
      go->AddComponent<ProbeCell>();
      ++created;
      return go;
    };
    return list;
  }
  // Starts at entry 0 on each call, and n must not exceed the 20 items.
  void AddItems(ScrollRectSwapper* list, int n) {
    for (int i = 0; i < n; ++i) list->Add(&items[i]);
  }
  // The cell showing `value`, or null.
  const ScrollRectSwapper::CellBuffer* CellOf(ScrollRectSwapper* list, int value) {
    // A free cell still holds the value it showed last, so it has to be left out.
    for (const auto& c : list->cells())
      if (!c.free && c.gameObject->GetComponent<ProbeCell>()->value == value) return &c;
    return nullptr;
  }
  int Shown(ScrollRectSwapper* list) {
    int n = 0;
    for (const auto& c : list->cells()) n += !c.free;
    return n;
  }
  // Refreshes directly, so the result can be read without running a frame.
  void ScrollTo(ScrollRectSwapper* list, Vector2 p) {
    content->SetAnchoredPosition(p);
    list->Refresh();
  }

  GameObject* view = nullptr;
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  int items[20];
  int created = 0;
};
}  // namespace

TEST_F(ScrollRectSwapperTest, AViewOf250KeepsFourCellsAndReusesThemOnScroll) {
  auto* list = MakeList({300, 250});
  AddItems(list, 10);
  Step();
  EXPECT_EQ(created, 4) << "entries 0 to 3: the view's three lines plus one";
  EXPECT_EQ(content->sizeDelta(), Vector2(100, 1000));
  for (int i = 0; i < 4; ++i) ASSERT_NE(CellOf(list, i), nullptr) << i;
  GameObject* firstCell = CellOf(list, 0)->gameObject.get();

  ScrollTo(list, {0, 100});
  EXPECT_EQ(created, 4);
  EXPECT_EQ(CellOf(list, 0), nullptr);
  ASSERT_NE(CellOf(list, 4), nullptr);
  EXPECT_EQ(CellOf(list, 4)->gameObject.get(), firstCell) << "entry 0's cell went to entry 4";
  // The content is 1000 high with its origin in the middle, so the first cell's centre is at 500 -
  // 50 = 450 and entry 4 lies 400 lower.
  EXPECT_EQ(CellOf(list, 4)->rectTransform->anchoredPosition(), Vector2(0, 450 - 400));

  // Within the same line nothing changes, not even a message.
  int before = ProbeCell::sTotalChanges;
  ScrollTo(list, {0, 110});
  ScrollTo(list, {0, 190});
  EXPECT_EQ(ProbeCell::sTotalChanges, before);

  // Scrolling to the end never needs more cells.
  for (float y = 0; y <= 800; y += 37) ScrollTo(list, {0, y});
  EXPECT_EQ(created, 4);
  EXPECT_NE(CellOf(list, 9), nullptr);
}

TEST_F(ScrollRectSwapperTest, AGridFillsEachLineLeftToRight) {
  auto* list = MakeList({300, 250}, ScrollRectSwapper::Orientation::vertical, 3);
  AddItems(list, 7);
  Step();
  EXPECT_EQ(content->sizeDelta(), Vector2(300, 300)) << "7 entries in lines of 3: 3 lines";
  ASSERT_NE(CellOf(list, 4), nullptr);
  ASSERT_NE(CellOf(list, 6), nullptr);
  EXPECT_EQ(CellOf(list, 4)->rectTransform->anchoredPosition(), Vector2(0, 0)) << "column 1 of line 1";
  EXPECT_EQ(CellOf(list, 6)->rectTransform->anchoredPosition(), Vector2(-100, -100)) << "column 0 of line 2";
}

TEST_F(ScrollRectSwapperTest, PullingBeyondTheStartShowsOnlyTheEntriesInRange) {
  auto* list = MakeList({300, 250});
  AddItems(list, 10);
  // The offset must be rounded down, not towards zero: -1.5 gives -2, and the four lines -2 to 1
  // hold two entries. Line -1 would bring in a third.
  ScrollTo(list, {0, -150});  // first line -2: entries 0 and 1 only
  EXPECT_EQ(Shown(list), 2);
  EXPECT_NE(CellOf(list, 0), nullptr);
  EXPECT_NE(CellOf(list, 1), nullptr);
}

TEST_F(ScrollRectSwapperTest, Move2IndexBringsALineToTheTopWithinTheContentsRange) {
  auto* list = MakeList({300, 300}, ScrollRectSwapper::Orientation::vertical, 2);
  AddItems(list, 10);  // 5 lines: content 500 high
  list->Move2Index(5);
  EXPECT_EQ(content->anchoredPosition(), Vector2(0, 200));
  EXPECT_NE(CellOf(list, 5), nullptr) << "refreshed at once";
  list->Move2Index(9);
  EXPECT_EQ(content->anchoredPosition(), Vector2(0, 200)) << "line 4 is beyond the end";
  list->Move2Index(0);
  EXPECT_EQ(content->anchoredPosition(), Vector2(0, 0));
  list->Move2Index(-7);
  EXPECT_EQ(content->anchoredPosition(), Vector2(0, 0));
}

TEST_F(ScrollRectSwapperTest, HorizontalListsRunRightwardsAndClampToTheLeft) {
  scroll->horizontal = true;
  scroll->vertical = false;
  auto* list = MakeList({250, 300}, ScrollRectSwapper::Orientation::horizontal);
  list->CellWidth = 100;
  AddItems(list, 10);
  Step();
  EXPECT_EQ(content->sizeDelta(), Vector2(1000, 100));
  EXPECT_EQ(content->pivot(), Vector2(0, 0.5f));
  EXPECT_EQ(Shown(list), 4);
  // The first cell's centre is at -500 + 50 = -450, and each entry lies 100 further right.
  EXPECT_EQ(CellOf(list, 1)->rectTransform->anchoredPosition(), Vector2(-450 + 100, 0));
  list->Move2Index(9);
  // Entry 9 would need -900, but the content ends at -(1000 - 250).
  EXPECT_EQ(content->anchoredPosition(), Vector2(-750, 0));
  EXPECT_NE(CellOf(list, 9), nullptr);
}

TEST_F(ScrollRectSwapperTest, DynamicRemoveAndClear) {
  auto* list = MakeList({300, 250});
  AddItems(list, 10);
  Step();
  int stranger = 42;
  list->DynamicRemove(&stranger);
  EXPECT_EQ(list->datas().size(), 10u);
  EXPECT_EQ(Shown(list), 4) << "removing an unknown object changes nothing";

  ScrollTo(list, {0, 100});  // entries 1 to 4 shown
  list->DynamicRemove(&items[2]);
  EXPECT_EQ(list->datas().size(), 9u);
  // Removing an entry frees every cell and parks it far outside the view; the next Refresh places
  // them again.
  EXPECT_EQ(Shown(list), 0);
  for (const auto& c : list->cells()) EXPECT_EQ(c.rectTransform->anchoredPosition(), Vector2(99999, 99999));
  list->Refresh();
  EXPECT_EQ(created, 4);
  for (int v : {1, 3, 4, 5}) EXPECT_NE(CellOf(list, v), nullptr) << v;
  EXPECT_EQ(CellOf(list, 2), nullptr);
  // Nine entries make the content 900 high, so the first centre drops from 450 to 400. The scroll
  // offset is still 100, so slots 1 to 4 show 1, 3, 4 and 5.
  EXPECT_EQ(CellOf(list, 3)->rectTransform->anchoredPosition(), Vector2(0, 400 - 200)) << "3 now sits in slot 2";

  list->Clear(false);
  EXPECT_TRUE(list->datas().empty());
  list->Refresh();  // no entries: nothing happens
  AddItems(list, 3);
  ScrollTo(list, {0, 0});
  EXPECT_EQ(created, 4) << "the kept cells are reused";
  EXPECT_EQ(Shown(list), 3);
  // With true the cells are destroyed as well, so the two entries added next need new ones: 4 + 2
  // = 6.
  list->Clear(true);
  Step();
  EXPECT_TRUE(list->cells().empty());
  AddItems(list, 2);
  list->Refresh();
  EXPECT_EQ(created, 6) << "new cells after the cache was destroyed";
}

TEST_F(ScrollRectSwapperTest, AZeroSizedCellShowsNothingInsteadOfDividingByZero) {
  auto* list = MakeList({300, 250});
  list->CellHeight = 0;
  AddItems(list, 10);
  Step(3);
  EXPECT_EQ(created, 0);
  // Three frames and a single message: the bad size is not logged again every frame.
  EXPECT_EQ(logs->Count("cell size"), 1u);
  list->CellHeight = -5;
  list->Refresh();
  EXPECT_EQ(created, 0);
  list->LineCount = 0;  // read as 1
  list->CellHeight = 100;
  // Empties the list first, or the ten entries would be in it twice; no cells exist yet to be
  // kept.
  list->Clear(false);
  AddItems(list, 10);
  list->Refresh();
  EXPECT_EQ(created, 4);
}
