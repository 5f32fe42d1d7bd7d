/*
 * Computes stats from a base value and an ordered list of modifiers, and spreads global modifiers
 * over the live sets. A modifier goes from AttributeNotifier to each registered set, from there to
 * the slot of its kind, and the slot marks itself dirty, raises its event and folds again at the
 * next read. Events can call back into the registry, so registry changes asked for during a walk
 * are queued and drained afterwards. Set constructors build their slots first and register last.
 */
#include "data/Attribute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/TableText.h"
#include "data/Tables.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

using engine::Log;

// --- texts ---------------------------------------------------------------------------

std::string AttributeTextFormat::ShortNumber(float value) {
  // An installed formatter takes over completely, NaN and infinities included.
  if (shortNumber) return shortNumber(value);
  if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  // The largest float has 39 digits before the point, so with sign and two decimals it fits in 64
  // bytes.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // Zeros are stripped only as far as the point, so 100.00 becomes "100" and 1.50 becomes "1.5".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A small negative such as -0.001 prints as "-0.00" and is stripped to "-0"; show it without the
  // sign.
  if (s == "-0") s = "0";
  return s;
}

std::string AttributeTextFormat::Description(const AttributeUnitTemplate* row, float value) {
  if (description) return description(row, value);
  return ShortNumber(value);
}

std::string AttributeTextFormat::IncrementDescription(const AttributeUnitTemplate* row, float value) {
  if (incrementDescription) return incrementDescription(row, value);
  return ShortNumber(value);
}

std::string AttributeUnit::incrementDescription() const {
  return AttributeTextFormat::IncrementDescription(template_, value);
}

// --- the fold --------------------------------------------------------------------------

float ApplyAlgorithm(AlgorithmType algorithm, float v, float b, float u) {
  // The base_ forms scale the fixed base b, the plain scale forms the running value v. With b =
  // 100, v = 150 and u = 0.1, base_scaleup gives 160 and scaleup gives 165. An algorithm not
  // listed leaves v unchanged.
  switch (algorithm) {
    case AlgorithmType::base_scaledown: return v - b * u;
    case AlgorithmType::base_scaleup: return v + b * u;
    case AlgorithmType::minus: return v - u;
    case AlgorithmType::plus: return v + u;
    case AlgorithmType::scaledown: return v - v * u;
    case AlgorithmType::scaleup: return v + v * u;
    default: return v;
  }
}

// --- slot ----------------------------------------------------------------------------------

