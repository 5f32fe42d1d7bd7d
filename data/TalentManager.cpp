/*
 * Keeps the level of each talent line and applies its bonus. TalentManager builds one TalentField
 * per configured row; the field loads its level from Archive and registers the matching attribute
 * units. Upgrade and Reset change the level, swap the units, save and then raise their events.
 * Prices depend on the total level over all lines, and Upgrade does not check or charge them, so
 * callers read the cost first.
 */
#include "data/TalentManager.h"

#include <algorithm>
#include <climits>

#include "data/Archive.h"
#include "data/GameManager.h"
#include "data/UnitList.h"
#include "engine/core/Log.h"

using engine::Log;

namespace {
// The search resumes after the inserted text, so a replacement that contains `from` does not loop.
// `from` must not be empty.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}
}  // namespace

TalentField::TalentField(const TalentFieldTemplate* row) : template_(row) {
  // The row's key is part of the archive key: renaming the row makes the line start at level 0.
  mDataKey_UpgradeTimes = "talentfield_" + row->key + "UpgradeTimes";
  // With a maximum of 10, a saved 12 becomes 10.
  upgradeTimes = std::clamp(Archive::GetInt(mDataKey_UpgradeTimes, 0), 0, maxUpgradeTimes());
  ResetAttributeUnits();
}

// Lines live for the process; at its end the registry may already be gone,
// so nothing is withdrawn here.
TalentField::~TalentField() = default;

// Withdraws the old units before adding the new ones, so levels replace each other and do not add
// up.
void TalentField::ResetAttributeUnits() {
  for (const AttributeUnitRef& unit : mAttributeUnits) AttributeNotifier::RemoveAttributeUnit(unit);
  mAttributeUnits.clear();
  if (upgradeTimes < 1) return;
  const TalentUnitTemplate* row = template_->talentList[static_cast<size_t>(upgradeTimes - 1)];
  if (!row) {
    Log::Warning("talent '", template_->key, "': level ", upgradeTimes, " has no row; no bonus");
    return;
  }
  for (AttributeUnitRef& unit : MakeUnitList(row->relatedAttributeList, row->values, "talent " + row->key)) {
    AttributeNotifier::AddAttributeUnit(unit);
    mAttributeUnits.push_back(unit);
  }
}

std::string TalentField::name() const {
  const std::string text = template_->name ? template_->name->text : std::string();
  return Replace(text, "{0}", std::to_string(upgradeTimes));
}

std::string TalentField::description() const {
  return template_->description ? template_->description->text : std::string();
}

std::string TalentField::incrementDescription() const {
  return mAttributeUnits.empty() ? std::string() : mAttributeUnits.front()->incrementDescription();
}

bool TalentField::selected() const {
  const TalentManager* m = TalentManager::instance();
  return m && m->selected() == this;
}

// The bonus is in place and saved before listeners run.
bool TalentField::Upgrade() {
  if (upgradeTimes >= maxUpgradeTimes()) return false;
  ++upgradeTimes;
  ResetAttributeUnits();
  Archive::SetInt(mDataKey_UpgradeTimes, upgradeTimes);
  Archive::Save();
  onUpgrade.Raise();
  GameManager::TrackUpgradeTalent(template_->key, upgradeTimes);
  return true;
}

// Read the refund before this call, as it lowers the total.
bool TalentField::Reset() {
  if (upgradeTimes == 0) return false;
  upgradeTimes = 0;
  ResetAttributeUnits();
  Archive::SetInt(mDataKey_UpgradeTimes, 0);
  Archive::Save();
  onReset.Raise();
  return true;
}

void TalentField::Select() {
  if (TalentManager* m = TalentManager::instance()) m->SetSelected(this);
}

// --- manager -----------------------------------------------------------------------------------

TalentManager::TalentManager() {
  if (const MainTemplate* config = GameManager::config()) {
    for (const TalentFieldTemplate* row : config->talentFieldList) {
      if (!row) {
        Log::Warning("the talent list names a line without a row; skipped");
        continue;
      }
      // Held by pointer, so a field's address stays fixed when the vector grows.
      talentFields.push_back(std::make_unique<TalentField>(row));
    }
  }
  if (talentFields.empty()) Log::Error("the talent list is empty");
  else mSelected = talentFields.front().get();
}

void TalentManager::SetSelected(TalentField* field) {
  if (!field || field == mSelected) return;
  TalentField* previous = mSelected;
  // Set before the notifications, so selected() is already right for both fields.
  mSelected = field;
  if (previous) previous->NotifySelectChanged();
  field->NotifySelectChanged();
  onSelectChanged.Raise();
}

int TalentManager::totalUpgradeTimes() const {
  int total = 0;
  for (const auto& f : talentFields) total += f->upgradeTimes;
  return total;
}

std::vector<int> TalentManager::Costs() const {
  std::vector<int> costs;
  if (const MainTemplate* config = GameManager::config())
    for (const TalentCostTemplate* row : config->talentUpgradeCostList)
      if (row) costs.push_back(row->cost);
  return costs;
}

// With costs 100, 200, 300, t = 0 gives 100 and t = 5 gives 300, the last price.
int TalentManager::UpgradeCostAt(const std::vector<int>& costs, int t) {
  if (costs.empty()) {
    Log::Error("the talent cost list is empty");
    return 0;
  }
  return costs[std::min(static_cast<size_t>(std::max(t, 0)), costs.size() - 1)];
}

// Sums the prices of the first t steps: with 100, 200, 300 and t = 5, 1200. The 64-bit sum is
// clamped to int.
int TalentManager::RefundOf(const std::vector<int>& costs, int t) {
  if (costs.empty()) return 0;
  int64_t sum = 0;
  for (size_t k = 0; k < static_cast<size_t>(std::max(t, 0)); ++k) sum += costs[std::min(k, costs.size() - 1)];
  return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

int TalentManager::currentUpgradeCost() const { return UpgradeCostAt(Costs(), totalUpgradeTimes()); }

int TalentManager::totalUpgradeCost() const { return RefundOf(Costs(), totalUpgradeTimes()); }

// Each changed field saves and raises its own event.
void TalentManager::Reset() {
  for (auto& f : talentFields) f->Reset();
}
