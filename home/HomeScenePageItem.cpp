/*
 * Presents one home tab and reacts to its click. Create hands over the row and the callback and
 * then runs Init, which fixes the lock look and attention marks. The tab bar afterwards calls
 * Select or UnSelect with a computed centre and width, and both pass the geometry to SetItemState.
 * OnClick reports an open tab through the callback and does not change its own look.
 */
#include "home/HomeScenePageItem.h"

#include "data/GameManager.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "dialogs/Tips.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/UGUIAtlas.h"

using namespace engine;

namespace {

RectTransform* RectOf(GameObject* go) { return go ? go->rectTransform() : nullptr; }

void KillTweensOf(const Object* target) {
  if (target) Tween::Kill(target);
}

std::string CapacityName(HomeCapacity c) { return std::string(EnumName(c)); }

}  // namespace

HomeScenePageItem* HomeScenePageItem::Create(const HomeCapacityTemplate* tab, ClickCallback onClick,
                                             Transform* parent) {
  if (!tab) {
    Log::Error("home tab: no row to make a tab of");
    return nullptr;
  }
  HomeScenePageItem* item = InstantiateWith<HomeScenePageItem>(kTemplatePath, parent, "home tab '" + tab->key + "'");
  if (!item) return nullptr;
  // The callback and the row must be in place before Init, which reads the row for the label, lock
  // and icon.
  item->onClick = std::move(onClick);
  item->mTemplate = tab;
  item->Init();
  return item;
}

HomeCapacity HomeScenePageItem::capacity() const { return mTemplate ? mTemplate->capacity : HomeCapacity::None; }

std::string HomeScenePageItem::TabName() const {
  return mTemplate && mTemplate->name ? mTemplate->name->text : std::string();
}

void HomeScenePageItem::SetActive(GameObject* go, bool active) {
  // Skips the call when the node is already in the wanted state.
  if (go && go->activeSelf() != active) go->SetActive(active);
}

void HomeScenePageItem::Init() {
  GameManager::FitText(gameObject());
  if (CustomButton* button = GetComponent<CustomButton>()) button->onClick.Add(this, [this] { OnClick(); });
  else Log::Warning("home tab: template '", kTemplatePath, "' has no CustomButton on its root");

  if (Text* label = ccText_Text()) label->SetText(TabName());
  SetActive(ccreddot(), false);

  const HomeCapacity tab = capacity();
  // The branches exclude each other, so at most one toast appears per tab: a locked tab is only
  // greyed, a newly unlocked one is announced, and the hero tab's new-hero notice comes last. An
  // unlockLevel of 1 or less is not announced.
  if (CustomExtension::IsLocked(mTemplate)) {
    if (Image* icon = ccicon_Image()) CustomExtension::Gray(icon);
  } else if (mTemplate && mTemplate->unlockLevel > 1 && GameManager::GetHomeCapacityNeedShowTips(tab)) {
    ShowTips(GameManager::GetText("@5033", {TabName()}));
    ShowRedDot();
  } else if (tab == HomeCapacity::hero && PlayerManager::instance() && PlayerManager::instance()->existNewPlayer()) {
    ShowRedDot();
    ShowTips(GameManager::GetText("@5034"));
  }

  if (Image* icon = ccicon_Image()) {
    const std::string& name = mTemplate ? mTemplate->icon : std::string();
    if (auto sprite = UGUIAtlas::GetSprite(name)) {
      icon->SetSprite(sprite);
      icon->SetNativeSize();
    } else {
      Log::Warning("home tab '", mTemplate ? mTemplate->key : std::string(), "': no sprite '", name, "'");
    }
  }
}

void HomeScenePageItem::Select(float x, float width, float duration) {
  SetActive(ccText(), true);
  if (RectTransform* icon = RectOf(ccicon())) {
    // The bob below loops forever, so an earlier one must be stopped or two would move the same
    // icon.
    KillTweensOf(icon);
    // One second up to y 8, one second back, without end. It runs on the icon, while SetItemState
    // moves and scales the node, so the two do not disturb each other.
    Tween::DOAnchorPosY(icon, 8.f, 1.f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
  }
  if (Image* bg = ccbg_Image()) bg->SetSprite(UGUIAtlas::GetSprite("homeframe_select"));
  SetItemState(x, {width, kHeight}, 1.f, 40.f, duration);
  // Opening the tab counts as having seen its unlock notice, so Init will not announce it again.
  GameManager::SetHomeCapacityNoNeedShowTips(capacity());
  SetActive(ccreddot(), false);
}

void HomeScenePageItem::UnSelect(float x, float width, float duration) {
  SetActive(ccText(), false);
  if (RectTransform* icon = RectOf(ccicon())) {
    KillTweensOf(icon);
    // Killing the bob leaves the icon wherever it was, perhaps at y 5, so it is put back to its
    // rest position.
    icon->SetAnchoredPosition({0.f, 0.f});
  }
  if (Image* bg = ccbg_Image()) bg->SetSprite(UGUIAtlas::GetSprite("homeframe_unselect"));
  SetItemState(x, {width, kHeight}, 0.6f, 0.f, duration);
}

// Applies width, scale, lift and bar position together. The node carries scale and lift, the
// background carries the size, and the tab's own rect carries its x on the bar.
void HomeScenePageItem::SetItemState(float posX, Vector2 bgSize, float scale, float posY, float duration) {
  RectTransform* node = RectOf(ccnode());
  RectTransform* bg = RectOf(ccbg());
  RectTransform* self = gameObject()->rectTransform();
  // Needed on the immediate path too: a tween still running from the previous change would
  // overwrite the values set here.
  KillTweensOf(node);
  KillTweensOf(bg);
  KillTweensOf(self);
  if (duration < 0.01f) {
    if (bg) bg->SetSizeDelta(bgSize);
    if (node) {
      node->SetLocalScale({scale, scale, scale});
      node->SetAnchoredPosition({0.f, posY});
    }
    if (self) self->SetAnchoredPosition({posX, 0.f});
    return;
  }
  if (bg) Tween::DOSizeDelta(bg, bgSize, duration);
  if (node) {
    // OutBack overshoots the target slightly before settling, which gives the selected tab its
    // pop.
    Tween::DOScale(node, scale, duration).SetEase(Ease::OutBack);
    Tween::DOAnchorPosY(node, posY, duration);
  }
  if (self) Tween::DOAnchorPosX(self, posX, duration);
}

void HomeScenePageItem::ShowTips(const std::string& text) { Tips::Show(text, kTipsPosY, kTipsDuration, nullptr); }

void HomeScenePageItem::ShowRedDot() {
  SetActive(ccreddot(), true);
  if (Image* dot = ccreddot_Image()) CustomExtension::Display(dot, 1.f, true, 0.f);
}

// Ends in one of three ways: a toast for a tab of kind none, a tracked click and a toast with the
// required level for a locked tab, or a tracked click and the callback for an open one.
void HomeScenePageItem::OnClick() {
  const HomeCapacity tab = capacity();
  if (tab == HomeCapacity::none) {
    ShowTips(GameManager::GetText("@2016"));
    return;
  }
  if (CustomExtension::IsLocked(mTemplate)) {
    GameManager::TrackClickButton("home_page_button_" + CapacityName(tab) + "_locked");
    ShowTips(GameManager::GetText("@5032", {mTemplate->unlockLevel}));
    return;
  }
  GameManager::TrackClickButton("home_page_button_" + CapacityName(tab));
  if (onClick) onClick(this);
}