namespace {
// Every piece of a comma-separated text, empty pieces included.
std::vector<std::string_view> Pieces(std::string_view text) {
  // The pieces are views into the caller's text, which must outlive them. "a,,b" gives three
  // pieces, and an empty text gives one empty piece, never zero pieces.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}
}  // namespace

AttributeSlot::AttributeSlot(const AttributeUnit& base)
    : mTemplate(base.template_),
      mAttributeType(base.template_ ? base.template_->type : AttributeType::None),
      mBaseValue(base.value),
      mValue(base.value) {
  // The row's tag is a list here: "a,b" lets the slot take modifiers tagged "a" or "b". Spaces
  // around a comma stay part of the tag. An empty tag yields one empty entry, so such a slot takes
  // modifiers whose tag is empty.
  if (mTemplate)
    for (std::string_view piece : Pieces(mTemplate->tag)) mAttributeTags.emplace_back(piece);
}

int AttributeSlot::valueInt() const {
  return engine::Mathf::TruncateToInt(value());
}

float AttributeSlot::Fold() const {
  float v = mBaseValue;
  // Order matters because the plain scale forms work on the running value. Base 100 with plus 20
  // and then scaleup 0.1 gives 120, then 132; the other way round it gives 110, then 130. Add only
  // lets in units with a row, so template_ needs no check here.
  for (const AttributeUnitRef& u : mAttributeUnits) v = ApplyAlgorithm(u->template_->algorithm, v, mBaseValue, u->value);
  mValue = v;
  mIsDirty = false;
  return mValue;
}

void AttributeSlot::Changed() {
  // The flag is set before the event so that a handler calling value() gets the new fold; the
  // number passed along is still the old cached one. If the cache holds 100 and a plus 20 arrives,
  // handlers receive 100 but read 120 from the slot.
  mIsDirty = true;
  onValueChanged.Raise(mValue, *this);
}

bool AttributeSlot::Add(const AttributeUnitRef& unit) {
  if (!unit || !unit->template_ || unit->template_->type != mAttributeType) return false;
  const std::string& tag = unit->template_->tag;
  // The modifier's own tag is compared whole, not split, so a modifier tagged "a,b" matches no
  // slot.
  if (std::find(mAttributeTags.begin(), mAttributeTags.end(), tag) == mAttributeTags.end()) return false;
  const int priority = unit->template_->priority;
  // Insert before the first unit of strictly higher priority, which keeps equal priorities in
  // arrival order: a new 2 among 1, 2, 2, 5 goes just before the 5. Duplicates are not filtered,
  // so a unit added twice counts twice and needs two removals.
  auto at = std::find_if(mAttributeUnits.begin(), mAttributeUnits.end(),
                         [priority](const AttributeUnitRef& u) { return u->template_->priority > priority; });
  mAttributeUnits.insert(at, unit);
  Changed();
  return true;
}

bool AttributeSlot::Remove(const AttributeUnitRef& unit) {
  // Compares shared pointers, so another unit with the same row and value does not match.
  auto at = std::find(mAttributeUnits.begin(), mAttributeUnits.end(), unit);
  if (at == mAttributeUnits.end()) return false;
  mAttributeUnits.erase(at);
  Changed();
  return true;
}

std::string AttributeSlot::description() const { return AttributeTextFormat::Description(mTemplate, value()); }

std::string AttributeSlot::details() const {
  const float v = value();
  // The bonus is the folded value less the base: base 100 and value 132 show as 100+32, the second
  // number bold and green.
  return description() + " (" + AttributeTextFormat::ShortNumber(mBaseValue) + "+<b><color=#00AF00FF>" +
         AttributeTextFormat::ShortNumber(v - mBaseValue) + "</color></b>)";
}

// --- set -------------------------------------------------------------------------------------

namespace {
float PieceValue(std::string_view set, const AttributeUnitTemplate* row, const std::vector<std::string_view>& pieces,
                 size_t i) {
  // A missing or malformed piece still yields a base of 0 rather than dropping the slot, so the
  // set keeps that stat and modifiers can reach it.
  if (i >= pieces.size()) {
    Log::Warning("attribute set '", set, "': no value for '", row ? row->key : std::string("?"), "'; read as 0");
    return 0.f;
  }
  if (auto v = tabletext::ParseFloat(pieces[i])) return *v;
  Log::Warning("attribute set '", set, "': value '", pieces[i], "' of '", row ? row->key : std::string("?"),
               "' is not a number; read as 0");
  return 0.f;
}
}  // namespace

AttributeSet::AttributeSet(std::string name, const std::vector<std::pair<std::string, float>>& keyValues)
    : mName(std::move(name)) {
  for (const auto& [key, value] : keyValues) {
    const AttributeUnitTemplate* row = AttributeUnitTemplate::Tem(key);
    if (!row) {
      Log::Warning("attribute set '", mName, "': no attribute row '", key, "'; skipped");
      continue;
    }
    AddSlot(AttributeUnit(row, value));
  }
  // Registration hands over the global modifiers, so the slots must exist by now; a slot added
  // later would miss them.
  Register();
}

AttributeSet::AttributeSet(std::string name, const std::vector<const AttributeUnitTemplate*>& templates,
                           std::string_view values)
    : mName(std::move(name)) {
  const std::vector<std::string_view> pieces = Pieces(values);
  // A null row is skipped but still uses up its piece, so later rows keep their own values: with
  // the second of three rows null, "5,6,7" gives 5 and 7.
  for (size_t i = 0; i < templates.size(); ++i) {
    if (!templates[i]) {
      Log::Warning("attribute set '", mName, "': entry ", i, " names no attribute row; skipped");
      continue;
    }
    AddSlot(AttributeUnit(templates[i], PieceValue(mName, templates[i], pieces, i)));
  }
  Register();
}

AttributeSet::AttributeSet(std::string name, const AttributeUnit& unit) : mName(std::move(name)) {
  AddSlot(unit);
  Register();
}

AttributeSet::AttributeSet(std::string name, const std::vector<AttributeUnit>& units) : mName(std::move(name)) {
  for (const AttributeUnit& unit : units) AddSlot(unit);
  Register();
}

AttributeSet::AttributeSet(std::string name, const std::vector<std::string>& keys, const std::vector<float>& values)
    : mName(std::move(name)) {
  if (keys.size() != values.size())
    Log::Warning("attribute set '", mName, "': ", keys.size(), " keys with ", values.size(),
                 " values; unpaired entries skipped");
  for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    const AttributeUnitTemplate* row = AttributeUnitTemplate::Tem(keys[i]);
    if (!row) {
      Log::Warning("attribute set '", mName, "': no attribute row '", keys[i], "'; skipped");
      continue;
    }
    AddSlot(AttributeUnit(row, values[i]));
  }
  Register();
}

