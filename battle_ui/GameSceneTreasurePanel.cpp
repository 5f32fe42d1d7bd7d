/*
 * Offers a chest's coins together with one card and reports the choice to the opener. Create makes
 * the panel and Show fills in the coins, the card and the click handlers. Both buttons lead to
 * Hide, which accepts the first choice only, starts the closing tweens and calls the callback;
 * "getall" gets there only after a completed advert, and grants the card on the way. The time stop
 * is held from Awake to OnDestroy, so it still applies during the fade and the callback.
 */
#include "battle_ui/GameSceneTreasurePanel.h"

#include "battle_ui/GameScene31PanelCardItem.h"
#include "data/GameManager.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

using engine::Ease;
using engine::Tween;

namespace {
CustomButton* Button(engine::GameObject* root, const char* name) {
  auto* b = VoskUtils::FindComponent<CustomButton>(root, name);
  if (!b) engine::Log::Warning("treasure panel: no button '", name, "'");
  return b;
}
}  // namespace

void GameSceneTreasurePanel::Create(engine::Transform* parent, int32_t coinNumber, Callback callback) {
  GameSceneTreasurePanel* panel = CreatePanel<GameSceneTreasurePanel>(kTemplatePath, parent);
  if (!panel) {
    // No panel to choose in: the coins alone, so the run still goes on.
    engine::Log::Error("treasure panel: no template; the coins are given without a choice");
    if (callback) callback(nullptr, coinNumber, false);
    return;
  }
  panel->Show(coinNumber, std::move(callback));
}

std::vector<engine::Transform*> GameSceneTreasurePanel::popupTransforms() { return {transform()}; }

void GameSceneTreasurePanel::Awake() {
  PopupPanel::Awake();
  mTimeStop.Hold();
}

void GameSceneTreasurePanel::OnDestroy() {
  PopupPanel::OnDestroy();
  // Tied to destruction and not to Hide, so a panel removed without a choice gives its hold back
  // too.
  mTimeStop.Release();
}

// Runs once per panel: a second call would add the click handlers again and create another card
// face.
void GameSceneTreasurePanel::Show(int32_t coinNumber, Callback callback) {
  engine::GameObject* self = gameObject();
  onGetCallback = std::move(callback);
  mCoinNumber = coinNumber;
  if (auto* t = VoskUtils::FindComponent<engine::Text>(self, "coinNumber")) t->SetText(CustomExtension::KM(coinNumber));
  if (CustomButton* get = Button(self, "get")) get->onClick.Add(this, [this] { OnClickGet(); });
  if (CustomButton* getall = Button(self, "getall")) getall->onClick.Add(this, [this] { OnClickGetAll(); });

  LevelManager* levels = LevelManager::instance();
  Level* level = levels ? levels->selected() : nullptr;
  // Borrowed from the level, which keeps ownership, so the data must stay alive as long as the
  // panel uses it. Null without a selected level, and then no card is drawn.
  mLevelData = level && level->levelData ? level->levelData.get() : nullptr;

  engine::GameObject* cardsNode = VoskUtils::FindGameObjectByNameInAllChildren(self, "cardsNode");
  mCardItem = GameScene31PanelCardItem::Create(cardsNode ? cardsNode->transform() : transform());
  // The face is only for display here; the choice is made with the panel's two buttons.
  if (mCardItem)
    if (auto* b = mCardItem->gameObject()->GetComponent<CustomButton>()) b->SetEnabled(false);
  const CardTemplate* card = mLevelData ? mLevelData->RandomMaxStarCard() : nullptr;
  // Called for a null card too, which hides the face.
  if (mCardItem) mCardItem->SetCard(card);
  if (!card) {
    // Nothing to grant: only the coins are offered.
    engine::Log::Info("treasure panel: the pool has no card; coins only");
    if (engine::GameObject* getall = VoskUtils::FindGameObjectByNameInAllChildren(self, "getall")) getall->SetActive(false);
  }
}

// No star burst plays on this path, so the closing starts at once.
void GameSceneTreasurePanel::OnClickGet() { Hide(false, 0.f); }

void GameSceneTreasurePanel::OnClickGetAll() {
  if (mChosen) return;
  engine::Ref<GameSceneTreasurePanel> self(this);
  GameManager::PlayRewardsVideoAds(GameManager::eAdsTag::reward_ingame_treasure, [self](bool ok) {
    GameSceneTreasurePanel* panel = self.get();
    // Without a completed advert the panel stays open and either button can still be used. mChosen
    // is read again because "get" may have been tapped while the advert was pending.
    if (!ok || !panel || panel->mChosen) return;
    const CardTemplate* card = panel->mCardItem ? panel->mCardItem->template_() : nullptr;
    SampleSound2D::PlayEffect("2011");
    // Granted before Hide, because Hide calls the opener back, and the opener should find the card
    // already added.
    if (card && panel->mLevelData) panel->mLevelData->AddNewCard(card, "openbox");
    if (panel->mCardItem) panel->mCardItem->GetCard();
    // The delay lets the star burst be seen. With the 0.3 s fade the panel is gone about 0.65 s
    // after the choice.
    panel->Hide(true, 0.35f);
  });
}

void GameSceneTreasurePanel::Hide(bool getall, float delay) {
  // One choice only: a second tap, or an advert answer after the coins
  // were taken, does nothing.
  if (mChosen) return;
  mChosen = true;
  engine::GameObject* self = gameObject();
  for (const char* name : {"get", "getall"})
    if (auto* b = VoskUtils::FindComponent<CustomButton>(self, name)) b->SetEnabled(false);
  engine::Transform* root = transform();
  Tween::DOScale(root, 0.3f, 0.3f).SetDelay(delay).SetEase(Ease::InBack).SetUpdate(true);
  auto* group = self->GetComponent<engine::CanvasGroup>();
  if (!group) group = self->AddComponent<engine::CanvasGroup>();
  engine::Ref<GameSceneTreasurePanel> ref(this);
  // The panel is destroyed when the fade ends, and that releases the time stop. The fade must
  // therefore run on unscaled time: on stopped time it would never end.
  Tween::DOFade(group, 0.f, 0.3f).SetDelay(delay).SetUpdate(true).OnComplete([ref] {
    if (GameSceneTreasurePanel* panel = ref.get()) engine::DestroyImmediate(panel->gameObject());
  });
  if (onGetCallback) {
    // Runs from a local copy, so the function object stays alive even if the call destroys the
    // panel or replaces onGetCallback.
    Callback callback = onGetCallback;
    callback(this, mCoinNumber, getall);
  }
}
