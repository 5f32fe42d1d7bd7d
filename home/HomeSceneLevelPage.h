#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Messages.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/ScrollRectSwapper.h"
#include "frame/VoskUtils.h"
#include "home/BasePage.h"

class Level;
class PlayerData;

// The battle tab's page: a carousel of every level (dragged on "bg",
// snapped to a level on release, or stepped with the arrows), the shown
// level's title, badges and best time or lock notice, the selected hero's
// stamina with its refill countdown, the level's chest button and the play
// button that spends stamina and starts the run.
class HomeSceneLevelPage : public BasePage {
  SK_COMPONENT(HomeSceneLevelPage, BasePage)

 public:
  using Image = engine::Image;
  using Text = engine::Text;
  using PointerEventData = engine::PointerEventData;

  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeSceneLevelPage";
  // The width of one level cell in canvas units.
  static constexpr float sLevelItemWidth = 500.f;

  // A page from its template under `parent`; null (logged) when the
  // template cannot be made.
  static HomeSceneLevelPage* Create(engine::Transform* parent);
  static engine::GameObject* CreateLevelCell();

  void Initialize(HomeScenePage* homePage) override;
  void Enter() override;
  void Leave() override;

  void OnNotifyLevelDisplayChanged(int index);
  void OnTickBySeconds();
  // Content x <-> level index (the nearest level, halves to the even one,
  // held inside the list).
  int PosX2LevelIndex(float x) const;
  float LevelIndex2PosX(int index) const;
  void Slide2LevelIndex(int index);
  void RefreshChest();
  void OnLevelChestRewardsGetted();

  void OnTouchBGBegin(PointerEventData& e);
  void OnDragBG(PointerEventData& e);
  void OnTouchBGEnd(PointerEventData& e);
  void OnClickLeft();
  void OnClickRight();
  void OnClickPlay();
  void OnClickChest();
  void OnStaminaPlayerChanged(PlayerData* player);

  static void RegisterMethods(engine::MethodBuilder<HomeSceneLevelPage>& b) {
    b.Add("OnTickBySeconds", &HomeSceneLevelPage::OnTickBySeconds);
  }

  int currentDisplayLevelIndex() const { return mCurrentDisplayLevelIndex; }
  Level* currentLevel() const { return mCurrentLevel; }
  float scrollViewWidth() const { return mScrollViewWidth; }
  float canvasScaleFactor() const { return mCanvasScaleFactor; }
  bool chestBoxDirty() const { return mChestBoxDirty; }
  engine::RectTransform* scrollContent() const { return mScrollContent.get(); }
  // The list's cell pitch C = (W + 500) / 2.
  float cellWidth() const { return (mScrollViewWidth + sLevelItemWidth) * 0.5f; }

  CC_NODE(bg)
  CC_NODE(mapList)
  CC_COMPONENT(mapList, ScrollRectSwapper)
  CC_NODE(left)
  CC_COMPONENT(left, CustomButton)
  CC_NODE(right)
  CC_COMPONENT(right, CustomButton)
  CC_NODE(name)
  CC_COMPONENT(name, Text)
  CC_NODE(newTips)
  CC_COMPONENT(newTips, Image)
  CC_NODE(newText)
  CC_COMPONENT(newText, Text)
  CC_NODE(lastPlayTips)
  CC_NODE(lastPlayText)
  CC_COMPONENT(lastPlayText, Text)
  CC_NODE(maxgametime)
  CC_COMPONENT(maxgametime, Text)
  CC_NODE(playNode)
  CC_NODE(play)
  CC_COMPONENT(play, CustomButton)
  CC_NODE(staminaCostValue)
  CC_COMPONENT(staminaCostValue, Text)
  CC_NODE(lockedNode)
  CC_NODE(lockInfo)
  CC_COMPONENT(lockInfo, Text)
  CC_NODE(levelDescription)
  CC_COMPONENT(levelDescription, Text)
  CC_NODE(staminaPlayerIcon)
  CC_COMPONENT(staminaPlayerIcon, Image)
  CC_NODE(staminaValue)
  CC_COMPONENT(staminaValue, Text)
  CC_NODE(staminaProgress)
  CC_COMPONENT(staminaProgress, Image)
  CC_NODE(staminaCountdown)
  CC_COMPONENT(staminaCountdown, Text)
  CC_NODE(staminaIcon)
  CC_NODE(chest)
  CC_COMPONENT(chest, CustomButton)
  CC_NODE(chestIcon)
  CC_COMPONENT(chestIcon, Image)
  CC_NODE(chestreddot)
  CC_COMPONENT(chestreddot, Image)
  CC_NODE(MoreGameNativeTemplate)

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  int LevelCount() const;
  void StopContentTweens();
  void TweenContentTo(float x, float duration);

  engine::Ref<engine::RectTransform> mScrollContent;
  int mCurrentDisplayLevelIndex = -1;
  float mScrollViewWidth = 100.f;
  float mCanvasScaleFactor = 1.f;
  Level* mCurrentLevel = nullptr;
  bool mChestBoxDirty = true;
  bool mInitialized = false;
  engine::Event<>::Handle mChestHandle = 0;
};
