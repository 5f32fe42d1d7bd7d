/*
 * Runs one battle from set-up to result as a state machine: waiting, playing, state31 (a card or
 * treasure panel is open), failed and succeed. Events from the spawner, items, entities and level
 * data arrive here, and most take effect only while playing. What comes in under a panel is held
 * in mHeldFailure, mHeldVictory and mHeldPickups, and BackToPlaying applies it. A defeat leads
 * through a delayed revive offer either to a new hero, with the state back at playing, or to the
 * result panel. Panels answer through callbacks that hold a Ref to the scene, so a late answer
 * finds null once the scene is gone.
 */
#include "battle/GameScene.h"

#include <algorithm>
#include <climits>

#include "battle/BattleEvents.h"
#include "battle/CameraViewAdjustTest.h"
#include "battle/Character.h"
#include "battle/Enemy.h"
#include "battle/Entity.h"
#include "battle/FollowCamera.h"
#include "battle/HeadStone.h"
#include "battle/Joystick.h"
#include "battle/Map.h"
#include "battle/Player.h"
#include "battle/SceneItem.h"
#include "battle/Spawner.h"
#include "battle/World.h"
#include "battle_ui/GameScene31Panel.h"
#include "battle_ui/GameSceneContinue.h"
#include "battle_ui/GameSceneResult.h"
#include "battle_ui/GameSceneTreasurePanel.h"
#include "battle_ui/GuideTips.h"
#include "battle_ui/PausePanel.h"
#include "battle_ui/RunWidgets.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "dialogs/CheatingBox.h"
#include "dialogs/OfferBoxes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/UGUIEvent.h"
#include "frame/VoskUtils.h"

using namespace engine;

std::string GameScene::FormatClock(float seconds) {
  // The upper bound is the largest float below 2^31, so the cast cannot overflow. Negative, larger
  // and NaN values fail the tests and give 0. 75.9 becomes 75 and prints "01:15"; minutes are not
  // wrapped into hours, so 6000 prints "100:00".
  int whole = seconds > 0.f && seconds < 2147483520.f ? static_cast<int>(seconds) : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", whole / 60, whole % 60);
  return buf;
}

// --- nodes -------------------------------------------------------------------

Transform* GameScene::Node(Ref<Transform>& cache, const char* name) {
  // Only a hit is cached. A node that is missing is searched for again, and the warning logged
  // again, at each call.
  if (Transform* t = cache.get()) return t;
  GameObject* go = FindSceneNode(name);
  if (!go) {
    Log::Warning("game scene: no node '", name, "'");
    return nullptr;
  }
  cache = go->transform();
  return cache.get();
}

// This accessor and the four after it cache the node but look the component up at each call; they
// give null when either is missing, so callers test the result.
Canvas* GameScene::ccCanvas_Canvas() {
  Transform* t = ccCanvasTransform();
  return t ? t->gameObject()->GetComponent<Canvas>() : nullptr;
}
Image* GameScene::ccredScreen_Image() {
  Transform* t = ccredScreenTransform();
  return t ? t->gameObject()->GetComponent<Image>() : nullptr;
}
UGUIEvent* GameScene::ccfullScreenEvent_UGUIEvent() {
  Transform* t = ccfullScreenEventTransform();
  return t ? t->gameObject()->GetComponent<UGUIEvent>() : nullptr;
}
CustomButton* GameScene::ccpauseBtn_CustomButton() {
  Transform* t = ccpauseBtnTransform();
  return t ? t->gameObject()->GetComponent<CustomButton>() : nullptr;
}
Text* GameScene::ccgameTime_Text() {
  Transform* t = ccgameTimeTransform();
  return t ? t->gameObject()->GetComponent<Text>() : nullptr;
}

LevelData* GameScene::levelData() const { return mLevelData; }
Skarnoth::Player* GameScene::player() const { return mPlayer.get(); }
Skarnoth::HeadStone* GameScene::headStone() const { return mPlayerHeadStone.get(); }
Joystick* GameScene::joystick() const { return mJoystick.get(); }
GameSceneExpBar* GameScene::expBar() const { return mGameSceneExpBar.get(); }
GameSceneMagnet* GameScene::magnet() const { return mGameSceneMagnet.get(); }
GameSceneCollectBox* GameScene::collectBox() const { return mGameSceneCollectBox.get(); }
GameScene* GameScene::current() { return sCurrent.get(); }
bool GameScene::HeroAlive() const { return mPlayer.get() != nullptr; }

