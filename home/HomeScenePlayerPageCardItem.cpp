/*
 * Shows one card chain in a slot and keeps it current. SetPlayerCardData swaps the chain, moves
 * the event subscriptions to it and marks the slot dirty; the upgrade events mark it dirty too,
 * and Update turns the mark into one Refresh, where the drawing is done. The chain and its hero
 * are plain pointers that can outlive the heroes, so Refresh, Release and OnClick ask
 * IsLivePlayerData before they reach through them.
 */
#include "home/HomeScenePlayerPageCardItem.h"

#include "data/GameManager.h"
#include "data/PlayerManager.h"
#include "dialogs/Tips.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/UGUIAtlas.h"
#include "home/HomeScenePlayerPageItem.h"
#include "home/PlayerCardUpgradePanel.h"

using namespace engine;

namespace {
// Accepts null, so a node absent from the template is skipped.
void Show(GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}
std::string TextOf(const StringTemplate* row) { return row ? row->text : std::string(); }
}  // namespace

HomeScenePlayerPageCardItem* HomeScenePlayerPageCardItem::Create(Transform* parent) {
  return InstantiateWith<HomeScenePlayerPageCardItem>(kTemplatePath, parent, "hero-card slot");
}

void HomeScenePlayerPageCardItem::Awake() {
  GameManager::FitText(gameObject());
  if (auto* button = GetComponent<CustomButton>()) {
    button->onClick.Add(this, [this] { OnClick(); });
    // The slot starts disabled and transparent, since it has no chain yet; SetPlayerCardData
    // enables the button and Refresh restores the alpha.
    button->SetEnabled(false);
  }
  SetAlpha(0.f);
  if (Image* up = ccup_Image()) CustomExtension::Display(up, 0.75f, true, 0.f);
}

void HomeScenePlayerPageCardItem::SetAlpha(float alpha) {
  // The group is added on first use, which is the call in Awake; later calls find it.
  CanvasGroup* group = GetComponent<CanvasGroup>();
  if (!group) group = gameObject()->AddComponent<CanvasGroup>();
  group->SetAlpha(alpha);
}

void HomeScenePlayerPageCardItem::SetPlayerCardData(PlayerCardData* data) {
  if (data != mPlayerCardData) {
    // Must come before the pointers are overwritten: Release needs the old hero, chain and handles
    // to unsubscribe.
    Release();
    mPlayerCardData = data;
    if (data) {
      mPlayer = data->player();
      if (mPlayer) mPlayerHandle = mPlayer->onUpgrade.Add(this, [this](PlayerData& p) { OnPlayerCardUpgrade(p); });
      mCardHandle = data->onUpgrade.Add(this, [this](PlayerCardData& c) { OnPlayerUpgrade(c); });
      // Remembers the lock as it is on arrival, so a chain that arrives already unlocked is not
      // celebrated by Refresh.
      mLastStateIsLocked = data->locked();
    }
    // Set for null as well, so that the next Refresh hides the slot.
    mIsDirty = true;
  }
  if (auto* button = GetComponent<CustomButton>()) button->SetEnabled(mPlayerCardData != nullptr);
}

void HomeScenePlayerPageCardItem::Release() {
  // The hero's life stands for the chain's: once the hero is gone, both pointers are dropped
  // without being read.
  if (mPlayerCardData && mPlayer && IsLivePlayerData(mPlayer)) {
    mPlayer->onUpgrade.Remove(mPlayerHandle);
    mPlayerCardData->onUpgrade.Remove(mCardHandle);
  }
  mPlayerHandle = mCardHandle = 0;
  mPlayerCardData = nullptr;
  mPlayer = nullptr;
}

void HomeScenePlayerPageCardItem::Update() {
  if (mIsDirty) Refresh();
}

void HomeScenePlayerPageCardItem::Punch(Vector2 punch) {
  RectTransform* rt = ccicon() ? ccicon()->rectTransform() : nullptr;
  if (!rt) return;
  // Finishes a punch still running, so that a quick second one starts from the icon's resting
  // place and does not leave it shifted.
  Tween::Complete(rt);
  Tween::DOPunchAnchorPos(rt, punch, 1.f, 10, 1.f);
}

void HomeScenePlayerPageCardItem::Refresh() {
  mIsDirty = false;
  PlayerCardData* chain = mPlayerCardData;
  if (chain && (!mPlayer || !IsLivePlayerData(mPlayer))) {  // the heroes are gone
    // Forgets the pointers without unsubscribing, as the events went with the heroes.
    mPlayerCardData = nullptr;
    mPlayer = nullptr;
    chain = nullptr;
  }
  if (!chain) {
    SetAlpha(0.f);
    return;
  }
  // Everything that depends on state goes off first, so nothing of the previous chain or lock
  // state stays visible.
  for (GameObject* go : {ccup(), cctag(), cclevel(), cclockNode()}) Show(go, false);
  Image* icon = ccicon_Image();
  if (chain->locked()) {
    Show(cclockNode(), true);
    if (Text* t = ccunlockDescription_Text())
      t->SetText(GameManager::GetText("@4016", {chain->mainCard()->unlockPlayerLevel}));
    if (icon) icon->SetSprite(UGUIAtlas::GetSprite("icon_question"));
  } else {
    const PlayerCardTemplate* card = chain->currentCard();
    Show(ccup(), !chain->isMaxLevel());
    Show(cctag(), true);
    Show(cclevel(), true);
    if (Text* t = cclevel_Text())
      t->SetText(chain->isMaxLevel() ? GameManager::GetText("@5031") : "Lv." + std::to_string(chain->level));
    if (Text* t = cctagTxt_Text()) t->SetText(TextOf(card->tag));
    if (icon) {
      if (auto sprite = UGUIAtlas::GetSprite(card->Icon)) icon->SetSprite(sprite);
      else Log::Warning("hero-card slot: no sprite '", card->Icon, "' in the atlas");
    }
    // Locked on arrival sets the flag to true; when an upgrade event later brings a redraw and
    // locked() is false, this block runs once and lowers the flag, so the next redraw is quiet.
    if (mLastStateIsLocked) {
      if (icon) CustomExtension::Flash(icon, 1.f);
      Punch({0.f, 8.f});
      Tips::Show(GameManager::GetText("@2069", {TextOf(card->name)}), 520.f, 2.f, nullptr);
      mLastStateIsLocked = false;
    }
  }
  SetAlpha(1.f);
}

void HomeScenePlayerPageCardItem::OnClick() {
  PlayerCardData* chain = mPlayerCardData;
  // A tap can arrive before Refresh has noticed that the heroes are gone, so the check is repeated
  // here.
  if (!chain || !mPlayer || !IsLivePlayerData(mPlayer)) return;
  if (!chain->locked()) {
    PlayerCardUpgradePanel::Create(chain);
    return;
  }
  // A sideways shake for a refusal, against the upward punch for an unlock.
  Punch({8.f, 0.f});
  Tips::Show(GameManager::GetText("@4012", {chain->mainCard()->unlockPlayerLevel}), 520.f, 2.f, nullptr);
}

void HomeScenePlayerPageCardItem::OnDestroy() { Release(); }
