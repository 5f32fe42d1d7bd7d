/*
 * Runs the talent tab: Initialize wires the buttons and events and makes a cell for each line,
 * then the info area follows the manager's selected line. A tap on a cell changes the selection,
 * whose event brings ResetTalentField to move the page's subscriptions to the new line. Upgrades,
 * resets and coin changes set a flag, and Update answers it with a single Refresh. Lines belong to
 * the manager, so IsLiveTalentField is asked before a stored one is used.
 */
#include "home/HomeSceneTalentPage.h"

#include "data/GameManager.h"
#include "data/TalentManager.h"
#include "dialogs/OfferBoxes.h"
#include "dialogs/Tips.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/SampleSound2D.h"
#include "home/HomeSceneTalentPageItem.h"

using namespace engine;

// The bonus in force written with its row's text ("Health +8%"). The data
// layer's own text hook is not installed by anyone, so its form would be the
// bare number; the interface writes it itself.
std::string HomeSceneTalentPage::BonusText(const TalentField& field) {
  // Only the first attribute unit is written out; a line without units gives an empty text.
  const auto& units = field.attributeUnits();
  if (units.empty() || !units.front()) return std::string();
  const AttributeUnit& unit = *units.front();
  std::string text = CustomExtension::IncrementDescription(unit.template_, unit.value);
  // Falls back on the line's own description when the template yields no text.
  return text.empty() ? field.incrementDescription() : text;
}

// Works on addresses alone, so a pointer to a line that is already destroyed may be passed.
bool IsLiveTalentField(const TalentField* field) {
  const TalentManager* manager = TalentManager::instance();
  if (!field || !manager) return false;
  for (const auto& line : manager->talentFields)
    if (line.get() == field) return true;
  return false;
}

HomeSceneTalentPage* HomeSceneTalentPage::Create(Transform* parent) {
  return InstantiateWith<HomeSceneTalentPage>(kTemplatePath, parent, "talent page");
}

void HomeSceneTalentPage::Initialize(HomeScenePage* homePage) {
  BasePage::Initialize(homePage);
  // The base is initialized on each call, but the rest runs once: a repeat would add a second set
  // of cells and handlers.
  if (mInitialized) return;
  mInitialized = true;
  if (auto* upgrade = VoskUtils::FindComponent<CustomButton>(gameObject(), "coinUpgradeBtn"))
    upgrade->onClick.Add(this, [this] { OnClickUpgrade(); });
  else Log::Warning("talent page: no button 'coinUpgradeBtn'");
  if (auto* reset = VoskUtils::FindComponent<CustomButton>(gameObject(), "resetTalentBtn"))
    reset->onClick.Add(this, [this] { OnClickReset(); });
  else Log::Warning("talent page: no button 'resetTalentBtn'");

  TalentManager* manager = TalentManager::instance();
  if (!manager) Log::Error("talent page: no talent manager; the page stays empty");
  if (manager) {
    mSelectHandle = manager->onSelectChanged.Add(this, [this] { ResetTalentField(); });
    // Remembers which manager gave the handle, for the comparison in OnDestroy.
    mSubscribedManager = manager;
  }
  mCoinHandle = GameManager::onCoinChanged.Add(this, [this](int count) { OnCoinChanged(count); });

  if (manager) {
    Transform* view = ccTalentFiledViewTransform();
    if (!view) {
      Log::Error("talent page: no node 'TalentFiledView'; the cells go on the page");
      view = transform();
    }
    for (const auto& line : manager->talentFields) HomeSceneTalentPageItem::Create(view, line.get());
  }
  // The first call picks the line and subscribes to it, the second draws it without waiting for
  // Update.
  ResetTalentField();
  Refresh();
}

void HomeSceneTalentPage::ReleaseTalentField() {
  if (mCurrentTalentField && IsLiveTalentField(mCurrentTalentField)) {
    mCurrentTalentField->onUpgrade.Remove(mFieldUpgradeHandle);
    mCurrentTalentField->onReset.Remove(mFieldResetHandle);
  }
  mFieldUpgradeHandle = mFieldResetHandle = 0;
  mCurrentTalentField = nullptr;
}

