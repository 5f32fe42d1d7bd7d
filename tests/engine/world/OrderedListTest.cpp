#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/world/WorldRegistry.h"

namespace {

using engine::OrderedSlot;

struct Item {
  int id = 0;
  OrderedSlot slot;
};
using List = engine::OrderedList<Item, &Item::slot>;

// The entries left, in the list's order (holes skipped).
std::vector<int> Ids(const List& list) {
  std::vector<int> ids;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]) ids.push_back(list[i]->id);
  return ids;
}

std::vector<Item*> Entries(const List& list) {
  std::vector<Item*> out;
  for (size_t i = 0; i < list.size(); ++i) out.push_back(list[i]);
  return out;
}

// During a walk every entry stays at the index it had when the walk began,
// unless it was removed (a hole); entries added come after.
void ExpectWalkIndicesKept(const std::vector<Item*>& atStart, const List& list) {
  ASSERT_GE(list.size(), atStart.size());
  for (size_t i = 0; i < atStart.size(); ++i)
    if (list[i]) {
      EXPECT_EQ(list[i], atStart[i]) << "entry " << i << " moved during a walk";
    }
}

// Each object keeps its place in the list; removals leave holes that are
// closed later, all at once, and a later add or removal must still find
// every object where it then is.
TEST(OrderedList, KeepsTheOrderOfAddsThroughRemovalsInAndOutOfWalks) {
  std::vector<Item> items(6);
  for (int i = 0; i < 6; ++i) items[i].id = i;
  List list;
  for (Item& it : items) list.Add(&it);
  list.Add(&items[2]);
  list.Add(&items[5]);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "added once";

  list.Remove(&items[1]);
  list.Remove(&items[4]);
  list.Remove(&items[1]);  // no longer there
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 2, 3, 5}));
  list.Add(&items[5]);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 2, 3, 5})) << "an object after a hole is still found";

  // During a walk removals and adds move nothing.
  list.BeginWalk();
  const std::vector<Item*> atStart = Entries(list);
  list.Remove(&items[0]);
  list.Remove(&items[3]);
  list.Add(&items[3]);  // back, at the end
  list.Add(&items[1]);
  list.Remove(&items[5]);
  ExpectWalkIndicesKept(atStart, list);
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1}));
  list.EndWalk();
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(list.size(), 3u) << "holes outnumbering the entries are closed when the walk ends";

  // The closing moved everything: each is found where it now is.
  list.Remove(&items[3]);
  list.Add(&items[2]);
  list.Remove(&items[1]);
  list.Add(&items[4]);
  list.Add(&items[3]);
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 4, 3}));
  for (Item& it : items) list.Remove(&it);
  EXPECT_EQ(list.size(), 0u);
}

// Random adds, removals and (nested) walks against a plain vector kept in
// order: the entries always match it, a walk never moves an entry, and
// outside walks the holes never outnumber the entries (so walks stay
// proportional to what is listed however many removals came before).
TEST(OrderedList, ARandomRunMatchesAPlainListInOrder) {
  constexpr int kItems = 48;
  std::vector<Item> items(kItems);
  for (int i = 0; i < kItems; ++i) items[i].id = i;
  List list;
  std::vector<int> model;
  std::vector<std::vector<Item*>> walks;  // entries when each open walk began
  std::mt19937 rng(5);
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(rng() % 16);
    Item& it = items[rng() % kItems];
    if (op < 7) {
      list.Add(&it);
      if (std::find(model.begin(), model.end(), it.id) == model.end()) model.push_back(it.id);
    } else if (op < 14) {
      list.Remove(&it);
      std::erase(model, it.id);
    } else if (op == 14 && walks.size() < 2) {
      list.BeginWalk();
      walks.push_back(Entries(list));
    } else if (op == 15 && !walks.empty()) {
      walks.pop_back();
      list.EndWalk();
    }
    ASSERT_EQ(Ids(list), model) << "step " << step;
    for (const auto& atStart : walks) ExpectWalkIndicesKept(atStart, list);
    if (walks.empty()) {
      ASSERT_LE(list.size(), 2 * model.size()) << "step " << step << ": holes left open";
    }
    if (HasFatalFailure()) return;
  }
}

// An object in two lists (a particle system is also a renderer) has a
// place in each; leaving one leaves the other as it was.
TEST(OrderedList, AnObjectInTwoListsHasAPlaceInEach) {
  struct Both {
    int id = 0;
    OrderedSlot first, second;
  };
  engine::OrderedList<Both, &Both::first> a;
  engine::OrderedList<Both, &Both::second> b;
  Both x{1}, y{2}, z{3};
  a.Add(&x);
  a.Add(&y);
  b.Add(&z);
  b.Add(&y);
  a.Remove(&x);
  a.Add(&x);
  b.Add(&y);
  auto entries = [](const auto& list) {
    std::vector<int> ids;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]) ids.push_back(list[i]->id);
    return ids;
  };
  EXPECT_EQ(entries(a), (std::vector<int>{2, 1}));
  EXPECT_EQ(entries(b), (std::vector<int>{3, 2}));
  b.Remove(&y);
  EXPECT_EQ(entries(b), (std::vector<int>{3}));
  EXPECT_EQ(entries(a), (std::vector<int>{2, 1}));
}

}  // namespace