int GameScene::RebornLimit() const {
  AttributeSet* game = GameManager::attributeSet();
  AttributeSlot* slot = game ? (*game)[AttributeType::reborn_times] : nullptr;
  if (!slot) {
    Log::Error("game scene: the game-wide set has no reborn_times stat; no revive is offered");
    // Callers test rebornTimes < limit, so 0 turns every defeat into a final one.
    return 0;
  }
  return slot->valueInt();
}

// --- set-up and teardown -----------------------------------------------------------

void GameScene::Awake() {
  SceneBase::Awake();
  sCurrent = Ref<GameScene>(this);

  Skarnoth::Spawner::onTriggerCompleteGame.Add(this, [this] { TriggerGameSucceeded(); });
  Skarnoth::SceneItem::onCollected.Add(this, [this](Skarnoth::SceneItem* item) { OnSceneItemCollected(item); });
  Skarnoth::Entity::onBeAttack.Add(this, [this](Component* a, Skarnoth::Entity* e) { OnEntityBeAttack(a, e); });
  // Set before the level check below, whose early return would otherwise leave OnDestroy unaware
  // of these three subscriptions.
  mSubscribed = true;

  LevelManager* levels = LevelManager::instance();
  mCurrentLevel = levels ? levels->selected() : nullptr;
  mLevelData = mCurrentLevel ? mCurrentLevel->levelData.get() : nullptr;
  if (!mLevelData || !mCurrentLevel->template_) {
    Log::Error("game scene: no level is selected; the run cannot start");
    return;
  }
  // Added before Start, so that events raised from there on reach the scene. The state is not yet
  // playing, so OnExpChanged ignores them, and CreatePlayer later reads the cards from the level's
  // lists.
  mLevelData->onAddNewCard.Add(this, [this](const CardTemplate* c) { OnAddNewCard(c); });
  mLevelData->onExpChanged.Add(this, [this] { OnExpChanged(); });

  mLevelData->Start();
  mCurrentLevel->AddPlayTimes();

  if (Transform* top = cctopLayerTransform()) mGameSceneExpBar = GameSceneExpBar::Create(top);
  if (Transform* bottom = ccbottomLayerTransform()) {
    if (GameSceneMagnet* magnet = GameSceneMagnet::Create(bottom)) {
      mGameSceneMagnet = magnet;
      magnet->onClick.Add(this, [this] { OnClickMagnet(); });
    }
  }
  if (Transform* top = cctopLayerTransform()) mGameSceneCollectBox = GameSceneCollectBox::Create(top);
  if (Transform* canvas = ccCanvasTransform()) {
    mJoystick = Joystick::Create(canvas);
    // Under the panels: a panel opened while the finger is down covers it.
    Transform* popups = ccpopupLayerTransform();
    // Sibling indices compare only among children of one parent, hence the test that the popup
    // layer lies directly under this canvas.
    if (Joystick* j = mJoystick.get(); j && popups && popups->parent() == canvas)
      j->transform()->SetSiblingIndex(popups->GetSiblingIndex());
  }

  if (Text* t = ccgameTime_Text()) t->SetText("00:00");
  RegistFullScreenEvent();
  if (CustomButton* pause = ccpauseBtn_CustomButton()) pause->onClick.Add(this, [this] { OnClickPause(); });

  Skarnoth::World::EnsureCreation();
  Skarnoth::Map::Create(mCurrentLevel->template_->mapResPath, ccArt3DTransform());
  CreatePlayer();
  StartGame();

  if (CheatingBox::enableCameraViewAdjust) CameraViewAdjustTest::Show();
}

