/*
 * Draws one hero in a reusable grid cell. The grid's message leads to SetPlayerData, which moves
 * the upgrade subscription to the new hero and runs Step at once; afterwards Update runs Step each
 * frame. Events merely set the dirty flag, which Step turns into a full RefreshUI, while stamina
 * is polled and rewritten when its number changes. The manager's check and selection events are
 * held for the cell's whole life, the hero's own event for as long as the cell shows that hero.
 */
#include "home/HomeScenePlayerPageItem.h"

#include <any>

#include "data/GameManager.h"
#include "data/PlayerManager.h"
#include "dialogs/Tips.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/UGUIAtlas.h"
#include "frame/UGUIEvent.h"

using namespace engine;

// Compares addresses and does not read through the pointer, so it can be asked about a hero that
// has been destroyed. Without a manager no hero is live.
bool IsLivePlayerData(const PlayerData* hero) {
  const PlayerManager* manager = PlayerManager::instance();
  if (!hero || !manager) return false;
  for (const auto& p : manager->players)
    if (p.get() == hero) return true;
  return false;
}

namespace {
void Show(GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}
void SetSprite(Image* image, const std::string& name) {
  if (!image) return;
  if (auto sprite = UGUIAtlas::GetSprite(name)) {
    image->SetSprite(sprite);
    // Sprites differ in size, so the image takes the new sprite's own size; when the sprite is
    // missing, the earlier picture stays.
    image->SetNativeSize();
  } else {
    Log::Warning("hero cell: no sprite '", name, "' in the atlas");
  }
}
}  // namespace

HomeScenePlayerPageItem* HomeScenePlayerPageItem::Create() {
  return InstantiateWith<HomeScenePlayerPageItem>(kTemplatePath, nullptr, "hero cell");
}

void HomeScenePlayerPageItem::Awake() {
  GameManager::FitText(gameObject());
  // Listens to the manager rather than to one hero, because a change of selection concerns both
  // the cell that loses the mark and the one that gains it.
  mCheckHandle = PlayerManager::onCheckChanged.Add(this, [this] { Dirty(); });
  mSelectHandle = PlayerManager::onSelectChanged.Add(this, [this] { Dirty(); });
  if (auto* drag = GetComponent<ScrollRectDrag>()) drag->onClick.Add(this, [this] { OnClick(); });
  if (Image* dot = ccreddot_Image()) CustomExtension::Display(dot, 1.f, true, 0.f);
}

void HomeScenePlayerPageItem::OnCellDataChanged(const MessageArg& data) {
  // The pointer form of any_cast gives null on a mismatch instead of throwing. The type must match
  // exactly: an entry stored as const PlayerData* would be refused.
  if (PlayerData* const* hero = std::any_cast<PlayerData*>(&data)) {
    SetPlayerData(*hero);
    return;
  }
  Log::Error("hero cell: the grid sent an entry that is not a hero; ignored");
}

void HomeScenePlayerPageItem::SetPlayerData(PlayerData* hero) {
  ReleasePlayerData();
  if (!hero) return;
  mPlayerData = hero;
  mUpgradeHandle = hero->onUpgrade.Add(this, [this](PlayerData& p) { OnPlayerUpgrade(p); });
  // Lets code that holds the hero find its cell. A hero handed to another cell gets the newer
  // reference.
  hero->tag = Ref<HomeScenePlayerPageItem>(this);
  // Forces the stamina text to be rewritten. Without it, going from a hero at 30/80 to one at
  // 30/50 would compare 30 with 30 and keep the old maximum on screen.
  mRecordStamina = -1;
  mIsDirty = true;
  // Draws now, so a recycled cell does not wait for the next Update with the previous hero's
  // picture.
  Step();
}

void HomeScenePlayerPageItem::ReleasePlayerData() {
  if (mPlayerData && IsLivePlayerData(mPlayerData)) mPlayerData->onUpgrade.Remove(mUpgradeHandle);
  mUpgradeHandle = 0;
  mPlayerData = nullptr;
}