AttributeSet::~AttributeSet() {
  // During a walk Release only queues the removal, with a raw pointer to this set. Forget must
  // follow it to drop that entry and blank the set's place in the registry before the memory goes.
  Release();
  AttributeNotifier::Forget(this);
}

void AttributeSet::AddSlot(const AttributeUnit& base) {
  if (!base.template_) {
    Log::Warning("attribute set '", mName, "': a base unit without attribute row; skipped");
    return;
  }
  // The index is the kind plus one, so a kind of value -1 lands at index 0. The range check guards
  // the array against kinds outside the enum's stat range.
  const int i = static_cast<int>(base.template_->type) + 1;
  if (i < 0 || i >= kIndexSize) {
    Log::Warning("attribute set '", mName, "': '", base.template_->key, "' has no stat kind; skipped");
    return;
  }
  if (mIndex[static_cast<size_t>(i)]) {
    Log::Warning("attribute set '", mName, "': a second base unit of kind ", EnumName(base.template_->type), " ('",
                 base.template_->key, "'); the first is kept");
    return;
  }
  // Slots are held by pointer so that the addresses in mIndex stay valid when mSlots grows.
  mSlots.push_back(std::make_unique<AttributeSlot>(base));
  mIndex[static_cast<size_t>(i)] = mSlots.back().get();
}

void AttributeSet::Register() { AttributeNotifier::RegistAttributeSet(this); }

void AttributeSet::Add(const AttributeUnitRef& unit) {
  if (!unit || !unit->template_) return;
  if (AttributeSlot* slot = Item(unit->template_->type)) slot->Add(unit);
}

void AttributeSet::Remove(const AttributeUnitRef& unit) {
  if (!unit || !unit->template_) return;
  if (AttributeSlot* slot = Item(unit->template_->type)) slot->Remove(unit);
}

void AttributeSet::Release() {
  if (mRegistered) AttributeNotifier::UnregistAttributeSet(this);
}

std::string AttributeSet::ToString() const {
  std::string out;
  for (const auto& slot : mSlots) {
    const AttributeUnitTemplate* row = slot->template_();
    out += "[";
    out += std::to_string(row ? row->starLevel : 0);
    out += "\xE2\x98\x85 ";  // ★
    out += EnumName(slot->attributeType());
    out += "] ";
    out += slot->details();
    out += "\n";
  }
  return out;
}

// --- registry ----------------------------------------------------------------------------------