void GameScene::OnDestroy() {
  SceneBase::OnDestroy();
  // The level must still be one of the live levels (the managers may have
  // gone first when the whole process shuts down).
  LevelManager* levels = LevelManager::instance();
  // The search compares addresses only and never reads through mCurrentLevel, which may already be
  // gone. When it is not found, mLevelData is set to null so that the clean-up below does not
  // touch it.
  bool live = false;
  if (levels)
    for (const auto& l : levels->levels) live = live || l.get() == mCurrentLevel;
  if (!live) mLevelData = nullptr;
  if (mLevelData) mLevelData->Clear();
  if (mLevelData) {
    mLevelData->onAddNewCard.RemoveOwner(this);
    mLevelData->onExpChanged.RemoveOwner(this);
  }
  if (mSubscribed) {
    Skarnoth::Spawner::onTriggerCompleteGame.RemoveOwner(this);
    Skarnoth::SceneItem::onCollected.RemoveOwner(this);
    Skarnoth::Entity::onBeAttack.RemoveOwner(this);
    mSubscribed = false;
  }
  if (mHasRedScreenTween) mRedScreenTween.Kill(false);
  // The run is over: nothing of it may stay subscribed to the battle's
  // class-wide events. A newer battle scene that has already taken over
  // keeps its own.
  if (sCurrent.get() == this) {
    sCurrent.Reset();
    Skarnoth::BattleEvents::Reset();
  }
}

// Makes the first hero as well as each revived one. A revived hero is a new object, so everything
// the run has gained (magnet, card skills, position) has to be given to it again here.
void GameScene::CreatePlayer() {
  PlayerManager* players = PlayerManager::instance();
  PlayerData* selected = players ? players->selected() : nullptr;
  Skarnoth::HeadStone* stone = mPlayerHeadStone.get();
  // The pending flag covers a defeat whose headstone could not be made: the hero still counts as
  // reborn and is put at mDeathPosition.
  const bool reborn = mRebornPending || stone;
  mRebornPending = false;
  Skarnoth::Player* hero =
      Skarnoth::Player::Create(selected ? selected->template_ : nullptr, ccArt3DTransform(), reborn);
  if (!hero) {
    Log::Error("game scene: the hero cannot be made");
    return;
  }
  mPlayer = hero;
  hero->magnetic = mMagnetHasGetted;

  FollowCamera* rig = nullptr;
  if (Transform* node = ccFollowCameraTransform()) rig = node->gameObject()->GetComponent<FollowCamera>();
  if (!rig) rig = FollowCamera::active;
  // Written directly rather than through SetTarget, so the camera glides to the new hero from
  // where the smoothed point was left.
  if (rig) rig->target = Ref<Transform>(hero->transform());

  if (mLevelData) {
    // Both lists are gone through for every new hero; cards gained while this hero lives arrive
    // through OnAddNewCard.
    for (const CardTemplate* card : mLevelData->allCards)
      if (card && card->relatedSkill) hero->AddSkill(card->relatedSkill);
    for (const PlayerCardTemplate* card : mLevelData->playerCards)
      if (card && card->relatedSkill) hero->AddSkill(card->relatedSkill);
  }
  if (reborn) hero->transform()->SetPosition(stone ? stone->transform()->position() : mDeathPosition);
  if (stone) {
    // It goes at the end of the frame; until then it must not push the
    // hero standing on it out of itself.
    Skarnoth::World::SetObstacleHandle(stone->capsuleCollider.get(), nullptr);
    engine::Destroy(stone->gameObject());
    mPlayerHeadStone.Reset();
  }
}

void GameScene::StartGame() {
  // Only a waiting scene starts, so a second call cannot make a second spawner.
  if (mState != State::waiting) return;
  mState = State::playing;
  GameManager::TrackStartPlay();
  const std::string& path = mCurrentLevel->template_->spawner;
  mEnemySpawner = VoskUtils::Instantiate(path, nullptr);
  if (!mEnemySpawner.get()) Log::Error("game scene: no wave template at '", path, "'; the level cannot be won");
  // The method is found by its registered name. The first call comes after one second; until then
  // the clock shows the "00:00" set in Awake.
  InvokeRepeating("OnRefreshGameTimeDisplay", 1.f, 1.f);
  mLevelData->StartRecord();
  if (GameManager::guideCollect()) GuideTips::Show("collect", GameManager::GetText("@3007"));
}

// --- clock, level-ups and cards ----------------------------------------------------

void GameScene::OnRefreshGameTimeDisplay() {
  if (!mLevelData) return;
  if (Text* t = ccgameTime_Text()) t->SetText(FormatClock(mLevelData->gameTime()));
}

void GameScene::OnExpChanged() {
  // Refresh31Exp enters state31 before it upgrades the level, so an experience event raised by
  // that upgrade stops here instead of opening another panel.
  if (mState != State::playing) return;
  Refresh31Exp();
}

