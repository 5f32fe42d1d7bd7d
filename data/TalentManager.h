#pragma once
#include <memory>
#include <string>
#include <vector>

#include "data/Attribute.h"
#include "data/Tables.h"
#include "engine/core/Event.h"
#include "base/Singleton.h"

// One talent line: its stored level and the bonus of that level, which is in
// the global registry while the line stays at that level (level k uses row
// k - 1 alone).
class TalentField {
 public:
  explicit TalentField(const TalentFieldTemplate* row);
  ~TalentField();
  TalentField(const TalentField&) = delete;
  TalentField& operator=(const TalentField&) = delete;

  const TalentFieldTemplate* template_ = nullptr;
  int upgradeTimes = 0;

  int maxUpgradeTimes() const { return static_cast<int>(template_->talentList.size()); }
  bool isMax() const { return upgradeTimes >= maxUpgradeTimes(); }
  // The row's name text with the level as {0}.
  std::string name() const;
  std::string description() const;
  // The bonus text of the first bonus in force; empty at level 0.
  std::string incrementDescription() const;
  bool selected() const;
  const std::vector<AttributeUnitRef>& attributeUnits() const { return mAttributeUnits; }
  const std::string& dataKeyUpgradeTimes() const { return mDataKey_UpgradeTimes; }

  // One level up; false at the top level, where nothing happens.
  bool Upgrade();
  // Back to level 0; false when already there.
  bool Reset();
  void Select();
  void NotifySelectChanged() { onSelectChanged.Raise(); }

  engine::Event<> onSelectChanged;
  engine::Event<> onUpgrade;
  engine::Event<> onReset;

 private:
  void ResetAttributeUnits();

  std::vector<AttributeUnitRef> mAttributeUnits;
  std::string mDataKey_UpgradeTimes;
};

// The talent lines and the line selected on the talent page. One price curve
// over the upgrades bought in all lines together.
class TalentManager : public Singleton<TalentManager> {
 public:
  TalentManager();

  std::vector<std::unique_ptr<TalentField>> talentFields;
  TalentField* selected() const { return mSelected; }
  void SetSelected(TalentField* field);

  int totalUpgradeTimes() const;
  // The price of the next upgrade: entry min(total, n - 1) of the cost list.
  int currentUpgradeCost() const;
  // What the upgrades bought so far cost: each one at the price it was paid,
  // those beyond the cost list at its last entry.
  int totalUpgradeCost() const;
  // Every line back to 0.
  void Reset();

  // The price curve and the refund over a cost list, t upgrades bought.
  static int UpgradeCostAt(const std::vector<int>& costs, int t);
  static int RefundOf(const std::vector<int>& costs, int t);

  engine::Event<> onSelectChanged;

 private:
  std::vector<int> Costs() const;

  TalentField* mSelected = nullptr;
};
