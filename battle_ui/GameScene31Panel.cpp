/*
 * Runs a card choice from the moment the panel wakes until its object is destroyed. Awake reads
 * the selected level, fills the held-card rows, creates the faces and makes the first draw. Taps
 * then lead either to a new draw or to GetCard, which hands the face's card to the run's data,
 * followed by Hide. The handlers share mClosing: Hide sets it, and from then on they refuse input,
 * including an advert result that arrives late. Time stays held from Awake to OnDestroy, so the
 * closing tweens run with SetUpdate(true).
 */
#include "battle_ui/GameScene31Panel.h"

#include "battle_ui/GameScene31PanelCardItem.h"
#include "battle_ui/HeldCards.h"
#include "data/GameManager.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "data/Tables.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/SampleSound2D.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"

using engine::Ease;
using engine::Tween;

namespace {
engine::GameObject* Node(engine::GameObject* root, const char* name) {
  return VoskUtils::FindGameObjectByNameInAllChildren(root, name);
}
// A missing node is skipped silently, whereas Bind logs a warning for a missing button.
void SetShown(engine::GameObject* root, const char* name, bool shown) {
  if (engine::GameObject* go = Node(root, name)) go->SetActive(shown);
}
// Reads the node's own flag only, so a hidden parent does not count; a missing node counts as not
// shown.
bool Shown(engine::GameObject* root, const char* name) {
  engine::GameObject* go = Node(root, name);
  return go && go->activeSelf();
}
void Bind(engine::GameObject* root, const char* name, engine::Component* owner, std::function<void()> fn) {
  if (auto* b = VoskUtils::FindComponent<CustomButton>(root, name)) b->onClick.Add(owner, std::move(fn));
  else engine::Log::Warning("card panel: no button '", name, "'");
}
}  // namespace

GameScene31Panel* GameScene31Panel::Create(engine::Transform* parent) {
  return CreatePanel<GameScene31Panel>(kTemplatePath, parent);
}

// Hands the base class the panel's root, the same transform Hide scales down.
std::vector<engine::Transform*> GameScene31Panel::popupTransforms() { return {transform()}; }

void GameScene31Panel::Awake() {
  PopupPanel::Awake();
  mTimeStop.Hold();
  engine::GameObject* self = gameObject();

  LevelManager* levels = LevelManager::instance();
  Level* level = levels ? levels->selected() : nullptr;
  // Without level data both pointers stay null and the panel still runs through: the held slots
  // turn transparent, the optional buttons are hidden, the faces stay empty, and the check at the
  // end closes it.
  mCurrentLevelData = level && level->levelData ? level->levelData.get() : nullptr;
  mCurrentPlayerExp = mCurrentLevelData ? mCurrentLevelData->currentPlayerExpTemplate() : nullptr;
  if (!mCurrentLevelData) engine::Log::Error("card panel: no selected level; nothing to draw");

  static const std::map<cardGroup, const CardTemplate*> kNone;
  DisplayCards(mCurrentLevelData ? mCurrentLevelData->skillCards : kNone, mCurrentLevelData, Node(self, "gettedSkillNode"));
  DisplayCards(mCurrentLevelData ? mCurrentLevelData->attributeCards : kNone, mCurrentLevelData,
               Node(self, "gettedAttributeNode"));

  SetShown(self, "getall", mCurrentPlayerExp && mCurrentPlayerExp->enableGetall);
  const MainTemplate* config = GameManager::config();
  const int adRerolls = config && config->constant ? config->constant->ads31RandomTimes : 0;
  if (auto* t = VoskUtils::FindComponent<engine::Text>(self, "randomGetfreeTimes"))
    t->SetText(GameManager::GetText("@2025", {adRerolls}));

  Bind(self, "random", this, [this] { OnClickRandom(); });
  Bind(self, "randomGetfree", this, [this] { OnClickGetfreeRandom(); });
  Bind(self, "getall", this, [this] { OnClickGetAll(); });

  const StringTemplate* description = mCurrentPlayerExp ? mCurrentPlayerExp->description : nullptr;
  auto* tips = VoskUtils::FindComponent<engine::Text>(self, "tips");
  if (tips) tips->SetText(description ? description->text : "");

  engine::GameObject* cardsNode = Node(self, "cardsNode");
  for (int i = 0; i < kCardCount; ++i) {
    // Without a cardsNode the faces go directly under the panel. If a face can't be created the
    // loop stops, and later code goes by mCards.size() rather than kCardCount.
    GameScene31PanelCardItem* face = GameScene31PanelCardItem::Create(cardsNode ? cardsNode->transform() : transform());
    if (!face) break;
    mCards.push_back(face);
    face->onClick.Add(this, [this](GameScene31PanelCardItem* f) { OnClickGetCard(f); });
  }
  // The draw needs the faces made above. The button refresh has to precede the tips check below,
  // which reads whether randomGetfree is shown.
  Random3Cards();
  RefreshRandomBtn();

  // The tip moves to its anchor point only when neither advert button is shown; the plain random
  // button is not consulted.
  if (description && tips && !Shown(self, "getall") && !Shown(self, "randomGetfree"))
    if (engine::RectTransform* rt = tips->gameObject()->rectTransform()) rt->SetAnchoredPosition({0.f, 0.f});
  SampleSound2D::PlayEffect("2004");

  // Nothing left to draw: the panel only shows the held cards and goes.
  bool any = false;
  for (GameScene31PanelCardItem* face : mCards) any = any || face->template_();
  if (!any) {
    engine::Log::Info("card panel: the pool has no card to offer; closing");
    DisableOperate();
    Hide();
  }
}