void GameScene::Refresh31Exp() {
  if (!mLevelData || (mState != State::playing && mState != State::state31)) return;
  // One turn spends one level. When a panel opens, the method returns and the panel's closing
  // calls it again; when none can open, the loop goes straight on to the next level. Experience
  // for three levels thus shows three panels in turn, and the fourth entry finds nothing to
  // upgrade and resumes the run.
  while (true) {
    if (!mLevelData->canUpgradeGameLevel()) {
      mPanel31 = Panel31::none;
      if (GameSceneExpBar* bar = mGameSceneExpBar.get()) bar->RefreshExp(*mLevelData);
      // Must be the last step: the held pick-ups it applies can add experience and so enter this
      // method again, with a new state and panel.
      BackToPlaying();
      return;
    }
    mState = State::state31;
    mPanel31 = Panel31::cards;
    mLevelData->UpgradeGameLevel();
    if (GameSceneExpBar* bar = mGameSceneExpBar.get()) bar->EnterUpgrade(*mLevelData);
    if (GameManager::guideCollect()) {
      GameManager::SetGuideCollect(false);
      GuideTips::Hide("collect");
    }
    Transform* layer = ccpopupLayerTransform();
    GameScene31Panel* panel = layer ? GameScene31Panel::Create(layer) : nullptr;
    if (panel) {
      Ref<GameScene> self(this);
      panel->onManualDestroy.Add([self] {
        GameScene* s = self.get();
        // The panel may close after the scene has gone or the run has moved on. Testing mPanel31
        // as well keeps a closing card panel from ending the wait for a treasure panel.
        if (s && s->mState == State::state31 && s->mPanel31 == Panel31::cards) s->Refresh31Exp();
      });
      return;
    }
    // Without the panel the level still counts; the run goes on.
    Log::Error("game scene: the card panel cannot be opened; the level-up passes without a card");
  }
}

void GameScene::OnAddNewCard(const CardTemplate* card) {
  Skarnoth::Player* hero = mPlayer.get();
  // With no hero nothing is stored here; CreatePlayer takes the skills of the next hero from the
  // level's card lists.
  if (hero && card && card->relatedSkill) hero->AddSkill(card->relatedSkill);
}

void GameScene::BackToPlaying() {
  // Set first, because ApplyHeldEnd and both Trigger methods do nothing useful in another state.
  // The held end goes before the pick-ups, so a held heal cannot reach a hero whose death is still
  // waiting.
  mState = State::playing;
  if (!ApplyHeldEnd()) ApplyHeldPickups();
  else mHeldPickups = {};  // the run has ended: they are lost like any later one
}

// Returns true when the run has left the playing state. Defeat is taken before victory, and with
// both held the victory stays held: a revive calls this method again and takes it, while a refused
// revive drops it in ShowResultFailedNow.
bool GameScene::ApplyHeldEnd() {
  if (mState != State::playing) return false;
  if (mHeldFailure) {
    mHeldFailure = false;
    TriggerGameFailed();
  } else if (mHeldVictory) {
    // Cleared before the call, since TriggerGameSucceeded sets it again while time is stopped;
    // clearing it afterwards would lose the victory. In that case the state is still playing and
    // false is returned.
    mHeldVictory = false;
    TriggerGameSucceeded();  // held again while a panel still stops time
  }
  return mState != State::playing;
}

// --- pick-ups and treasure ------------------------------------------------------

namespace {
// Pins a 64-bit sum to the int range instead of letting it wrap: 3000000000 becomes 2147483647.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
}  // namespace

void GameScene::OnSceneItemCollected(Skarnoth::SceneItem* item) {
  if (!item || !mLevelData) return;
  if (mState == State::state31) {
    // It reached the hero under a card or treasure panel: it counts once
    // the run is back to playing.
    HoldPickup(*item);
    return;
  }
  // Before the start and after either end, pick-ups are dropped, not held.
  if (mState != State::playing) return;
  switch (item->type()) {
    case Skarnoth::SceneItem::Type::coin: mLevelData->AddCoin(item->value()); break;
    case Skarnoth::SceneItem::Type::exp: mLevelData->AddExp(item->value()); break;
    case Skarnoth::SceneItem::Type::hp:
      // Added in 64 bits, as hp plus a large value could overflow an int before the clamp sees it.
      if (Skarnoth::Player* hero = mPlayer.get()) hero->SetHp(ClampToInt(int64_t(hero->hp()) + item->value()));
      break;
    case Skarnoth::SceneItem::Type::treasure: OpenTreasurePanel(item->value()); break;
  }
}

