#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Messages.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"
#include "engine/ui/PointerEventData.h"
#include "frame/SceneBase.h"

namespace engine {
class Canvas;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine
class CustomButton;
class GameSceneCollectBox;
class GameSceneExpBar;
class GameSceneMagnet;
class GameSceneTreasurePanel;
class Joystick;
class Level;
class LevelData;
class UGUIEvent;
struct CardTemplate;

namespace Skarnoth {
class Entity;
class HeadStone;
class Player;
class SceneItem;
}  // namespace Skarnoth

// The root of the battle scene: one run from scene entry to the result
// panel. It has no per-frame logic beyond the scene root's back key; it
// reacts to the battle's static events (pick-ups, hits, the waves' end), to
// the run data's experience and new cards, to the touch area and the pause
// and magnet buttons, to its timers, and to the panels it opens, and it is
// the one place that decides which battle panel opens when.
//
// A run that ends while a card or treasure panel is open (state31) is not
// lost: the end is held and applied once the run is back to playing, a
// death before a victory. A victory is also held while a revive is on offer
// (dropped when the defeat panel opens) and while a panel stops time.
class GameScene : public SceneBase {
  SK_COMPONENT(GameScene, SceneBase)

 public:
  enum class State { waiting = 0, playing = 1, failed = 2, succeed = 3, state31 = 4 };

  static constexpr const char* kSceneName = "GameScene";
  static constexpr float kLowHealth = 0.333f;
  // Game time after which a victory held behind a time-stopping panel is taken.
  static constexpr float kAfterTimeStop = 0.0001f;

  Page page() const override { return Page::gameScene; }

  State state() const { return mState; }
  Level* currentLevel() const { return mCurrentLevel; }
  LevelData* levelData() const;
  Skarnoth::Player* player() const;
  Skarnoth::HeadStone* headStone() const;
  engine::GameObject* enemySpawner() const { return mEnemySpawner.get(); }
  Joystick* joystick() const;
  GameSceneExpBar* expBar() const;
  GameSceneMagnet* magnet() const;
  GameSceneCollectBox* collectBox() const;
  bool magnetHasGetted() const { return mMagnetHasGetted; }
  bool victoryHeld() const { return mHeldVictory; }
  bool failureHeld() const { return mHeldFailure; }
  // Whole seconds as minutes and seconds, "mm:ss"; minutes are not capped.
  static std::string FormatClock(float seconds);
  // The scene's live root, or null.
  static GameScene* current();

  // Handlers of the battle's events.
  void TriggerGameSucceeded();
  void OnSceneItemCollected(Skarnoth::SceneItem* sceneItem);
  void OnEntityBeAttack(engine::Component* attacker, Skarnoth::Entity* entity);
  void OnAddNewCard(const CardTemplate* cardTemplate);
  void OnExpChanged();
  void OnClickMagnet();
  void OnMagnetUsed();
  void OnClickPause();
  void OnTouchFullScreenEventBegin(engine::PointerEventData& pointer);
  void OnDragFullScreenEvent(engine::PointerEventData& pointer);
  void OnTouchFullScreenEventEnd(engine::PointerEventData& pointer);

  // Panel callbacks.
  void Refresh31Exp();
  void OnTreasureChosen(GameSceneTreasurePanel* panel, int coinNumber, bool getall);
  void OnContinueChosen(bool reborn);

  // Timer calls by name.
  void OnRefreshGameTimeDisplay();
  void OnDelayShowContinue();
  void OnDelayShowResultFailed();
  void OnDelayShowResultSucceed();
  void OnApplyHeldEnd();

  void StartGame();
  void TriggerGameFailed();
  static void RegisterMethods(engine::MethodBuilder<GameScene>& b);
  void StopGame();
  void CreatePlayer();
  void HideResultUI();
  void RegistFullScreenEvent();
  void UnregistFullScreenEvent();

