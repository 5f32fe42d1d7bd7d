/*
 * Declares a page that answers events by raising flags. The handlers defined inline do no drawing:
 * a coin change marks the buttons, and a hero's upgrade marks the hero's details and the buttons
 * together. The private refresh methods are split along the same line, one for details and one for
 * buttons. The page also holds references to its slots and grid cells, a plain pointer to a hero,
 * and the event handles needed to unsubscribe.
 */
#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/ScrollRectSwapper.h"
#include "frame/VoskUtils.h"
#include "home/BasePage.h"
#include "home/HomeScenePage.h"

// Forward declarations are enough here, because these types appear only as pointers, references or
// arguments of Ref; code that calls their members has to include the full headers.
class PlayerData;
class HomeScenePlayerPageItem;
class HomeScenePlayerPageCardItem;

// The hero tab: the hero on show (the manager's checked hero) with its name,
// preview, attack bonus and health, its four hero-card slots and the buttons
// that act on it (buy for coins or an advert, level up, refill stamina), and
// below a scrolling grid of every hero; a tap on a cell shows that hero.
class HomeScenePlayerPage : public BasePage {
  SK_COMPONENT(HomeScenePlayerPage, BasePage)

 public:
  using Image = engine::Image;
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeScenePlayerPage";
  static constexpr int kCardSlots = 4;

  static HomeScenePlayerPage* Create(engine::Transform* parent);

  void Initialize(HomeScenePage* homePage) override;
  void Enter() override;
  void Leave() override;

  // The new count is ignored, so several coin changes before the flag is lowered ask for no more
  // than one redraw.
  void OnCoinChanged(int) { mButtonDirty = true; }
  void OnCheckChanged();
  void OnSelectChanged();
  void OnPlayerGetted(PlayerData& hero);
  // The hero passed in is not looked at, so an upgrade of any hero that reaches this handler
  // raises the flags. mUpgrade records the cause, which the two dirty flags alone cannot tell.
  void OnPlayerUpgrade(PlayerData&) {
    mUpgrade = true;
    mPlayerInfoDirty = true;
    mButtonDirty = true;
  }
  void OnClickUpgrade();
  void OnClickCoinGet();
  void OnClickAdGet();
  void OnClickRecoverStamina();
  void OnAdGetRewarded(bool success);
  void OnRecoverStaminaRewarded(bool success);
  engine::GameObject* CreatePlayerCell();

  PlayerData* lastCheckedPlayer() const { return mLastCheckedPlayer; }
  engine::GameObject* lastPlayer() const { return mLastPlayer.get(); }
  const std::vector<engine::Ref<HomeScenePlayerPageCardItem>>& cardItems() const { return mPlayerPageCardItems; }
  const std::vector<engine::Ref<HomeScenePlayerPageItem>>& playerItems() const { return mPlayerItems; }
  bool upgradePending() const { return mUpgrade; }
  bool playerInfoDirty() const { return mPlayerInfoDirty; }
  bool buttonDirty() const { return mButtonDirty; }

  // An entry's name becomes part of its accessors: CC_NODE(name) is read as ccname() and
  // CC_COMPONENT(name, Text) as ccname_Text(). Renaming an entry therefore changes the calls as
  // well.
  CC_NODE(playerNode)
  CC_NODE(lockNode)
  CC_NODE(selectPlayerTips)
  CC_NODE(name)
  CC_COMPONENT(name, Text)
  CC_NODE(attributeNode)
  CC_NODE(atkAttIcon)
  CC_NODE(hpAttIcon)
  CC_NODE(atkAtt)
  CC_COMPONENT(atkAtt, Text)
  CC_NODE(hpAtt)
  CC_COMPONENT(hpAtt, Text)
  CC_NODE(atkUpgradeTips)
  CC_COMPONENT(atkUpgradeTips, Image)
  CC_NODE(hpUpgradeTips)
  CC_COMPONENT(hpUpgradeTips, Image)
  CC_NODE(playerCardNode)
  CC_NODE(maxLevelBtn)
  CC_NODE(upgradeBtn)
  CC_NODE(upgradeLevel)
  CC_COMPONENT(upgradeLevel, Text)
  CC_NODE(upgradeLevelNext)
  CC_COMPONENT(upgradeLevelNext, Text)
  CC_NODE(upgradePrice)
  CC_COMPONENT(upgradePrice, Text)
  CC_NODE(coinGetBtn)
  CC_NODE(coinGetPrice)
  CC_COMPONENT(coinGetPrice, Text)
  CC_NODE(adGetBtn)
  CC_NODE(adGetBtnbg)
  CC_COMPONENT(adGetBtnbg, Image)
  CC_NODE(recoverStaminaBtn)
  CC_NODE(recoverStaminaValue)
  CC_COMPONENT(recoverStaminaValue, Text)
  CC_NODE(ScrollView)
  CC_COMPONENT(ScrollView, ScrollRectSwapper)

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void RefreshPlayerInfo();
  void RefreshBtns();
  void ReleaseLastCheckedPlayer();
  void FlyUpgradeTips(const std::vector<Image*>& images);
  void Popout(const std::vector<engine::GameObject*>& objects);
  bool HeroLive() const;

  std::vector<engine::Ref<HomeScenePlayerPageCardItem>> mPlayerPageCardItems;
  std::vector<engine::Ref<HomeScenePlayerPageItem>> mPlayerItems;
  // Owns nothing: heroes belong to the player manager, and IsLivePlayerData tells whether one
  // still does.
  PlayerData* mLastCheckedPlayer = nullptr;
  engine::Ref<engine::GameObject> mLastPlayer;
  bool mPlayerInfoDirty = false;
  bool mButtonDirty = false;
  bool mUpgrade = false;
  bool mInitialized = false;
  engine::Tweener mLockFade;
  // A handle's type follows its event's signature, and 0 means that nothing is subscribed.
  engine::Event<int>::Handle mCoinHandle = 0;
  engine::Event<>::Handle mCheckHandle = 0, mSelectHandle = 0;
  engine::Event<PlayerData&>::Handle mGettedHandle = 0, mUpgradeHandle = 0;
};