// Coins, experience and health add up to one total each, so coins of 5 and 7 become a single
// AddCoin(12). Treasures are kept one by one, in order, because each opens its own panel.
void GameScene::HoldPickup(const Skarnoth::SceneItem& item) {
  const int v = item.value();
  switch (item.type()) {
    case Skarnoth::SceneItem::Type::coin: mHeldPickups.coins += v; break;
    case Skarnoth::SceneItem::Type::exp: mHeldPickups.exp += v; break;
    case Skarnoth::SceneItem::Type::hp: mHeldPickups.hp += v; break;
    case Skarnoth::SceneItem::Type::treasure: mHeldPickups.treasures.push_back(v); break;
  }
}

void GameScene::ApplyHeldPickups() {
  if (mHeldPickups.empty()) return;
  HeldPickups held = std::move(mHeldPickups);
  // Moving leaves plain numbers as they were, so this reset is what clears the totals. It also
  // gives an empty store to whatever is held again while the local copy is being applied.
  mHeldPickups = {};
  if (held.coins != 0) mLevelData->AddCoin(ClampToInt(held.coins));
  if (Skarnoth::Player* hero = mPlayer.get(); hero && held.hp != 0) hero->SetHp(ClampToInt(int64_t(hero->hp()) + held.hp));
  // Experience may open a card panel, and each treasure opens its own: what
  // is left waits for that panel in turn.
  if (held.exp != 0) mLevelData->AddExp(ClampToInt(held.exp));
  for (int coins : held.treasures) {
    // With two treasures held, the first opens its panel and sets state31, so the second goes back
    // into the store. The first panel's answer runs BackToPlaying, which comes here again for the
    // second.
    if (mState == State::playing) OpenTreasurePanel(coins);
    else mHeldPickups.treasures.push_back(coins);
  }
}

void GameScene::OpenTreasurePanel(int coins) {
  // State and panel kind are set before the panel is made, so that OnTreasureChosen accepts its
  // answer however early it comes.
  mState = State::state31;
  mPanel31 = Panel31::treasure;
  Ref<GameScene> self(this);
  GameSceneTreasurePanel::Create(ccpopupLayerTransform(), coins,
                                 [self](GameSceneTreasurePanel* panel, int32_t chosen, bool getall) {
                                   if (GameScene* s = self.get()) s->OnTreasureChosen(panel, chosen, getall);
                                 });
}

void GameScene::OnTreasureChosen(GameSceneTreasurePanel* panel, int coinNumber, bool getall) {
  // Only the answer of the treasure panel that is open returns the run.
  if (mState != State::state31 || mPanel31 != Panel31::treasure) {
    Log::Warning("game scene: a treasure answer with no treasure panel open is ignored");
    return;
  }
  // Cleared before BackToPlaying, which may open the next held treasure and set this again.
  // Clearing it afterwards would make that panel's answer be ignored.
  mPanel31 = Panel31::none;
  if (Skarnoth::Player* hero = mPlayer.get(); hero && getall) hero->SetHp(INT_MAX);
  if (mLevelData) mLevelData->AddCoin(coinNumber);
  if (panel) {
    GameObject* from = VoskUtils::FindGameObjectByNameInAllChildren(panel->gameObject(), "coin");
    GameSceneCollectBox* box = mGameSceneCollectBox.get();
    Transform* to = box ? box->cccoinTransform() : nullptr;
    // The coins were added above, so a missing node at either end costs only the flight.
    if (from && to) GameManager::FlyCoinFrom(from->transform(), to);
  }
  BackToPlaying();
}

// --- hits, defeat and revive -------------------------------------------------------

