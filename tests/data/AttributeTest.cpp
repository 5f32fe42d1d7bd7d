/*
 * Tests attribute sets, whose slots fold modifiers onto a base value, and the AttributeNotifier
 * registry that hands modifiers to the sets. A modifier reaches a slot when its type matches and
 * its tag is among the slot's tags; the slot then folds by priority and, within one priority, by
 * arrival. Tests call a set directly to study the fold, or go through the registry to study sets
 * built late, released, destroyed or changed by handlers in mid-walk. The last test runs random
 * operations on the real classes and on RefSet, a simple model, and compares the values bit for
 * bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/Attribute.h"
#include "data/Tables.h"
#include "tests/support/EngineTest.h"

namespace {

// Attribute rows made in the test; they live as long as the fixture.
class AttributeTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The registry is static, so modifiers and sets from another test would otherwise reach the
    // sets built here.
    AttributeNotifier::ResetForTests();
  }
  void TearDown() override {
    AttributeNotifier::ResetForTests();
    EngineTest::TearDown();
  }

  // Returns a pointer into rows_, which stays valid as more rows are added. The running number in
  // the key keeps the rows apart.
  const AttributeUnitTemplate* Row(AttributeType type, std::string tag, AlgorithmType algorithm = AlgorithmType::None,
                                   int priority = 0, int star = 1) {
    AttributeUnitTemplate& r = rows_.emplace_back();
    r.key = "row" + std::to_string(rows_.size());
    r.type = type;
    r.tag = std::move(tag);
    r.algorithm = algorithm;
    r.priority = priority;
    r.starLevel = star;
    return &r;
  }
  // Makes a new row and a new unit on each call, so two calls with equal arguments still give two
  // distinct modifiers.
  AttributeUnitRef Mod(AttributeType type, std::string tag, AlgorithmType algorithm, int priority, float value) {
    return MakeAttributeUnit(Row(type, std::move(tag), algorithm, priority), value);
  }
  // A set with one hp slot of base `base` accepting `tags`.
  std::unique_ptr<AttributeSet> HpSet(float base, std::string tags = "t", std::string name = "s") {
    return std::make_unique<AttributeSet>(name, AttributeUnit(Row(AttributeType::hp, std::move(tags)), base));
  }

  // A deque, because growing it at the end leaves existing elements where they are; a vector could
  // move them and break the pointers handed out by Row.
  std::deque<AttributeUnitTemplate> rows_;
};

using A = AlgorithmType;
using T = AttributeType;

// The worked examples of the fold, one row each: modifiers (algorithm,
// priority, value) added in this order to a slot of base 100.
struct FoldCase {
  const char* what;
  std::vector<std::tuple<A, int, float>> mods;
  float expected;
};

// Base scaling takes its share of the original 100, plain scaling of the running value. So scaleup
// 1 followed by base_scaleup 0.1 gives 100 + 100 + 10 = 210, where a second plain scaling would
// have given 220.
TEST_F(AttributeTest, FoldOrderFollowsPriorityThenArrival) {
  const std::vector<FoldCase> cases = {
      {"no modifiers", {}, 100.f},
      {"plus then scaleup by priority", {{A::plus, 0, 20.f}, {A::scaleup, 1, 0.1f}}, (100.f + 20.f) * 1.1f},
      {"scaleup added after plus but of lower priority", {{A::scaleup, 1, 0.1f}, {A::plus, 0, 20.f}}, 132.f},
      {"equal priority keeps arrival: scaleup first", {{A::scaleup, 0, 0.1f}, {A::plus, 0, 20.f}}, 100.f * 1.1f + 20.f},
      {"base_scaleup adds 10 wherever it stands", {{A::scaleup, 0, 1.f}, {A::base_scaleup, 0, 0.1f}}, 210.f},
      {"base_scaledown and minus", {{A::base_scaledown, 0, 0.25f}, {A::minus, 1, 5.f}}, 70.f},
      {"scaledown of 1 zeroes, later plus still adds", {{A::scaledown, 0, 1.f}, {A::plus, 1, 7.f}}, 7.f},
      {"algorithm None changes nothing", {{A::None, 0, 50.f}, {A::Quantity, 0, 50.f}}, 100.f},
      {"priorities 2, 0, 1 fold as 0, 1, 2",
       {{A::scaleup, 2, 1.f}, {A::plus, 0, 10.f}, {A::scaledown, 1, 0.5f}},
       ((100.f + 10.f) * 0.5f) * 2.f},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = HpSet(100.f);
    // Added straight to the set, so the registry stays empty and the cases cannot affect each
    // other.
    for (const auto& [alg, prio, value] : c.mods) set->Add(Mod(T::hp, "t", alg, prio, value));
    EXPECT_FLOAT_EQ((*set)[T::hp]->value(), c.expected);
  }
}

TEST_F(AttributeTest, EqualPrioritiesStayInArrivalOrderAcrossInsertions) {
  auto set = HpSet(10.f);
  auto a = Mod(T::hp, "t", A::plus, 1, 1.f);
  auto b = Mod(T::hp, "t", A::plus, 0, 2.f);
  auto c = Mod(T::hp, "t", A::plus, 1, 3.f);
  auto d = Mod(T::hp, "t", A::plus, 0, 4.f);
  // Priorities arrive as 1, 0, 1, 0, so the expected order is b, d and then a, c: each priority
  // group keeps its own order of arrival.
  for (const auto& u : {a, b, c, d}) set->Add(u);
  const auto& units = (*set)[T::hp]->attributeUnits();
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(units[0], b);
  EXPECT_EQ(units[1], d);
  EXPECT_EQ(units[2], a);
  EXPECT_EQ(units[3], c);
}

TEST_F(AttributeTest, ValueIntTruncatesTowardZero) {
  // The last case does not fit an int: 3e9 is above 2147483647, so the result is held at the
  // maximum.
  for (auto [base, expected] : std::vector<std::pair<float, int>>{{2.9f, 2}, {-2.9f, -2}, {0.f, 0}, {3e9f, INT32_MAX}}) {
    auto set = HpSet(base);
    EXPECT_EQ((*set)[T::hp]->valueInt(), expected) << base;
  }
}

TEST_F(AttributeTest, StatOrReadsTheFoldedValueElseTheFallback) {
  auto set = HpSet(3e9f);
  // 3e9 less half of itself is 1.5e9, which fits an int again although the base does not.
  set->Add(Mod(T::hp, "t", A::scaledown, 0, 0.5f));
  EXPECT_FLOAT_EQ(StatOr(set.get(), T::hp, 7.f), 1.5e9f) << "the folded value, not the base";
  EXPECT_EQ(StatIntOr(set.get(), T::hp, 7), 1500000000);
  // Scaling up by 1 doubles 1.5e9 back to 3e9, beyond the int range.
  set->Add(Mod(T::hp, "t", A::scaleup, 0, 1.f));
  EXPECT_EQ(StatIntOr(set.get(), T::hp, 7), INT32_MAX) << "saturates like the slot";
  EXPECT_FLOAT_EQ(StatOr(set.get(), T::speed, 7.f), 7.f) << "no slot of that kind";
  EXPECT_EQ(StatIntOr(set.get(), T::speed, -3), -3);
  EXPECT_FLOAT_EQ(StatOr(nullptr, T::hp, 7.f), 7.f) << "no set at all";
  EXPECT_EQ(StatIntOr(nullptr, T::hp, 7), 7);
}

TEST_F(AttributeTest, TagsMustMatchAPieceOfTheBaseTagExactly) {
  // The base tag is split at commas without trimming, so " spaced" keeps its blank, and the
  // trailing comma leaves an empty piece that matches an empty tag.
  auto set = HpSet(100.f, "player,player_weapon, spaced,");
  struct TagCase {
    std::string tag;
    bool accepted;
  };
  const std::vector<TagCase> cases = {
      {"player", true},   {"player_weapon", true}, {" spaced", true},   {"", true},  // the empty last piece
      {"Player", false},  {"spaced", false},       {"player ", false},  {"player,player_weapon", false},
      {"play", false},
  };
  for (const TagCase& c : cases) {
    auto u = Mod(T::hp, c.tag, A::plus, 0, 1.f);
    set->Add(u);
    const auto& units = (*set)[T::hp]->attributeUnits();
    // Looks for the very unit just added, since the set refuses a modifier silently.
    EXPECT_EQ(std::find(units.begin(), units.end(), u) != units.end(), c.accepted) << "'" << c.tag << "'";
  }
  // Another kind never reaches the slot, whatever its tag.
  auto speed = Mod(T::speed, "player", A::plus, 0, 1.f);
  set->Add(speed);
  EXPECT_EQ((*set)[T::speed], nullptr);
  // Four of the tags above were accepted; the speed modifier added none.
  EXPECT_EQ((*set)[T::hp]->attributeUnits().size(), 4u);
}

TEST_F(AttributeTest, SetBuiltLaterEndsLikeASetThatSawEveryModifierArrive) {
  auto early = HpSet(50.f, "t", "early");
  std::vector<AttributeUnitRef> mods = {Mod(T::hp, "t", A::scaleup, 1, 0.5f), Mod(T::hp, "t", A::plus, 0, 10.f),
                                        Mod(T::hp, "t", A::scaleup, 1, 0.25f), Mod(T::hp, "other", A::plus, 0, 99.f)};
  // The early set hears each modifier as it is added, while the late one is built afterwards and
  // must catch up from the registry. The one tagged "other" is registered too, but both slots
  // refuse it.
  for (const auto& m : mods) AttributeNotifier::AddAttributeUnit(m);
  auto late = HpSet(50.f, "t", "late");

  EXPECT_EQ((*late)[T::hp]->attributeUnits(), (*early)[T::hp]->attributeUnits());
  EXPECT_EQ((*late)[T::hp]->attributeUnits().size(), 3u);
  // The plus has the lower priority and goes first: 60, then 90, then 112.5.
  EXPECT_FLOAT_EQ((*late)[T::hp]->value(), (50.f + 10.f) * 1.5f * 1.25f);
  EXPECT_EQ(AttributeNotifier::attributeSets(), (std::vector<AttributeSet*>{early.get(), late.get()}));
}

TEST_F(AttributeTest, ValueChangedCarriesTheValueCachedByTheLastRead) {
  auto set = HpSet(100.f);
  AttributeSlot* slot = (*set)[T::hp];
  std::vector<float> seen;
  // The handler receives the value cached before the change, not the new one; the new value comes
  // from reading the slot.
  slot->onValueChanged.Add([&](float last, AttributeSlot& s) {
    EXPECT_EQ(&s, slot);
    seen.push_back(last);
  });
  auto plus = Mod(T::hp, "t", A::plus, 0, 20.f);
  AttributeNotifier::AddAttributeUnit(plus);
  AttributeNotifier::AddAttributeUnit(Mod(T::hp, "t", A::None, 0, 5.f));  // stored, no value change
  // The second event still carries 100, though the fold would already give 120, because nothing
  // read the slot after the first.
  EXPECT_EQ(seen, (std::vector<float>{100.f, 100.f}));                    // no read in between
  EXPECT_FLOAT_EQ(slot->value(), 120.f);
  AttributeNotifier::RemoveAttributeUnit(plus);
  // The read just above refreshed the cache, so the removal reports 120.
  EXPECT_EQ(seen.back(), 120.f);
  EXPECT_FLOAT_EQ(slot->value(), 100.f);
  // Neither a refused modifier nor removing an absent one raises anything.
  set->Add(Mod(T::hp, "nope", A::plus, 0, 1.f));
  set->Remove(plus);
  // Three events in all: two additions and one removal.
  EXPECT_EQ(seen.size(), 3u);
  // The same unit twice counts twice.
  set->Add(plus);
  set->Add(plus);
  // 100 + 20 + 20, as units are not checked for duplicates.
  EXPECT_FLOAT_EQ(slot->value(), 140.f);
}

TEST_F(AttributeTest, ReleasedSetKeepsWhatItHasAndHearsNothingMore) {
  auto kept = HpSet(100.f, "t", "kept");
  auto released = HpSet(100.f, "t", "released");
  auto plus = Mod(T::hp, "t", A::plus, 0, 20.f);
  AttributeNotifier::AddAttributeUnit(plus);
  // From here the set is out of the registry but keeps its slots and the modifiers it already
  // holds.
  released->Release();
  EXPECT_FALSE(released->registered());
  AttributeNotifier::RemoveAttributeUnit(plus);
  AttributeNotifier::AddAttributeUnit(Mod(T::hp, "t", A::plus, 0, 1.f));
  EXPECT_FLOAT_EQ((*released)[T::hp]->value(), 120.f);
  // The kept set lost the 20 and gained the 1, while the released one stayed at 120.
  EXPECT_FLOAT_EQ((*kept)[T::hp]->value(), 101.f);
  EXPECT_EQ(AttributeNotifier::attributeSets(), std::vector<AttributeSet*>{kept.get()});
}

TEST_F(AttributeTest, SetDestroyedWithoutReleaseLeavesTheRegistry) {
  auto a = HpSet(1.f, "t", "a");
  {
    auto forgotten = HpSet(1.f, "t", "forgotten");
    // Shows that the inner set was registered, so its absence below comes from its destruction.
    EXPECT_EQ(AttributeNotifier::attributeSets().size(), 2u);
  }
  EXPECT_EQ(AttributeNotifier::attributeSets(), std::vector<AttributeSet*>{a.get()});
  // Modifiers still reach the live set (and, under the sanitizers, touch no freed set).
  AttributeNotifier::AddAttributeUnit(Mod(T::hp, "t", A::plus, 0, 2.f));
  EXPECT_FLOAT_EQ((*a)[T::hp]->value(), 3.f);
}

TEST_F(AttributeTest, HandlerChangesOfTheRegistryWaitForTheWalkToEnd) {
  auto first = HpSet(0.f, "t", "first");
  auto second = HpSet(0.f, "t", "second");
  auto third = HpSet(0.f, "t", "third");
  auto u = Mod(T::hp, "t", A::plus, 0, 1.f);
  auto nested = Mod(T::hp, "t", A::plus, 0, 10.f);
  std::unique_ptr<AttributeSet> built;
  bool once = false;
  (*first)[T::hp]->onValueChanged.Add([&](float, AttributeSlot&) {
    // Later changes to this slot raise the event again, so without the flag the handler would
    // repeat its work on every nested change.
    if (once) return;
    once = true;
    third->Release();                              // a later set released
    AttributeNotifier::AddAttributeUnit(nested);  // another modifier
    built = HpSet(0.f, "t", "built");              // a new set
    // Still 0, because a set built during a walk receives the registered modifiers only once that
    // walk has ended.
    EXPECT_FLOAT_EQ((*built)[T::hp]->value(), 0.f);
    second.reset();                                // a later set destroyed
  });
  AttributeNotifier::AddAttributeUnit(u);

  // The walk of u still reached the released third set; the changes asked
  // for came after it, in order: the release, the nested modifier (to the
  // sets registered then), the new set (which took both, once each).
  EXPECT_FLOAT_EQ((*first)[T::hp]->value(), 11.f);
  // It got u (1) before its release took effect and missed the nested 10, which was handed out
  // after the release.
  EXPECT_FLOAT_EQ((*third)[T::hp]->value(), 1.f);
  // 1 + 10: a set that took either modifier both from the registry and from the walk would show
  // more.
  EXPECT_FLOAT_EQ((*built)[T::hp]->value(), 11.f);
  EXPECT_EQ(AttributeNotifier::attributeSets(), (std::vector<AttributeSet*>{first.get(), built.get()}));
  EXPECT_EQ(AttributeNotifier::attributeUnits(), (std::vector<AttributeUnitRef>{u, nested}));
}

TEST_F(AttributeTest, HandlerRemovingTheModifierBeingAddedLeavesNoSetHoldingIt) {
  auto a = HpSet(0.f, "t", "a");
  auto b = HpSet(0.f, "t", "b");
  auto u = Mod(T::hp, "t", A::plus, 0, 5.f);
  (*a)[T::hp]->onValueChanged.Add([&](float, AttributeSlot&) { AttributeNotifier::RemoveAttributeUnit(u); });
  AttributeNotifier::AddAttributeUnit(u);
  // The removal is asked for while u is still being handed out, and it must win: u ends up neither
  // in the registry nor in either set. Removing u from the first set raises the event again, and
  // that repeated request must do no harm.
  EXPECT_TRUE(AttributeNotifier::attributeUnits().empty());
  EXPECT_FLOAT_EQ((*a)[T::hp]->value(), 0.f);
  EXPECT_FLOAT_EQ((*b)[T::hp]->value(), 0.f);
}

TEST_F(AttributeTest, ConstructorsBuildOneSlotPerBaseUnitInOrder) {
  // The shipped rows: keys and values in both forms.
  AttributeSet pairs("pairs", std::vector<std::pair<std::string, float>>{{"player_hp", 100.f}, {"player_speed", 5.f}});
  AttributeSet arrays("arrays", std::vector<std::string>{"player_hp", "player_speed"}, std::vector<float>{100.f, 5.f});
  for (const AttributeSet* s : {&pairs, &arrays}) {
    // A fatal check, since the lines below index both slots.
    ASSERT_EQ(s->attributeSlots().size(), 2u);
    EXPECT_EQ(s->attributeSlots()[0]->attributeType(), T::hp);
    EXPECT_EQ(s->attributeSlots()[1]->attributeType(), T::speed);
    EXPECT_FLOAT_EQ((*s)[T::speed]->value(), 5.f);
    EXPECT_EQ((*s)[T::atk], nullptr);
  }

  // Rows and a values text: extra pieces ignored, missing or malformed ones
  // read 0 with a log line, a second base unit of one kind is dropped.
  const auto* hp = Row(T::hp, "t");
  const auto* speed = Row(T::speed, "t");
  const auto* hp2 = Row(T::hp, "t");
  // Cleared so that the warnings counted at the end come only from the sets built below.
  logs->lines.clear();
  // The null row gives no usable slot, and the third number has nothing to go to.
  AttributeSet text("text", {hp, speed, nullptr}, "1.5,2,3");
  EXPECT_FLOAT_EQ(text[T::hp]->value(), 1.5f);
  EXPECT_FLOAT_EQ(text[T::speed]->value(), 2.f);
  // "x" cannot be read as a number, so speed gets 0. The third row has no number at all and
  // repeats the hp kind, so only two slots remain.
  AttributeSet shortText("short", {hp, speed, hp2}, "4,x");
  EXPECT_FLOAT_EQ(shortText[T::hp]->value(), 4.f);
  EXPECT_FLOAT_EQ(shortText[T::speed]->value(), 0.f);
  EXPECT_EQ(shortText.attributeSlots().size(), 2u);
  // The key names no row, so the set ends up without slots instead of failing.
  AttributeSet missing("missing", std::vector<std::pair<std::string, float>>{{"no_such_row", 1.f}});
  EXPECT_TRUE(missing.attributeSlots().empty());
  EXPECT_GE(logs->Count(engine::LogLevel::Warning), 4u);
}

TEST_F(AttributeTest, ToStringGivesOneLinePerSlotInSlotOrder) {
  AttributeSet empty("empty", std::vector<AttributeUnit>{});
  EXPECT_EQ(empty.ToString(), "");
  AttributeSet set("s", std::vector<AttributeUnit>{AttributeUnit(Row(T::hp, "t", A::None, 0, 2), 10.f),
                                                   AttributeUnit(Row(T::speed, "t", A::None, 0, 1), 5.f)});
  set.Add(Mod(T::hp, "t", A::minus, 0, 5.f));
  // Each line gives the star level and type, the folded value, then the base and the difference
  // from it. For hp, 10 - 5 is 5 and the difference prints as -5 after the fixed plus sign. The
  // three escaped bytes are the UTF-8 form of a star character.
  EXPECT_EQ(set.ToString(),
            "[2\xE2\x98\x85 hp] 5 (10+<b><color=#00AF00FF>-5</color></b>)\n"
            "[1\xE2\x98\x85 speed] 5 (5+<b><color=#00AF00FF>0</color></b>)\n");
}

// --- a property test against a plain reference fold -----------------------------

struct RefSet {
  std::unique_ptr<AttributeSet> set;
  // Follows the registration of the real set; once false, global changes are no longer passed to
  // this model.
  bool registered = true;
  std::vector<T> kinds;
  std::vector<std::vector<std::string>> tags;
  std::vector<float> bases;
  std::vector<std::vector<AttributeUnitRef>> arrivals;  // per kind, in arrival order

  // Gives the position shared by kinds, tags, bases and arrivals, or -1 if the set has no slot of
  // that kind.
  int KindIndex(T kind) const {
    for (size_t i = 0; i < kinds.size(); ++i)
      if (kinds[i] == kind) return static_cast<int>(i);
    return -1;
  }
  // Takes u if a tag matches exactly, without looking for duplicates, so a unit offered twice
  // counts twice.
  void Offer(const AttributeUnitRef& u) {
    int k = KindIndex(u->template_->type);
    if (k < 0) return;
    const auto& t = tags[static_cast<size_t>(k)];
    if (std::find(t.begin(), t.end(), u->template_->tag) != t.end()) arrivals[static_cast<size_t>(k)].push_back(u);
  }
  // Removes only the first occurrence, so a unit added twice still counts once afterwards. A unit
  // not held is ignored.
  void Withdraw(const AttributeUnitRef& u) {
    int k = KindIndex(u->template_->type);
    if (k < 0) return;
    auto& list = arrivals[static_cast<size_t>(k)];
    auto at = std::find(list.begin(), list.end(), u);
    if (at != list.end()) list.erase(at);
  }
  float Expected(size_t k) const {
    std::vector<AttributeUnitRef> order = arrivals[k];
    // Sorts a copy, so arrivals keeps its order. The sort must be stable, or units of equal
    // priority could change places and alter the result.
    std::stable_sort(order.begin(), order.end(), [](const AttributeUnitRef& x, const AttributeUnitRef& y) {
      return x->template_->priority < y->template_->priority;
    });
    const float b = bases[k];
    float v = b;
    for (const auto& u : order) {
      const float x = u->value;
      // The expressions matter in this exact form: a rearranged one, such as v * (1 - x), can
      // round differently and fail the bitwise comparison.
      switch (u->template_->algorithm) {
        case A::base_scaledown: v = v - b * x; break;
        case A::base_scaleup: v = v + b * x; break;
        case A::minus: v = v - x; break;
        case A::plus: v = v + x; break;
        case A::scaledown: v = v - v * x; break;
        case A::scaleup: v = v + v * x; break;
        default: break;
      }
    }
    return v;
  }
};

TEST_F(AttributeTest, RandomOperationsMatchAReferenceFold) {
  // The seed is fixed, so a failing step comes up again on the next run.
  std::mt19937 rng(20260101);
  // Gives 0 to n - 1 and needs n above 0, so callers rule out empty lists first.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };

  const std::vector<T> kindPool = {T::hp, T::speed, T::atk};
  const std::vector<std::string> tagPool = {"a", "b", "c"};
  const std::vector<std::string> baseTags = {"a", "a,b", "b,c", "c", "a,b,c"};
  const std::vector<A> algorithms = {A::None,  A::base_scaledown, A::base_scaleup, A::minus,
                                     A::plus,  A::scaledown,      A::scaleup};

  std::vector<AttributeUnitRef> made;       // every modifier made so far
  std::vector<AttributeUnitRef> registry;   // the reference registry
  std::vector<std::unique_ptr<RefSet>> sets;
  int checks = 0;

  for (int step = 0; step < 4000; ++step) {
    // Out of 100 draws about 30 add, 20 remove, 12 build, 6 release, 6 destroy and 26 read. A
    // branch whose list is empty falls through: a 40 drawn before any modifier exists builds a set
    // instead, and a 65 drawn without sets does nothing.
    const int op = pick(100);
    if (op < 30) {  // add a global modifier: new, or one already present again
      AttributeUnitRef u;
      // One time in five an earlier modifier is added again, whether it is still registered or was
      // removed meanwhile.
      if (!made.empty() && pick(5) == 0) u = made[static_cast<size_t>(pick(static_cast<int>(made.size())))];
      else {
        A alg = algorithms[static_cast<size_t>(pick(static_cast<int>(algorithms.size())))];
        // Scaling factors stay within 0.9 of zero, so repeated scaling keeps values moderate; flat
        // amounts range up to 50 either way.
        bool scale = alg == A::base_scaledown || alg == A::base_scaleup || alg == A::scaledown || alg == A::scaleup;
        u = Mod(kindPool[static_cast<size_t>(pick(3))], tagPool[static_cast<size_t>(pick(3))], alg, pick(4),
                scale ? real(-0.9f, 0.9f) : real(-50.f, 50.f));
        made.push_back(u);
      }
      AttributeNotifier::AddAttributeUnit(u);
      registry.push_back(u);
      for (auto& s : sets)
        if (s->registered) s->Offer(u);
    } else if (op < 50 && !made.empty()) {  // remove one (present or not)
      AttributeUnitRef u = made[static_cast<size_t>(pick(static_cast<int>(made.size())))];
      AttributeNotifier::RemoveAttributeUnit(u);
      auto at = std::find(registry.begin(), registry.end(), u);
      // Takes out one occurrence, as the real registry must; the two lists are compared at the
      // end.
      if (at != registry.end()) registry.erase(at);
      for (auto& s : sets)
        if (s->registered) s->Withdraw(u);
    } else if (op < 62) {  // build a set
      auto ref = std::make_unique<RefSet>();
      std::vector<AttributeUnit> bases;
      for (T kind : kindPool) {
        // Leaves out each kind one time in three, so some sets lack slots and a few have none.
        if (pick(3) == 0) continue;
        const std::string& t = baseTags[static_cast<size_t>(pick(static_cast<int>(baseTags.size())))];
        float base = real(-100.f, 100.f);
        bases.emplace_back(Row(kind, t), base);
        ref->kinds.push_back(kind);
        ref->bases.push_back(base);
        std::vector<std::string> pieces;
        size_t start = 0;
        // Splits the tags independently of the code under test and also keeps the piece after the
        // last comma.
        while (true) {
          size_t comma = t.find(',', start);
          pieces.push_back(t.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        ref->tags.push_back(pieces);
        ref->arrivals.emplace_back();
      }
      ref->set = std::make_unique<AttributeSet>("p" + std::to_string(step), bases);
      // Replays the registered modifiers in order, as the real constructor does by itself.
      for (const auto& u : registry) ref->Offer(u);
      sets.push_back(std::move(ref));
    } else if (op < 68 && !sets.empty()) {  // release
      auto& s = sets[static_cast<size_t>(pick(static_cast<int>(sets.size())))];
      // The set may have been released before, so this also covers a repeated release.
      s->set->Release();
      s->registered = false;
    } else if (op < 74 && !sets.empty()) {  // destroy, released or not
      // Destroying a set that is still registered must also take it out of the registry, which the
      // count at the end confirms.
      sets.erase(sets.begin() + pick(static_cast<int>(sets.size())));
    } else if (!sets.empty()) {  // read
      auto& s = sets[static_cast<size_t>(pick(static_cast<int>(sets.size())))];
      for (size_t k = 0; k < s->kinds.size(); ++k) {
        const float got = (*s->set)[s->kinds[k]]->value();
        const float want = s->Expected(k);
        // Compares bits, so even a difference in the last place fails. It also tells 0 from -0,
        // which an ordinary float comparison would not.
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
            << "step " << step << ": " << got << " vs " << want;
        ++checks;
      }
    }
  }
  // Every live set, at the end, and the registry itself.
  for (auto& s : sets)
    for (size_t k = 0; k < s->kinds.size(); ++k)
      ASSERT_EQ(std::bit_cast<uint32_t>((*s->set)[s->kinds[k]]->value()), std::bit_cast<uint32_t>(s->Expected(k)));
  // Order and duplicates must agree too, not just the membership.
  EXPECT_EQ(AttributeNotifier::attributeUnits(), registry);
  size_t live = static_cast<size_t>(std::count_if(sets.begin(), sets.end(), [](auto& s) { return s->registered; }));
  EXPECT_EQ(AttributeNotifier::attributeSets().size(), live);
  // Guards against a run in which hardly any values were read and compared.
  EXPECT_GT(checks, 500);
}

}  // namespace
