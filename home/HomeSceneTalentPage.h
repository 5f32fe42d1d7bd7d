#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"
#include "home/BasePage.h"
#include "home/HomeScenePage.h"

class TalentField;

// The talent tab: one cell per talent line, and an info area with the
// selected line's name, description and current bonus, the price of the
// next talent level (the same for every line: it depends on the levels
// bought in all lines) with the button that buys it, and the reset offer.
class HomeSceneTalentPage : public BasePage {
  SK_COMPONENT(HomeSceneTalentPage, BasePage)

 public:
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeSceneTalentPage";
  static constexpr const char* kUpgradeSound = "2009";
  static constexpr const char* kNothingToResetText = "@2068";

  // A page from its template under `parent`; null (logged) when the
  // template cannot be made.
  static HomeSceneTalentPage* Create(engine::Transform* parent);

  void Initialize(HomeScenePage* homePage) override;

  // Takes the manager's selected line into the info area.
  void ResetTalentField();
  void ReleaseTalentField();
  void OnTriggerDirty() { mIsDirty = true; }
  void OnCoinChanged(int) { mIsDirty = true; }
  // Buys the next level of the line on show, or offers coins when short.
  void OnClickUpgrade();
  // Offers the reset, or says that there is nothing to reset.
  void OnClickReset();

  // The current bonus of a line as the info area shows it; empty at level 0.
  static std::string BonusText(const TalentField& field);

  TalentField* currentTalentField() const { return mCurrentTalentField; }
  bool isDirty() const { return mIsDirty; }

  CC_NODE(TalentFiledView)
  CC_NODE(infoName)
  CC_COMPONENT(infoName, Text)
  CC_NODE(infoDescription)
  CC_COMPONENT(infoDescription, Text)
  CC_NODE(infoIncrement)
  CC_COMPONENT(infoIncrement, Text)
  CC_NODE(coinUpgradeBtn)
  CC_NODE(coinUpgradePrice)
  CC_COMPONENT(coinUpgradePrice, Text)
  CC_NODE(maxLevel)
  CC_NODE(resetTalentBtn)

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void Refresh();

  TalentField* mCurrentTalentField = nullptr;
  bool mIsDirty = true;
  bool mInitialized = false;
  engine::Event<>::Handle mFieldUpgradeHandle = 0, mFieldResetHandle = 0;
  engine::Event<>::Handle mSelectHandle = 0;
  const void* mSubscribedManager = nullptr;
  engine::Event<int>::Handle mCoinHandle = 0;
};

// The line still belongs to the live talent manager (lines go with it).
bool IsLiveTalentField(const TalentField* field);