  // Nodes of the scene, found below the root first, then in the scene's
  // other top-level objects.
  engine::Transform* ccArt3DTransform() { return Node(mArt3D, "Art3D"); }
  engine::Transform* ccCanvasTransform() { return Node(mCanvasNode, "Canvas"); }
  engine::Transform* ccFollowCameraTransform() { return Node(mFollowCameraNode, "FollowCamera"); }
  engine::Transform* ccredScreenTransform() { return Node(mRedScreen, "redScreen"); }
  engine::Transform* ccfullScreenEventTransform() { return Node(mFullScreenEvent, "fullScreenEvent"); }
  engine::Transform* ccpauseBtnTransform() { return Node(mPauseBtn, "pauseBtn"); }
  engine::Transform* cctopLayerTransform() { return Node(mTopLayer, "topLayer"); }
  engine::Transform* ccbottomLayerTransform() { return Node(mBottomLayer, "bottomLayer"); }
  engine::Transform* ccpopupLayerTransform() { return Node(mPopupLayer, "popupLayer"); }
  engine::Transform* ccgameTimeTransform() { return Node(mGameTime, "gameTime"); }
  engine::Canvas* ccCanvas_Canvas();
  engine::Image* ccredScreen_Image();
  UGUIEvent* ccfullScreenEvent_UGUIEvent();
  CustomButton* ccpauseBtn_CustomButton();
  engine::Text* ccgameTime_Text();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Transform* Node(engine::Ref<engine::Transform>& cache, const char* name);
  bool HeroAlive() const;
  // Applies a run end held while a panel was open; true when the run ended.
  bool ApplyHeldEnd();
  void BackToPlaying();
  void HoldPickup(const Skarnoth::SceneItem& item);
  void ApplyHeldPickups();
  void OpenTreasurePanel(int coins);
  void ShowResultFailedNow();
  int RebornLimit() const;

  State mState = State::waiting;
  engine::Ref<engine::GameObject> mEnemySpawner;
  Level* mCurrentLevel = nullptr;
  engine::Ref<Joystick> mJoystick;
  engine::Ref<Skarnoth::HeadStone> mPlayerHeadStone;
  engine::Ref<Skarnoth::Player> mPlayer;
  engine::Ref<GameSceneExpBar> mGameSceneExpBar;
  engine::Ref<GameSceneMagnet> mGameSceneMagnet;
  engine::Ref<GameSceneCollectBox> mGameSceneCollectBox;
  bool mMagnetHasGetted = false;

  // Which panel put the run in state31, so that only its answer returns it.
  enum class Panel31 { none, cards, treasure };
  Panel31 mPanel31 = Panel31::none;
  bool mContinueOpen = false;
  // A revive is on offer: the next hero is made reborn at mDeathPosition,
  // on the grave when there is one.
  bool mRebornPending = false;
  bool mHeldVictory = false;
  // A result panel has fixed the reward: kills no longer count.
  bool mResultShown = false;
  bool mHeldFailure = false;
  engine::Vector3 mDeathPosition{};
  // What reached the hero while a card or treasure panel was open.
  struct HeldPickups {
    int64_t coins = 0, exp = 0, hp = 0;
    std::vector<int> treasures;
    bool empty() const { return coins == 0 && exp == 0 && hp == 0 && treasures.empty(); }
  };
  HeldPickups mHeldPickups;
  bool mSubscribed = false;
  bool mTouchBound = false;
  engine::Vector2 mPressPosition{};
  LevelData* mLevelData = nullptr;
  engine::Tweener mRedScreenTween;
  bool mHasRedScreenTween = false;

  engine::Ref<engine::Transform> mArt3D, mCanvasNode, mFollowCameraNode, mRedScreen, mFullScreenEvent, mPauseBtn,
      mTopLayer, mBottomLayer, mPopupLayer, mGameTime;

  static inline engine::Ref<GameScene> sCurrent;
};
