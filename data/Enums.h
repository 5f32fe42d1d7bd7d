/*
 * Gives enumerations compile-time lists of their names and converts between value, name and number
 * by scanning those lists. Each EnumNames specialisation holds one list, and EnumName,
 * EnumFromName and EnumFromNumber work for any type that has one. An enumerator is written twice,
 * once in the enum and once in its list; when the second is left out, the lookups treat the value
 * as unknown. Nothing here keeps state, so the functions can be called in any order, also in
 * constant expressions.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// The game's shared enumerations, with the numeric values the data tables and
// the saved game rely on. Each has a name table so that tables can name a value
// either way and analytics can send the name.

// Strength of one haptic pulse.
enum class TapticImpactType { Light = 0, Medium = 1, Heavy = 2, None = 3 };

// The real values run from 0 to 23 without a gap, so Quantity (24) is their count and can size an
// array indexed by attribute. None is -1 and lies outside such an array. A new attribute goes
// before Quantity, which then has to grow by one.
enum class AttributeType : int {
  None = -1,
  atk = 0,
  atk_charge = 1,
  atk_clip_size = 2,
  atk_count_per_fire = 3,
  atk_force = 4,
  atk_hit_times = 5,
  atk_interval = 6,
  atk_range_muzzle = 7,
  atk_range_size = 8,
  atk_reloading = 9,
  atk_strike_multiple = 10,
  atk_strike_odds = 11,
  atk_trigger_duration = 12,
  atk_trigger_times = 13,
  body_size = 14,
  collect_radius = 15,
  damage_reduction = 16,
  factor_get_coin = 17,
  factor_get_exp = 18,
  factor_get_hp = 19,
  hp = 20,
  reborn_times = 21,
  speed = 22,
  view_radius = 23,
  Quantity = 24,
};

enum class AlgorithmType : int {
  None = -1,
  base_scaledown = 0,
  base_scaleup = 1,
  minus = 2,
  plus = 3,
  scaledown = 4,
  scaleup = 5,
  Quantity = 6,
};

// The number is the one in the name less 25: G25 is 0 and G41 is 16. A number taken from the name,
// such as 25, therefore finds nothing through EnumFromNumber.
enum class cardGroup : int {
  None = -1,
  G25 = 0,
  G26 = 1,
  G27 = 2,
  G28 = 3,
  G29 = 4,
  G30 = 5,
  G31 = 6,
  G32 = 7,
  G33 = 8,
  G34 = 9,
  G35 = 10,
  G36 = 11,
  G37 = 12,
  G38 = 13,
  G39 = 14,
  G40 = 15,
  G41 = 16,
  Quantity = 17,
};

enum class cardSlotType : int { None = -1, attribute = 0, skill = 1, Quantity = 2 };

enum class levelCondition : int { None = -1, gameTimes = 0, pass = 1, Quantity = 2 };

enum class SkillType : int { None = -1, against = 0, auto_ = 1, charge = 2, main = 3, reborn = 4, Quantity = 5 };

// None (-1) and none (2) are different values whose names differ only in letter case. Any lookup
// that ignored case would mix them up.
enum class HomeCapacity : int { None = -1, battle = 0, hero = 1, none = 2, talent = 3, trials = 4, Quantity = 5 };

// Name tables. `auto` is a C++ keyword, so SkillType spells it `auto_` in code;
// its name in tables and texts is "auto".
template <class E>
struct EnumNames;

// The text is made from the enumerator as spelled, so renaming an enumerator also changes the name
// that tables must use.
#define SK_ENUM_ENTRY(E, v) std::pair<std::string_view, E> { #v, E::v }

template <>
struct EnumNames<AttributeType> {
  using E = AttributeType;
  // The array's length and element type are deduced from the entries, so adding one needs no count
  // to be changed. Every entry has to be the same pair type or the deduction fails.
  static constexpr std::array kValues = {
      SK_ENUM_ENTRY(E, None),           SK_ENUM_ENTRY(E, atk),
      SK_ENUM_ENTRY(E, atk_charge),     SK_ENUM_ENTRY(E, atk_clip_size),
      SK_ENUM_ENTRY(E, atk_count_per_fire), SK_ENUM_ENTRY(E, atk_force),
      SK_ENUM_ENTRY(E, atk_hit_times),  SK_ENUM_ENTRY(E, atk_interval),
      SK_ENUM_ENTRY(E, atk_range_muzzle), SK_ENUM_ENTRY(E, atk_range_size),
      SK_ENUM_ENTRY(E, atk_reloading),  SK_ENUM_ENTRY(E, atk_strike_multiple),
      SK_ENUM_ENTRY(E, atk_strike_odds), SK_ENUM_ENTRY(E, atk_trigger_duration),
      SK_ENUM_ENTRY(E, atk_trigger_times), SK_ENUM_ENTRY(E, body_size),
      SK_ENUM_ENTRY(E, collect_radius), SK_ENUM_ENTRY(E, damage_reduction),
      SK_ENUM_ENTRY(E, factor_get_coin), SK_ENUM_ENTRY(E, factor_get_exp),
      SK_ENUM_ENTRY(E, factor_get_hp),  SK_ENUM_ENTRY(E, hp),
      SK_ENUM_ENTRY(E, reborn_times),   SK_ENUM_ENTRY(E, speed),
      SK_ENUM_ENTRY(E, view_radius),    SK_ENUM_ENTRY(E, Quantity),
  };
};

template <>
struct EnumNames<AlgorithmType> {
  using E = AlgorithmType;
  static constexpr std::array kValues = {
      SK_ENUM_ENTRY(E, None),  SK_ENUM_ENTRY(E, base_scaledown), SK_ENUM_ENTRY(E, base_scaleup),
      SK_ENUM_ENTRY(E, minus), SK_ENUM_ENTRY(E, plus),           SK_ENUM_ENTRY(E, scaledown),
      SK_ENUM_ENTRY(E, scaleup), SK_ENUM_ENTRY(E, Quantity),
  };
};

template <>
struct EnumNames<cardGroup> {
  using E = cardGroup;
  static constexpr std::array kValues = {
      SK_ENUM_ENTRY(E, None), SK_ENUM_ENTRY(E, G25), SK_ENUM_ENTRY(E, G26), SK_ENUM_ENTRY(E, G27),
      SK_ENUM_ENTRY(E, G28),  SK_ENUM_ENTRY(E, G29), SK_ENUM_ENTRY(E, G30), SK_ENUM_ENTRY(E, G31),
      SK_ENUM_ENTRY(E, G32),  SK_ENUM_ENTRY(E, G33), SK_ENUM_ENTRY(E, G34), SK_ENUM_ENTRY(E, G35),
      SK_ENUM_ENTRY(E, G36),  SK_ENUM_ENTRY(E, G37), SK_ENUM_ENTRY(E, G38), SK_ENUM_ENTRY(E, G39),
      SK_ENUM_ENTRY(E, G40),  SK_ENUM_ENTRY(E, G41), SK_ENUM_ENTRY(E, Quantity),
  };
};

template <>
struct EnumNames<cardSlotType> {
  using E = cardSlotType;
  static constexpr std::array kValues = {SK_ENUM_ENTRY(E, None), SK_ENUM_ENTRY(E, attribute),
                                         SK_ENUM_ENTRY(E, skill), SK_ENUM_ENTRY(E, Quantity)};
};

template <>
struct EnumNames<levelCondition> {
  using E = levelCondition;
  static constexpr std::array kValues = {SK_ENUM_ENTRY(E, None), SK_ENUM_ENTRY(E, gameTimes),
                                         SK_ENUM_ENTRY(E, pass), SK_ENUM_ENTRY(E, Quantity)};
};

template <>
struct EnumNames<SkillType> {
  using E = SkillType;
  // The pair for auto_ is written by hand because the macro would produce the name "auto_". It
  // stands before against although its number is higher; the lookups compare values and names, not
  // positions, so the order is free.
  static constexpr std::array kValues = {
      SK_ENUM_ENTRY(E, None),   std::pair<std::string_view, E>{"auto", E::auto_},
      SK_ENUM_ENTRY(E, against), SK_ENUM_ENTRY(E, charge),
      SK_ENUM_ENTRY(E, main),   SK_ENUM_ENTRY(E, reborn),
      SK_ENUM_ENTRY(E, Quantity),
  };
};

template <>
struct EnumNames<HomeCapacity> {
  using E = HomeCapacity;
  static constexpr std::array kValues = {
      SK_ENUM_ENTRY(E, None),   SK_ENUM_ENTRY(E, battle), SK_ENUM_ENTRY(E, hero),     SK_ENUM_ENTRY(E, none),
      SK_ENUM_ENTRY(E, talent), SK_ENUM_ENTRY(E, trials), SK_ENUM_ENTRY(E, Quantity),
  };
};

#undef SK_ENUM_ENTRY

// The name of a value ("" for a number that names no value).
template <class E>
constexpr std::string_view EnumName(E value) {
  for (const auto& [name, v] : EnumNames<E>::kValues)
    if (v == value) return name;
  // Callers can test for the empty view to use the number instead, as HomeTipsKey does.
  return {};
}

// The value of an exact name (letter case counts).
template <class E>
constexpr std::optional<E> EnumFromName(std::string_view name) {
  // None and Quantity are listed too, so their names give a value and not nullopt. Code that uses
  // the result as an index has to check its range first.
  for (const auto& [n, v] : EnumNames<E>::kValues)
    if (n == name) return v;
  return std::nullopt;
}

// The value with this number, when the enumeration has one.
template <class E>
constexpr std::optional<E> EnumFromNumber(long long number) {
  // The comparison is made in long long so that a large number is not cut down first: 4294967296
  // narrowed to int would become 0 and match a real value.
  for (const auto& [n, v] : EnumNames<E>::kValues)
    if (static_cast<long long>(v) == number) return v;
  return std::nullopt;
}

template <class E>
constexpr int EnumValue(E value) {
  return static_cast<int>(value);
}

// Holds for a type whose EnumNames specialisation has kValues. Without a specialisation the
// template is only declared, so the test is false and not a compile error.
template <class E>
concept DataEnum = requires { EnumNames<E>::kValues; };
