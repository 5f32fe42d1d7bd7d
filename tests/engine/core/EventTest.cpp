#include <vector>

#include "engine/core/Event.h"
#include "tests/support/EngineTest.h"

using engine::Event;

TEST(EventTest, HandlersMayRemoveThemselvesOrOthersWhileRaised) {
  struct Case {
    const char* what;
    int removerIndex;  // handler that removes
    int removedIndex;  // handler it removes
    std::vector<int> firstRaise, secondRaise;
  };
  const Case cases[] = {
      {"removes itself", 1, 1, {0, 1, 2, 3}, {0, 2, 3}},
      {"removes a later one", 1, 2, {0, 1, 3}, {0, 1, 3}},
      {"removes an earlier one", 2, 0, {0, 1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    Event<> ev;
    std::vector<int> calls;
    std::vector<Event<>::Handle> handles(4);
    for (int i = 0; i < 4; ++i) {
      handles[static_cast<size_t>(i)] = ev.Add([&, i] {
        calls.push_back(i);
        if (i == c.removerIndex) ev.Remove(handles[static_cast<size_t>(c.removedIndex)]);
      });
    }
    ev.Raise();
    EXPECT_EQ(calls, c.firstRaise) << c.what;
    calls.clear();
    ev.Raise();
    EXPECT_EQ(calls, c.secondRaise) << c.what;
  }
}

TEST(EventTest, HandlerAddedDuringRaiseRunsFromTheNextRaise) {
  Event<int> ev;
  int late = 0;
  ev.Add([&](int) { ev.Add([&](int v) { late += v; }); });
  ev.Raise(1);
  EXPECT_EQ(late, 0);
  ev.Raise(2);
  EXPECT_EQ(late, 2);
}

TEST(EventTest, ClearDuringRaiseStopsTheRest) {
  Event<> ev;
  int calls = 0;
  ev.Add([&] { ++calls; ev.Clear(); });
  ev.Add([&] { ++calls; });
  ev.Raise();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ev.Empty());
}
