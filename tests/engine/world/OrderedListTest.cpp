#include <gtest/gtest.h>

#include <vector>

#include "engine/world/WorldRegistry.h"

namespace {

using engine::OrderedSlot;

struct Item {
  int id = 0;
  OrderedSlot slot;
};
using List = engine::OrderedList<Item, &Item::slot>;

std::vector<int> Ids(const List& list) {
  std::vector<int> ids;
  for (size_t i = 0; i < list.size(); ++i) ids.push_back(list[i] ? list[i]->id : -1);
  return ids;
}

// Each object keeps its place in the list; every removal moves the places
// of the ones after it, and a later add or removal must still find them.
TEST(OrderedList, KeepsTheOrderOfAddsThroughRemovalsInAndOutOfWalks) {
  std::vector<Item> items(6);
  for (int i = 0; i < 6; ++i) items[i].id = i;
  List list;
  for (Item& it : items) list.Add(&it);
  list.Add(&items[2]);
  list.Add(&items[5]);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "added once";

  list.Remove(&items[1]);
  list.Remove(&items[4]);  // moved by the removal before it
  list.Remove(&items[1]);  // no longer there
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 2, 3, 5}));
  list.Add(&items[5]);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 2, 3, 5})) << "a moved object is still found";

  // During a walk a removal leaves a hole, closed when the walk ends.
  list.BeginWalk();
  list.Remove(&items[0]);
  list.Remove(&items[3]);
  list.Add(&items[3]);  // back, at the end
  list.Add(&items[1]);
  EXPECT_EQ(Ids(list), (std::vector<int>{-1, 2, -1, 5, 3, 1}));
  list.EndWalk();
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 5, 3, 1}));

  // The compaction moved everything: each is found where it now is.
  list.Remove(&items[3]);
  list.Add(&items[2]);
  list.Remove(&items[1]);
  list.Add(&items[4]);
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 5, 4}));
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
  b.Add(&y);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0], &y);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], &z);
  EXPECT_EQ(b[1], &y);
  b.Remove(&y);
  EXPECT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0], &y);
}

}  // namespace