// Gives back the hold taken in Awake, so time is released however the panel's object comes to be
// destroyed.
void GameScene31Panel::OnDestroy() {
  PopupPanel::OnDestroy();
  mTimeStop.Release();
}

void GameScene31Panel::DisplayCards(const std::map<cardGroup, const CardTemplate*>& cards, const LevelData* run,
                                    engine::GameObject* row) {
  if (!row) return;
  engine::Transform* t = row->transform();
  const std::vector<const CardTemplate*> held = HeldCards::InTakingOrder(cards, run);
  // A run may come to hold more groups than the row has slots (the treasure
  // draw ignores the limit): the first six taken are shown.
  const int slots = std::min(t->childCount(), kHeldSlots);
  // With two cards held and six children, children 0 and 1 get icons and 2 to 5 get alpha 0. A
  // child without an Image still uses up its index, so that card's icon is not shown.
  for (int i = 0; i < slots; ++i) {
    auto* image = t->GetChild(i)->gameObject()->GetComponent<engine::Image>();
    if (!image) continue;
    if (i < static_cast<int>(held.size())) image->SetSprite(UGUIAtlas::GetSprite(held[static_cast<size_t>(i)]->Icon));
    else image->SetColor({1.f, 1.f, 1.f, 0.f});
  }
}

void GameScene31Panel::Random3Cards() {
  if (!mCurrentLevelData) {
    for (GameScene31PanelCardItem* face : mCards) face->SetCard(nullptr);
    return;
  }
  const std::vector<const CardTemplate*> drawn = mCurrentLevelData->Random3Cards();
  // A face the draw leaves without a card is emptied, so a stale card from
  // an earlier draw can never be granted.
  for (size_t i = 0; i < mCards.size(); ++i) mCards[i]->SetCard(i < drawn.size() ? drawn[i] : nullptr);
}

// Shows at most one of the two reroll buttons: neither when the experience row forbids rerolls,
// randomGetfree when the stored count is below 1, otherwise random with the count in its label.
void GameScene31Panel::RefreshRandomBtn() {
  engine::GameObject* self = gameObject();
  if (!mCurrentPlayerExp || !mCurrentPlayerExp->enableRandom) {
    SetShown(self, "random", false);
    SetShown(self, "randomGetfree", false);
    return;
  }
  const int r = GameManager::remainingRandomTimes();
  if (r < 1) {
    SetShown(self, "randomGetfree", true);
    SetShown(self, "random", false);
    return;
  }
  if (auto* t = VoskUtils::FindComponent<engine::Text>(self, "randomTimes")) t->SetText(GameManager::GetText("@2060", {r}));
  SetShown(self, "randomGetfree", false);
  SetShown(self, "random", true);
}

// The count is not tested here: the random button is shown only while at least one reroll is left.
// The new count must be stored before the refresh, which reads it back; going from 1 to 0 swaps
// the button for randomGetfree.
void GameScene31Panel::OnClickRandom() {
  if (mClosing) return;
  Random3Cards();
  SampleSound2D::PlayEffect("2012");
  if (mCurrentLevelData) mCurrentLevelData->AddRandomCardTimes();
  GameManager::SetRemainingRandomTimes(GameManager::remainingRandomTimes() - 1);
  RefreshRandomBtn();
}