void HomeScenePlayerPageItem::Update() { Step(); }

void HomeScenePlayerPageItem::Step() {
  if (!mPlayerData) return;
  if (!IsLivePlayerData(mPlayerData)) {
    mPlayerData = nullptr;
    mUpgradeHandle = 0;
    return;
  }
  // Has to precede the stamina part, as RefreshUI decides whether the bar is active.
  if (mIsDirty) {
    RefreshUI();
    mIsDirty = false;
  }
  GameObject* bar = ccstamina();
  if (!bar || !bar->activeSelf()) return;
  const int s = mPlayerData->stamina();
  if (s == mRecordStamina) return;
  const int m = mPlayerData->maxStamina();
  // The cast avoids integer division: 30 of 120 fills 0.25, not 0. A maximum of 0 shows a full bar
  // instead of dividing by it.
  if (Image* fill = ccstaminaProgress_Image())
    fill->SetFillAmount(m > 0 ? static_cast<float>(s) / static_cast<float>(m) : 1.f);
  if (Text* t = ccstaminaValue_Text()) t->SetText(std::to_string(s) + "/" + std::to_string(m));
  mRecordStamina = s;
}

void HomeScenePlayerPageItem::RefreshUI() {
  PlayerData& hero = *mPlayerData;
  // The cell may have shown another hero, so marks, background, icon position and sound return to
  // their defaults before this hero's state is applied.
  for (GameObject* go : {cccheck(), ccselect(), ccnotget(), ccstamina(), cclevel(), ccreddot()}) Show(go, false);
  if (Image* bg = ccbg_Image()) bg->SetSprite(UGUIAtlas::GetSprite("board_heroicon01"));
  const bool selected = hero.selected();
  Image* icon = ccicon_Image();
  if (icon) {
    icon->transform()->SetLocalScale(Vector3::one() * (selected ? 1.f : 0.9f));
    icon->rectTransform()->SetAnchoredPosition({0.f, 0.f});
  }
  auto* drag = GetComponent<ScrollRectDrag>();
  if (drag) drag->SoundKey = "2001";
  // A locked hero gets just the lock picture; the marks switched off above stay off.
  if (hero.locked()) {
    SetSprite(icon, "hero_unlocked");
    return;
  }
  Show(ccselect(), selected);
  Show(cccheck(), hero.hasChecked());
  SetSprite(icon, hero.template_->icon);
  if (selected) {
    if (Image* bg = ccbg_Image()) bg->SetSprite(UGUIAtlas::GetSprite("board_heroicon02"));
    if (icon) icon->rectTransform()->SetAnchoredPosition({0.f, 16.f});
  }
  if (hero.getted) {
    Show(cclevel(), true);
    Show(ccstamina(), true);
    if (drag) drag->SoundKey = "2010";
    if (Text* t = cclevelValue_Text()) t->SetText(std::to_string(hero.level));
  } else {
    Show(ccnotget(), true);
  }
  if (hero.isNew) Show(ccreddot(), true);
}

void HomeScenePlayerPageItem::OnClick() {
  PlayerData* hero = mPlayerData;
  if (!hero || !IsLivePlayerData(hero)) return;
  if (!hero->locked()) {
    // A hero not yet owned is put on show without being selected.
    if (hero->getted) {
      hero->Select();
      // A redraw requested by Select() is merely flagged and waits for Step, so it still sees the
      // cleared mark.
      hero->isNew = false;
    }
    hero->Check();
    return;
  }
  Tips::Show(GameManager::GetText("@11004", {hero->template_->unlockLevel}), 500.f, 2.f, nullptr);
}

void HomeScenePlayerPageItem::OnDestroy() {
  // These events are static and outlive the cell, while their callbacks capture it.
  PlayerManager::onCheckChanged.Remove(mCheckHandle);
  PlayerManager::onSelectChanged.Remove(mSelectHandle);
  mCheckHandle = mSelectHandle = 0;
  ReleasePlayerData();
}
