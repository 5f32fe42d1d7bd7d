#pragma once
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Enums.h"
#include "engine/core/Event.h"

// The attribute rows (data/Tables.h); only pointers to them here.
struct AttributeUnitTemplate;

// The attribute model: every stat a bonus can change lives in a slot of an
// attribute set; a slot's value is its base folded with its modifiers in
// priority order. The registry (AttributeNotifier) holds the global modifiers
// and every live set, so that a modifier added there reaches every set whose
// slot of that kind accepts its tag, and a set built later receives every
// modifier then present. Main thread only.

class AttributeSet;
class AttributeSlot;

// One value or modifier: a number with its attribute row. Units are shared by
// reference and known by identity: one unit object may sit in the registry and
// in many slots at once. Its value must not change while it is in the registry
// or in a slot (remove it, change it, add it again).
class AttributeUnit {
 public:
  AttributeUnit(const AttributeUnitTemplate* unitTemplate, float unitValue)
      : template_(unitTemplate), value(unitValue) {}

  // The attribute row (kind, tag, algorithm, priority); null when a table
  // named a row that does not exist, and then no slot accepts the unit.
  // (`template` is a C++ keyword.)
  const AttributeUnitTemplate* template_ = nullptr;
  // For a base unit the stat's base value; for a modifier its amount (a
  // fraction for the four scale algorithms: 0.1 is 10 %).
  float value = 0.f;

  // The row's bonus text filled with this value.
  std::string incrementDescription() const;
};

using AttributeUnitRef = std::shared_ptr<AttributeUnit>;

inline AttributeUnitRef MakeAttributeUnit(const AttributeUnitTemplate* unitTemplate, float value) {
  return std::make_shared<AttributeUnit>(unitTemplate, value);
}

// How attribute values are written for the interface. The interface layer
// installs the game's short-number form and the row texts; until it does, a
// number is written with at most two decimals and a description is that number.
struct AttributeTextFormat {
  static inline std::function<std::string(float)> shortNumber;
  static inline std::function<std::string(const AttributeUnitTemplate*, float)> description;
  static inline std::function<std::string(const AttributeUnitTemplate*, float)> incrementDescription;

  static std::string ShortNumber(float value);
  static std::string Description(const AttributeUnitTemplate* row, float value);
  static std::string IncrementDescription(const AttributeUnitTemplate* row, float value);
};

// The change of one algorithm to the running value v of a slot with base b.
float ApplyAlgorithm(AlgorithmType algorithm, float v, float base, float amount);

// One stat of one set: its base value and its modifiers ordered by ascending
// priority (equal priorities in arrival order), with the folded value cached
// until a modifier changes.
class AttributeSlot {
 public:
  explicit AttributeSlot(const AttributeUnit& base);
  AttributeSlot(const AttributeSlot&) = delete;
  AttributeSlot& operator=(const AttributeSlot&) = delete;

  // The folded value; folded again only on the first read after a change.
  float value() const { return mIsDirty ? Fold() : mValue; }
  // `value` truncated toward zero (saturating at the int range).
  int valueInt() const;
  float baseValue() const { return mBaseValue; }
  const AttributeUnitTemplate* template_() const { return mTemplate; }
  AttributeType attributeType() const { return mAttributeType; }
  const std::vector<std::string>& attributeTags() const { return mAttributeTags; }
  const std::vector<AttributeUnitRef>& attributeUnits() const { return mAttributeUnits; }

  // Takes a modifier of this slot's kind whose tag is one of the slot's tags
  // (exact match); anything else is ignored. True when it was taken.
  bool Add(const AttributeUnitRef& unit);
  // Drops the first occurrence of this very unit. True when it was there.
  bool Remove(const AttributeUnitRef& unit);

  // The row's description filled with the current value.
  std::string description() const;
  // The description with the base value and the bonus in brackets.
  std::string details() const;

  // Raised after every accepted change with the value cached by the last read
  // (the base value when never read) and this slot.
  engine::Event<float, AttributeSlot&> onValueChanged;

 private:
  float Fold() const;
  void Changed();

  const AttributeUnitTemplate* mTemplate = nullptr;
  AttributeType mAttributeType = AttributeType::None;
  std::vector<std::string> mAttributeTags;
  float mBaseValue = 0.f;
  std::vector<AttributeUnitRef> mAttributeUnits;
  mutable float mValue = 0.f;
  mutable bool mIsDirty = false;
};