void GameScene::OnEntityBeAttack(Component*, Skarnoth::Entity* entity) {
  if (!entity) return;
  Skarnoth::Player* hero = mPlayer.get();
  Skarnoth::Character* victim = nullptr;
  // An enemy is recognised by enemy() and the hero by address; the dynamic_cast serves other
  // characters. An entity that is no Character ends here. Characters that are neither enemy nor
  // hero pass on, but their death has no effect below.
  if (Skarnoth::Enemy* enemy = entity->enemy()) victim = enemy;
  else if (hero && entity == hero) victim = hero;
  else victim = dynamic_cast<Skarnoth::Character*>(entity);
  if (!victim) return;

  const bool isHero = hero && victim == hero;
  if (isHero && hero->hpPercentage() < kLowHealth) {
    if (Image* red = ccredScreen_Image()) {
      // Stopped where it is, so that two fades do not drive the same alpha. The new one runs on
      // unscaled time and therefore also finishes while a panel stops the game.
      if (mHasRedScreenTween) mRedScreenTween.Kill(false);
      red->SetColor({1.f, 0.f, 0.f, 0.5f});
      mRedScreenTween = Tween::DOFade(red, 0.f, 0.15f).SetUpdate(true);
      mHasRedScreenTween = true;
    }
    FollowCamera::DoShakeCamera(false);
  }
  if (victim->hp() > 0) return;
  if (entity->enemy()) {
    // Kills still count during the second between the hero's death and the result, but no longer
    // once the result is up.
    if (mLevelData && !mResultShown) mLevelData->AddKillNumber(1);
    return;
  }
  if (!isHero) return;
  // Saved in both cases below, since the hero may be gone by the time the headstone or the revived
  // hero needs the place.
  mDeathPosition = hero->transform()->position();
  if (mState == State::state31) {
    // The card or treasure panel is open: the death is applied when the run
    // is back to playing. A body that a grave will replace goes at once.
    if (!mHeldFailure && mLevelData && mLevelData->rebornTimes < RebornLimit()) hero->deathImmediateDestroy = true;
    // A flag rather than a count: further hits on the dead hero under the same panel still make
    // one defeat.
    mHeldFailure = true;
    return;
  }
  TriggerGameFailed();
}

void GameScene::TriggerGameFailed() {
  if (mState != State::playing) return;
  // Set before anything else, so that another lethal hit or a second trigger is turned away by the
  // test above.
  mState = State::failed;
  FollowCamera* rig = nullptr;
  if (Transform* node = ccFollowCameraTransform()) rig = node->gameObject()->GetComponent<FollowCamera>();
  if (!rig) rig = FollowCamera::active;
  // Without a target the rig's Update returns early, so the camera stays where the hero fell until
  // CreatePlayer sets a new one.
  if (rig) rig->target.Reset();
  mCurrentLevel->AddFailTimes();
  // Has to run while mPlayer is still set, because it ends the hero's movement.
  StopGame();
  Skarnoth::Player* hero = mPlayer.get();
  if (mLevelData && mLevelData->rebornTimes < RebornLimit()) {
    // When a held defeat is applied the hero may already be gone; the scene's own transform then
    // stands in, and the position is set just below in either case.
    Skarnoth::HeadStone* stone = Skarnoth::HeadStone::Create(hero ? hero->transform() : transform());
    if (stone) {
      stone->transform()->SetPosition(mDeathPosition);
      mPlayerHeadStone = stone;
    }
    if (hero) hero->deathImmediateDestroy = true;
    mRebornPending = true;
    Invoke("OnDelayShowContinue", 1.f);
  } else {
    Invoke("OnDelayShowResultFailed", 1.f);
  }
  // From here HeroAlive is false, and input, pick-ups and the magnet find no hero until
  // CreatePlayer makes one.
  mPlayer.Reset();
}

// Shared by defeat and victory. Only a revive undoes it, so whatever is stopped here needs its
// restart in OnContinueChosen.
void GameScene::StopGame() {
  // Once the handlers are removed the finger's release no longer arrives, so hiding the joystick
  // and calling EndPlay are done here too.
  UnregistFullScreenEvent();
  if (Joystick* j = mJoystick.get()) j->Hide();
  if (Skarnoth::Player* hero = mPlayer.get()) hero->EndPlay();
  if (mLevelData) mLevelData->PauseRecord();
  if (Transform* pause = ccpauseBtnTransform()) pause->gameObject()->SetActive(false);
}