void HomeSceneTalentPage::ResetTalentField() {
  // Runs before the new line is taken; otherwise the old line would keep its handlers and go on
  // marking the page dirty.
  ReleaseTalentField();
  const TalentManager* manager = TalentManager::instance();
  mCurrentTalentField = manager ? manager->selected() : nullptr;
  if (mCurrentTalentField) {
    mFieldUpgradeHandle = mCurrentTalentField->onUpgrade.Add(this, [this] { OnTriggerDirty(); });
    mFieldResetHandle = mCurrentTalentField->onReset.Add(this, [this] { OnTriggerDirty(); });
  }
  mIsDirty = true;
}

void HomeSceneTalentPage::Update() {
  if (mIsDirty) Refresh();
}

void HomeSceneTalentPage::Refresh() {
  const TalentManager* manager = TalentManager::instance();
  TalentField* field = mCurrentTalentField;
  if (!manager || !field || !IsLiveTalentField(field)) {
    // Lowers the flag though nothing is drawn, so that Update does not try again each frame.
    mIsDirty = false;
    return;
  }
  if (Text* t = ccinfoName_Text()) t->SetText(field->name());
  if (Text* t = ccinfoDescription_Text()) t->SetText(field->description());
  if (Text* t = ccinfoIncrement_Text()) t->SetText(BonusText(*field));

  const int price = manager->currentUpgradeCost();
  if (Text* t = cccoinUpgradePrice_Text()) {
    t->SetText(CustomExtension::KM(price));
    // Red means strictly too few coins: with 100 coins a price of 100 stays white and one of 101
    // turns red. OnClickUpgrade refuses by the same comparison.
    t->SetColor(GameManager::coin() < price ? Color::red() : Color::white());
  }
  const bool isMax = field->isMax();
  // Badge and button exclude each other, so the top level offers no purchase.
  if (GameObject* badge = ccmaxLevel()) badge->SetActive(isMax);
  if (GameObject* button = cccoinUpgradeBtn()) button->SetActive(!isMax);
  mIsDirty = false;
}

void HomeSceneTalentPage::OnClickUpgrade() {
  TalentManager* manager = TalentManager::instance();
  TalentField* field = mCurrentTalentField;
  if (!manager || !field || !IsLiveTalentField(field)) return;
  // The button is hidden at the top level; a stray click there buys nothing.
  if (field->isMax()) return;
  // Read before Upgrade(), because the cost depends on the levels bought so far; read afterwards,
  // it would be the price of the following level.
  const int price = manager->currentUpgradeCost();
  if (GameManager::coin() < price) {
    TokenMessageBox::Create();
    return;
  }
  // Coins are taken after the upgrade has succeeded, so a refused one costs nothing.
  if (!field->Upgrade()) return;
  GameManager::ReduceCoin(price, "talent_upgrade");
  SampleSound2D::PlayEffect(kUpgradeSound);
}

void HomeSceneTalentPage::OnClickReset() {
  const TalentManager* manager = TalentManager::instance();
  // A missing manager gets the same answer as zero upgrades.
  if (!manager || manager->totalUpgradeTimes() <= 0) {
    Tips::Show(GameManager::GetText(kNothingToResetText), 500.f, 2.f, nullptr);
    return;
  }
  TalentResetMessageBox::Create();
}

void HomeSceneTalentPage::OnDestroy() {
  TalentManager* manager = TalentManager::instance();
  // The handle is valid for the manager that issued it. If another has taken its place, nothing is
  // removed; the stored pointer is compared and not read through, so it may be stale.
  if (manager && manager == mSubscribedManager) manager->onSelectChanged.Remove(mSelectHandle);
  mSubscribedManager = nullptr;
  GameManager::onCoinChanged.Remove(mCoinHandle);
  mSelectHandle = mCoinHandle = 0;
  // Makes its own check that the line is live, so it works whether or not the manager remains.
  ReleaseTalentField();
}
