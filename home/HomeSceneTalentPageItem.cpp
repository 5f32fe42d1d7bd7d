/*
 * Shows one talent line as an icon with stars and a highlight. Init binds the line for good,
 * subscribes to its three events and sets the unselected look that the first Refresh animates
 * from. Events set flags that Update passes to Refresh; an upgrade sets a second flag, which adds
 * the flashes. The line is a plain pointer owned by the talent manager, so it is checked for life
 * before a tap, a redraw or an unsubscription.
 */
#include "home/HomeSceneTalentPageItem.h"

#include <algorithm>

#include "data/TalentManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/UGUIAtlas.h"
#include "home/HomeSceneTalentPage.h"

using namespace engine;

namespace {
constexpr const char* kStarOn = "talent_staron";
constexpr const char* kStarOff = "talent_staroff";
// The order matters: the star at index i is lit once more than i levels have been bought.
constexpr const char* kPointNames[3] = {"point", "point2", "point3"};
}  // namespace

void HomeSceneTalentPageItem::Create(Transform* parent, TalentField* field) {
  if (auto* item = InstantiateWith<HomeSceneTalentPageItem>(kTemplatePath, parent, "talent cell")) item->Init(field);
}

void HomeSceneTalentPageItem::Init(TalentField* field) {
  // A second call is ignored, which keeps the handlers from being added twice.
  if (!field || mTalentField) return;
  mTalentField = field;
  mSelectHandle = field->onSelectChanged.Add(this, [this] { OnTriggerDirty(); });
  mResetHandle = field->onReset.Add(this, [this] { OnTriggerDirty(); });
  mUpgradeHandle = field->onUpgrade.Add(this, [this] { OnUpgrade(); });
  if (CustomButton* button = GetComponent<CustomButton>()) button->onClick.Add(this, [this] { OnClick(); });
  else Log::Warning("talent cell '", field->template_->key, "': no button on the cell's root; taps do nothing");

  // Sets alpha and scale directly, without a tween, so a line selected from the start fades in and
  // grows while the others stay still.
  if (Image* select = ccselect_Image()) select->SetColor({1.f, 1.f, 1.f, 0.f});
  if (Transform* root = ccrootNodeTransform()) root->SetLocalScale(Vector3::one() * kUnselectedScale);

  // Hides stars the line cannot reach: with a maximum of 2, the third goes off.
  for (size_t i = 0; i < mPoints.size(); ++i) {
    mPoints[i] = VoskUtils::FindComponent<Image>(gameObject(), kPointNames[i]);
    if (Image* star = mPoints[i].get())
      star->gameObject()->SetActive(static_cast<int>(i) < field->maxUpgradeTimes());
  }
  mIsDirty = true;
  Refresh();
}

void HomeSceneTalentPageItem::OnClick() {
  // Nothing is drawn here; the highlight follows when the line reports its selection.
  if (mTalentField && IsLiveTalentField(mTalentField)) mTalentField->Select();
}

void HomeSceneTalentPageItem::Update() {
  if (mIsDirty) Refresh();
}

void HomeSceneTalentPageItem::Refresh() {
  if (!mIsDirty) return;
  if (!mTalentField || !IsLiveTalentField(mTalentField)) {
    mIsDirty = mIsUpgrade = false;
    return;
  }
  const TalentField& field = *mTalentField;
  const bool selected = field.selected();

  if (Image* select = ccselect_Image()) {
    // Stops the running fade first, or two tweens would pull the same alpha in different
    // directions after quick taps.
    mSelectFade.Kill();
    mSelectFade = Tween::DOFade(select, selected ? 1.f : 0.f, kChangeDuration);
  }
  if (Image* icon = ccicon_Image()) {
    if (auto sprite = UGUIAtlas::GetSprite(field.template_->Icon)) {
      icon->SetSprite(sprite);
      icon->SetNativeSize();
    } else {
      Log::Warning("talent cell '", field.template_->key, "': no sprite '", field.template_->Icon, "' in the atlas");
    }
    if (mIsUpgrade) CustomExtension::Flash(icon, 0.75f);
  }
  if (Transform* root = ccrootNodeTransform()) {
    mRootScale.Kill();
    mRootScale = Tween::DOScale(root, selected ? 1.f : kUnselectedScale, kChangeDuration);
  }

  const auto on = UGUIAtlas::GetSprite(kStarOn);
  const auto off = UGUIAtlas::GetSprite(kStarOff);
  // Capped by the stars that exist: a maximum of 5 still gives 3, and 2 bought levels then light
  // the first two and leave the third off.
  const int stars = std::min(static_cast<int>(mPoints.size()), field.maxUpgradeTimes());
  for (int i = 0; i < stars; ++i) {
    Image* star = mPoints[static_cast<size_t>(i)].get();
    if (!star) continue;
    if (i < field.upgradeTimes) {
      // Skips stars already lit, so going from level 1 to 2 flashes just the second one.
      if (!on || star->sprite() != on) {
        star->SetSprite(on);
        if (mIsUpgrade) CustomExtension::Flash(star, 1.f);
      }
    } else {
      star->SetSprite(off);
    }
  }
  mIsDirty = false;
  // Lowered with the dirty flag, so a later redraw caused by a selection does not flash again.
  mIsUpgrade = false;
}

void HomeSceneTalentPageItem::Unsubscribe() {
  if (mTalentField && IsLiveTalentField(mTalentField)) {
    mTalentField->onSelectChanged.Remove(mSelectHandle);
    mTalentField->onReset.Remove(mResetHandle);
    mTalentField->onUpgrade.Remove(mUpgradeHandle);
  }
  mSelectHandle = mResetHandle = mUpgradeHandle = 0;
}

void HomeSceneTalentPageItem::OnDestroy() {
  Unsubscribe();
  // The tweens act on parts of this cell, so they are stopped before it goes.
  mSelectFade.Kill();
  mRootScale.Kill();
}