// A stat holder's stats: one slot per base unit, in the order given,
// registered with the registry from construction until Release (or until the
// set is destroyed, which releases it).
class AttributeSet {
 public:
  // (template key, value) pairs; a key without a row is logged and skipped.
  AttributeSet(std::string name, const std::vector<std::pair<std::string, float>>& keyValues);
  // Rows and a values text of numbers separated by ","; the i-th row takes the
  // i-th piece; extra pieces are ignored; a missing or malformed piece is
  // logged and reads 0.
  AttributeSet(std::string name, const std::vector<const AttributeUnitTemplate*>& templates,
               std::string_view values);
  AttributeSet(std::string name, const AttributeUnit& unit);
  AttributeSet(std::string name, const std::vector<AttributeUnit>& units);
  // The i-th key with the i-th value; unpaired entries are logged and skipped.
  AttributeSet(std::string name, const std::vector<std::string>& keys, const std::vector<float>& values);
  ~AttributeSet();
  AttributeSet(const AttributeSet&) = delete;
  AttributeSet& operator=(const AttributeSet&) = delete;

  // The slot of that kind, or null when the set has none.
  AttributeSlot* operator[](AttributeType type) const { return Item(type); }
  AttributeSlot* Item(AttributeType type) const {
    const int i = static_cast<int>(type) + 1;
    return i >= 0 && i < kIndexSize ? mIndex[static_cast<size_t>(i)] : nullptr;
  }

  // Hands a modifier to the slot of its kind (nothing when there is none).
  void Add(const AttributeUnitRef& unit);
  void Remove(const AttributeUnitRef& unit);
  // Leaves the registry; the set keeps its slots, modifiers and values.
  void Release();
  bool registered() const { return mRegistered; }

  // One line per slot: "[" star level "★ " kind "] " details, each ending in "\n".
  std::string ToString() const;

  const std::string& name() const { return mName; }
  // The slots in construction order.
  const std::vector<std::unique_ptr<AttributeSlot>>& attributeSlots() const { return mSlots; }

 private:
  friend class AttributeNotifier;
  static constexpr int kIndexSize = static_cast<int>(AttributeType::Quantity) + 1;  // None .. view_radius

  void AddSlot(const AttributeUnit& base);
  void Register();

  std::string mName;
  std::vector<std::unique_ptr<AttributeSlot>> mSlots;
  std::array<AttributeSlot*, kIndexSize> mIndex{};
  bool mRegistered = false;
};

// The folded value of the stat of that kind in `set`, or `fallback` when
// there is no set or it holds no such stat.
inline float StatOr(const AttributeSet* set, AttributeType type, float fallback) {
  const AttributeSlot* slot = set ? set->Item(type) : nullptr;
  return slot ? slot->value() : fallback;
}
inline int StatIntOr(const AttributeSet* set, AttributeType type, int fallback) {
  const AttributeSlot* slot = set ? set->Item(type) : nullptr;
  return slot ? slot->valueInt() : fallback;
}

// Content check of a stat holder's attribute keys: the message naming the
// first key (in the order given) that has no row or whose row is of another
// kind; nothing when every key is sound.
std::optional<std::string> CheckAttributeKeys(std::initializer_list<std::pair<std::string_view, AttributeType>> keys);

// The registry of global modifiers and live sets. One per process, never
// emptied by the game.
//
// A walk over the registry (a modifier added or removed, a set registered)
// hands the change to the sets and modifiers present when it began. Handlers
// of onValueChanged run inside walks: a change of the registry they ask for
// (adding or removing a modifier, building or releasing a set) changes
// nothing in the walk under way and takes effect, in the order asked, as soon
// as that walk has ended; a set built meanwhile receives the global modifiers
// then. A set destroyed during a walk is skipped by it.
class AttributeNotifier {
 public:
  // Makes the unit a global modifier and hands it to every registered set.
  static void AddAttributeUnit(const AttributeUnitRef& unit);
  // Withdraws its first occurrence (if any) and hands the removal to every
  // registered set. A released set keeps the unit.
  static void RemoveAttributeUnit(const AttributeUnitRef& unit);
  // Called by every AttributeSet constructor: appends the set and hands it
  // every global modifier in registry order.
  static void RegistAttributeSet(AttributeSet* set);
  // Drops the set's first occurrence; it keeps what it holds.
  static void UnregistAttributeSet(AttributeSet* set);

  static const std::vector<AttributeUnitRef>& attributeUnits();
  // In registration order; during a walk a set destroyed meanwhile shows as null.
  static const std::vector<AttributeSet*>& attributeSets();

  // Forgets every modifier and set (a new process, for tests).
  static void ResetForTests();

 private:
  friend class AttributeSet;
  static void Forget(AttributeSet* set);
};