void GameScene::OnDelayShowContinue() {
  if (mState != State::failed || mContinueOpen) return;
  // Set before the offer is made: OnContinueChosen refuses an answer without it, and a repeated
  // call of this method opens no second offer.
  mContinueOpen = true;
  Transform* layer = ccpopupLayerTransform();
  Ref<GameScene> self(this);
  GameSceneContinue::Create(layer, [self](bool reborn) {
    if (GameScene* s = self.get()) s->OnContinueChosen(reborn);
  });
  // Looks for the offer under the layer, inactive objects included. Without one nobody could
  // answer and the run would stay in failed, so it counts as a refusal. If the offer was already
  // answered, this call changes nothing.
  if (!layer || !layer->gameObject()->GetComponentInChildren<GameSceneContinue>(true)) {
    Log::Error("game scene: the revive offer cannot be opened; the run ends");
    OnContinueChosen(false);
  }
}

void GameScene::OnContinueChosen(bool reborn) {
  // One answer per offer: a late or second answer changes nothing.
  if (mState != State::failed || !mContinueOpen) return;
  mContinueOpen = false;
  if (!reborn) {
    // No hero will follow, so the mark for CreatePlayer is withdrawn.
    mRebornPending = false;
    ShowResultFailedNow();
    return;
  }
  mState = State::playing;
  mLevelData->TriggerReborn();
  mLevelData->ResumeRecord();
  if (Transform* pause = ccpauseBtnTransform()) pause->gameObject()->SetActive(true);
  RegistFullScreenEvent();
  CreatePlayer();
  // Takes a victory held since the defeat. It comes last, as the victory needs the new hero for
  // Win and its StopGame must act after the touch handlers, clock and pause button are back.
  ApplyHeldEnd();
}

void GameScene::OnDelayShowResultFailed() { ShowResultFailedNow(); }

void GameScene::ShowResultFailedNow() {
  if (mState != State::failed) return;
  mHeldVictory = false;  // the defeat is the result
  // OnEntityBeAttack stops counting kills from here on, so the tally holds still under the result
  // panel.
  mResultShown = true;
  HideResultUI();
  if (Transform* layer = ccpopupLayerTransform()) GameSceneResultFailed::Create(layer);
}

// --- victory ---------------------------------------------------------------------

void GameScene::TriggerGameSucceeded() {
  if (mState == State::state31 || mState == State::failed) {
    // The waves ended under the card or treasure panel, or between a death
    // and the revive offer's answer: the victory waits for the run to play.
    mHeldVictory = true;
    return;
  }
  if (mState != State::playing) return;
  if (Time::stopped()) {
    // Behind a panel that stops time (pause, magnet offer): taken at the
    // first step of game time after the last such panel closes.
    mHeldVictory = true;
    // Repeated triggers during one stop leave a single pending call.
    CancelInvoke("OnApplyHeldEnd");
    Invoke("OnApplyHeldEnd", kAfterTimeStop);
    return;
  }
  mState = State::succeed;
  StopGame();
  // Ends the waves for good. A defeat leaves the spawner alone, since the run may go on after a
  // revive.
  if (GameObject* tree = mEnemySpawner.get()) engine::Destroy(tree);
  if (Skarnoth::Player* hero = mPlayer.get()) hero->Win();
  Invoke("OnDelayShowResultSucceed", 1.f);
}

// If a card or treasure panel has opened by now, ApplyHeldEnd returns at once and keeps the flag,
// and BackToPlaying takes the victory later.
void GameScene::OnApplyHeldEnd() { ApplyHeldEnd(); }

void GameScene::OnDelayShowResultSucceed() {
  if (mState != State::succeed) return;
  mResultShown = true;
  HideResultUI();
  if (Transform* layer = ccpopupLayerTransform()) GameSceneResultSucceed::Create(layer);
}

void GameScene::HideResultUI() {
  if (GameSceneExpBar* bar = mGameSceneExpBar.get()) bar->Hide();
  if (GameSceneMagnet* magnet = mGameSceneMagnet.get()) magnet->Hide();
  if (GameSceneCollectBox* box = mGameSceneCollectBox.get()) box->Hide();
  if (Transform* t = ccgameTimeTransform()) t->gameObject()->SetActive(false);
}

// --- buttons -----------------------------------------------------------------------

