#include <algorithm>
#include <string>
#include <type_traits>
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

TEST(EventTest, HandlersAddedDuringARaiseKeepTheirOrderAndState) {
  // A handler that adds many handlers while it runs: each added one must
  // run, once, from the next raise on, in the order added, with its own
  // captures intact, and the adder itself must go on running unharmed.
  Event<int> ev;
  std::vector<int> calls;
  bool added = false;
  ev.Add([&](int v) {
    calls.push_back(v);
    if (added) return;
    added = true;
    for (int i = 0; i < 40; ++i) ev.Add([&calls, i, tag = std::string(64, 'x')](int) {
      calls.push_back(100 + i + static_cast<int>(tag.size()) - 64);
    });
    calls.push_back(-v);  // still running after the list grew
  });
  EXPECT_EQ(ev.Count(), 1u);
  ev.Raise(1);
  EXPECT_EQ(calls, (std::vector<int>{1, -1}));
  EXPECT_EQ(ev.Count(), 41u);
  calls.clear();
  ev.Raise(2);
  ASSERT_EQ(calls.size(), 41u);
  EXPECT_EQ(calls[0], 2);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(calls[static_cast<size_t>(i) + 1], 100 + i);
}

TEST(EventTest, ANestedRaiseCallsHandlersAddedBeforeItBegan) {
  // The rule is the same at every depth: a raise calls the handlers present
  // when it began, and none removed meanwhile.
  Event<int> ev;
  std::vector<std::string> calls;
  Event<int>::Handle late = 0;
  ev.Add([&](int depth) {
    calls.push_back("outer" + std::to_string(depth));
    if (depth == 0) {
      late = ev.Add([&](int d) { calls.push_back("late" + std::to_string(d)); });
      ev.Raise(1);
    }
  });
  ev.Raise(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"outer0", "outer1", "late1"}));

  // Added and removed within one raise: never called, not counted.
  calls.clear();
  ev.Remove(late);
  ev.Add([&](int) {
    if (!calls.empty()) return;
    calls.push_back("adder");
    const auto h = ev.Add([&](int) { calls.push_back("gone"); });
    ev.Remove(h);
  });
  EXPECT_EQ(ev.Count(), 2u);
  ev.Raise(5);
  ev.Raise(5);
  EXPECT_EQ(ev.Count(), 2u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "gone"), 0);
}

TEST(EventTest, ASubscriberViewAddsAndRemovesButTheOwnerRaises) {
  struct Owner {
    engine::EventView<int>& changed() { return changed_; }
    void Change(int v) { changed_.Raise(v); }

   private:
    Event<int> changed_;
  } owner;
  int seen = 0;
  engine::EventView<int>& view = owner.changed();
  EXPECT_TRUE(view.Empty());
  const auto h = view.Add([&](int v) { seen += v; });
  EXPECT_FALSE(view.Empty());
  owner.Change(3);
  view.Remove(h);
  owner.Change(4);
  EXPECT_EQ(seen, 3);
  EXPECT_TRUE(view.Empty());
  static_assert(!std::is_constructible_v<engine::EventView<int>>, "only an Event makes the list");
}