void GameScene31Panel::OnClickGetfreeRandom() {
  if (mClosing) return;
  // The advert's result may come after the panel is gone, so the callback holds a Ref and tests
  // it. With ads31RandomTimes at 3, an open panel ends up with 2 stored, as OnClickRandom spends
  // one.
  engine::Ref<GameScene31Panel> self(this);
  GameManager::PlayRewardsVideoAds(GameManager::eAdsTag::reward_31_random, [self](bool ok) {
    if (!ok) return;
    // The watched advert refills the stored rerolls whatever became of the
    // panel; only an open panel spends one of them on a new draw at once.
    const MainTemplate* config = GameManager::config();
    GameManager::SetRemainingRandomTimes(config && config->constant ? config->constant->ads31RandomTimes : 0);
    GameScene31Panel* panel = self.get();
    if (panel && !panel->mClosing) panel->OnClickRandom();
  });
}

void GameScene31Panel::OnClickGetAll() {
  if (mClosing) return;
  engine::Ref<GameScene31Panel> self(this);
  GameManager::PlayRewardsVideoAds(GameManager::eAdsTag::reward_31_getall, [self](bool ok) {
    GameScene31Panel* panel = self.get();
    // Unlike the reroll advert, this one has no effect once the panel is closing or gone.
    if (!ok || !panel || panel->mClosing) return;
    SampleSound2D::PlayEffect("2011");
    if (panel->mCurrentLevelData) panel->mCurrentLevelData->AddGetallCardTimes();
    panel->DisableOperate();
    // Empty faces are skipped inside GetCard, so a draw of two cards grants two.
    for (GameScene31PanelCardItem* face : panel->mCards) panel->GetCard(face);
    panel->Hide();
  });
}

void GameScene31Panel::OnClickGetCard(GameScene31PanelCardItem* face) {
  // Tapping an empty face neither closes the panel nor uses up the choice.
  if (mClosing || !face || !face->template_()) return;
  DisableOperate();
  GetCard(face);
  Hide();
}

// Must run before GetCard: with the grid still enabled, moving a face out of cardsNode could make
// it lay out the remaining ones again. The reroll and get-all buttons are not disabled here;
// mClosing stops them once Hide has run.
void GameScene31Panel::DisableOperate() {
  engine::GameObject* self = gameObject();
  if (auto* grid = VoskUtils::FindComponent<engine::GridLayoutGroup>(self, "cardsNode")) grid->SetEnabled(false);
  if (engine::GameObject* bg = Node(self, "bg")) bg->transform()->SetAsLastSibling();
  for (GameScene31PanelCardItem* face : mCards)
    if (auto* button = face->gameObject()->GetComponent<CustomButton>()) button->SetEnabled(false);
}

void GameScene31Panel::GetCard(GameScene31PanelCardItem* face) {
  if (!face || !face->template_()) return;
  face->GetCard();
  face->transform()->SetParent(transform(), true);
  // Last among the panel's children, so the taken face is drawn over its siblings.
  face->transform()->SetAsLastSibling();
  // The template is read again after face->GetCard(), so that call must leave it set. Cards from
  // get-all carry the same "1in3" tag.
  if (mCurrentLevelData) mCurrentLevelData->AddNewCard(face->template_(), "1in3");
}

void GameScene31Panel::Hide() {
  if (mClosing) return;
  // Set before the tweens start, so a second call can't start another pair or raise the handlers
  // twice.
  mClosing = true;
  engine::Transform* root = transform();
  Tween::DOScale(root, 0.3f, 0.3f).SetDelay(0.3f).SetEase(Ease::InBack).SetUpdate(true);
  auto* group = gameObject()->GetComponent<engine::CanvasGroup>();
  if (!group) group = gameObject()->AddComponent<engine::CanvasGroup>();
  engine::Ref<GameScene31Panel> self(this);
  // The fade waits 0.3 s and lasts 0.3 s, so the object goes about 0.6 s after Hide. If the panel
  // is destroyed sooner, the callback returns and onManualDestroy is not raised.
  Tween::DOFade(group, 0.f, 0.3f).SetDelay(0.3f).SetUpdate(true).OnComplete([self] {
    GameScene31Panel* panel = self.get();
    if (!panel) return;
    // The handlers outlive the panel: they run once its object is gone.
    engine::Event<> handlers = std::move(panel->onManualDestroy);
    // Destroyed at once rather than later, so OnDestroy has released the time hold before the
    // handlers run. The panel must not be touched after this.
    engine::DestroyImmediate(panel->gameObject());
    if (handlers.Count() > 0) handlers.Raise();
  });
}