void GameScene::OnClickMagnet() {
  GameManager::TrackClickButton("ingame_magnet");
  Ref<GameScene> self(this);
  MagnetMessageBox::Create([self] {
    if (GameScene* s = self.get()) s->OnMagnetUsed();
  });
}

void GameScene::OnMagnetUsed() {
  if (Skarnoth::Player* hero = mPlayer.get()) hero->magnetic = true;
  // The hero's own flag goes with the hero; this one lasts for the scene and is copied to each new
  // hero. If the hero is dead at this moment, it alone carries the magnet over to the revived one.
  mMagnetHasGetted = true;
  if (GameSceneMagnet* magnet = mGameSceneMagnet.get()) magnet->Hide();
}

void GameScene::OnClickPause() {
  GameManager::TrackClickButton("ingame_pause");
  // The state stays playing under this panel, which is why TriggerGameSucceeded asks
  // Time::stopped() as well.
  if (Transform* layer = ccpopupLayerTransform()) PausePanel::Create(layer);
}

// --- touch steering ----------------------------------------------------------------

void GameScene::RegistFullScreenEvent() {
  // Removing first keeps a repeated call from binding each handler twice.
  UnregistFullScreenEvent();
  UGUIEvent* area = ccfullScreenEvent_UGUIEvent();
  if (!area) return;
  area->onPointerDown.Add(this, [this](PointerEventData& e) { OnTouchFullScreenEventBegin(e); });
  area->onDrag.Add(this, [this](PointerEventData& e) { OnDragFullScreenEvent(e); });
  area->onPointerUp.Add(this, [this](PointerEventData& e) { OnTouchFullScreenEventEnd(e); });
  mTouchBound = true;
}

void GameScene::UnregistFullScreenEvent() {
  if (!mTouchBound) return;
  if (UGUIEvent* area = ccfullScreenEvent_UGUIEvent()) {
    area->onPointerDown.RemoveOwner(this);
    area->onDrag.RemoveOwner(this);
    area->onPointerUp.RemoveOwner(this);
  }
  // Cleared even when the touch area is no longer found, since its handlers went with it.
  mTouchBound = false;
}

void GameScene::OnTouchFullScreenEventBegin(PointerEventData& pointer) {
  if (Joystick* j = mJoystick.get()) {
    j->transform()->SetPosition({pointer.position.x, pointer.position.y, 0.f});
    j->Show({0.f, 0.f});
  }
  if (Skarnoth::Player* hero = mPlayer.get()) hero->Play();
}

void GameScene::OnDragFullScreenEvent(PointerEventData& pointer) {
  // Measured from where the finger went down, not from the last event, so holding still keeps the
  // same direction and force.
  const Vector2 offset = pointer.position - pointer.pressPosition;
  Canvas* canvas = ccCanvas_Canvas();
  // Turns screen pixels into canvas units: at a scale factor of 1.5, a 90 pixel drag moves the
  // stick by 60. A missing canvas or a factor of 0 falls back to 1, which avoids dividing by zero.
  // The hero gets the offset in pixels and the force from the joystick, 0 without one.
  const float scale = canvas && canvas->scaleFactor() > 0.f ? canvas->scaleFactor() : 1.f;
  float force = 0.f;
  if (Joystick* j = mJoystick.get()) force = j->Show(offset / scale);
  if (Skarnoth::Player* hero = mPlayer.get()) hero->MoveInScreen(offset, force);
}

void GameScene::OnTouchFullScreenEventEnd(PointerEventData&) {
  if (Joystick* j = mJoystick.get()) j->Hide();
  if (Skarnoth::Player* hero = mPlayer.get()) hero->EndPlay();
}

// Invoke, InvokeRepeating and CancelInvoke name these methods by string, which the compiler does
// not check against this table. A new delayed method needs an entry here with exactly the same
// spelling.
void GameScene::RegisterMethods(MethodBuilder<GameScene>& b) {
  b.Add("OnRefreshGameTimeDisplay", &GameScene::OnRefreshGameTimeDisplay);
  b.Add("OnDelayShowContinue", &GameScene::OnDelayShowContinue);
  b.Add("OnDelayShowResultFailed", &GameScene::OnDelayShowResultFailed);
  b.Add("OnDelayShowResultSucceed", &GameScene::OnDelayShowResultSucceed);
  b.Add("OnApplyHeldEnd", &GameScene::OnApplyHeldEnd);
}