namespace {
struct Registry {
  std::vector<AttributeUnitRef> units;
  // A set destroyed during a walk leaves a null entry until the walk ends.
  std::vector<AttributeSet*> sets;
  bool hasHoles = false;
  // Walks under way (nested only through handlers) and the registry changes
  // asked for meanwhile, run in order once the outermost walk has ended.
  int walking = 0;
  struct Pending {
    enum Kind { AddUnit, RemoveUnit, RegistSet, UnregistSet } kind;
    AttributeUnitRef unit;
    AttributeSet* set = nullptr;
  };
  // Entries share ownership of their unit, which therefore lives until its turn, but hold sets by
  // raw pointer; Forget clears those of a dying set.
  std::vector<Pending> pending;
};
// Never destroyed: sets owned by other statics may still leave it at exit.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

// Marks a walk for as long as it lives. While the count is above zero, Defer queues changes and
// Forget leaves holes, so the indices of the walk stay valid. The outermost scope to end removes
// the holes.
class WalkScope {
 public:
  WalkScope() { ++R().walking; }
  ~WalkScope() {
    Registry& r = R();
    if (--r.walking == 0 && r.hasHoles) {
      std::erase(r.sets, nullptr);
      r.hasHoles = false;
    }
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
};

void DoAdd(const AttributeUnitRef& unit) {
  Registry& r = R();
  r.units.push_back(unit);
  WalkScope walk;
  for (size_t i = 0; i < r.sets.size(); ++i)
    if (AttributeSet* set = r.sets[i]) set->Add(unit);
}

void DoRemove(const AttributeUnitRef& unit) {
  Registry& r = R();
  // A unit that is not in the registry is still taken out of the registered sets, as it may have
  // been added to them directly.
  auto at = std::find(r.units.begin(), r.units.end(), unit);
  if (at != r.units.end()) r.units.erase(at);
  WalkScope walk;
  for (size_t i = 0; i < r.sets.size(); ++i)
    if (AttributeSet* set = r.sets[i]) set->Remove(unit);
}

void DoUnregist(AttributeSet* set) {
  // The set keeps its modifiers, so no events are raised and no walk is needed.
  Registry& r = R();
  auto at = std::find(r.sets.begin(), r.sets.end(), set);
  if (at != r.sets.end()) r.sets.erase(at);
}

void DoRegist(AttributeSet* set) {
  Registry& r = R();
  r.sets.push_back(set);
  WalkScope walk;
  for (size_t i = 0; i < r.units.size(); ++i) set->Add(r.units[i]);
}

// Runs the changes asked for during walks, each in its turn.
void Drain();

// Returns true when the change was queued, and then the caller must not carry it out itself. False
// means no walk is under way.
bool Defer(Registry::Pending p) {
  Registry& r = R();
  if (r.walking == 0) return false;
  r.pending.push_back(std::move(p));
  return true;
}
}  // namespace

const std::vector<AttributeUnitRef>& AttributeNotifier::attributeUnits() { return R().units; }
const std::vector<AttributeSet*>& AttributeNotifier::attributeSets() { return R().sets; }

void AttributeNotifier::AddAttributeUnit(const AttributeUnitRef& unit) {
  if (!unit || Defer({Registry::Pending::AddUnit, unit, nullptr})) return;
  DoAdd(unit);
  Drain();
}

void AttributeNotifier::RemoveAttributeUnit(const AttributeUnitRef& unit) {
  if (!unit || Defer({Registry::Pending::RemoveUnit, unit, nullptr})) return;
  // Hold the unit: the registry's copy may be its last owner.
  AttributeUnitRef held = unit;
  DoRemove(held);
  Drain();
}

void AttributeNotifier::RegistAttributeSet(AttributeSet* set) {
  if (!set) return;
  // Set even when the registration is only queued, so that a Release before its turn queues the
  // matching removal behind it.
  set->mRegistered = true;
  if (Defer({Registry::Pending::RegistSet, nullptr, set})) return;
  DoRegist(set);
  Drain();
}

void AttributeNotifier::UnregistAttributeSet(AttributeSet* set) {
  if (!set) return;
  set->mRegistered = false;
  if (Defer({Registry::Pending::UnregistSet, nullptr, set})) return;
  DoUnregist(set);
}

namespace {
void Drain() {
  Registry& r = R();
  if (r.walking != 0) return;
  while (!r.pending.empty()) {
    // Take the entry off the queue before running it: its handlers may append further changes,
    // which could move the vector's storage. Those run in this same loop, after the ones already
    // waiting.
    Registry::Pending p = std::move(r.pending.front());
    r.pending.erase(r.pending.begin());
    switch (p.kind) {
      case Registry::Pending::AddUnit: DoAdd(p.unit); break;
      case Registry::Pending::RemoveUnit: DoRemove(p.unit); break;
      case Registry::Pending::RegistSet: DoRegist(p.set); break;
      case Registry::Pending::UnregistSet: DoUnregist(p.set); break;
    }
  }
}
}  // namespace

void AttributeNotifier::Forget(AttributeSet* set) {
  Registry& r = R();
  // Queued registrations and removals of this set would otherwise run later on a dead pointer.
  // Unit entries carry a null set and are untouched.
  std::erase_if(r.pending, [set](const Registry::Pending& p) { return p.set == set; });
  if (r.walking == 0) {
    std::erase(r.sets, set);
    return;
  }
  for (AttributeSet*& s : r.sets)
    if (s == set) {
      // Erasing here would shift the later sets down by one, and the walk would skip the next one.
      s = nullptr;
      r.hasHoles = true;
    }
}

void AttributeNotifier::ResetForTests() {
  Registry& r = R();
  // Clear the flags, also for sets whose registration is still queued, so that sets outliving the
  // reset no longer count as registered and their Release does nothing.
  for (AttributeSet* set : r.sets)
    if (set) set->mRegistered = false;
  for (const auto& p : r.pending)
    if (p.set) p.set->mRegistered = false;
  r.units.clear();
  r.sets.clear();
  r.pending.clear();
  r.hasHoles = false;
}

std::optional<std::string> CheckAttributeKeys(std::initializer_list<std::pair<std::string_view, AttributeType>> keys) {
  for (const auto& [key, kind] : keys) {
    // Stops at the first bad key, so later ones go unreported until it is corrected.
    const AttributeUnitTemplate* row = AttributeUnitTemplate::Tem(std::string(key));
    if (!row || row->type != kind) return "基础属性KEY:" + std::string(key) + "不存在，或属性类型不匹配!!!";
  }
  return std::nullopt;
}
