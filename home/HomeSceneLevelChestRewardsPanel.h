#pragma once
#include "engine/core/Component.h"
#include "engine/core/Messages.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/ScrollRectSwapper.h"
#include "frame/VoskUtils.h"

class Level;
class LevelChestRewards;

// One row of the chest rewards panel: a chest's opening condition and, once
// it is open, its coin reward (a tap) and its advert reward (more coins and
// a lasting bonus), each taken once.
class HomeSceneLevelChestRewardsItem : public engine::Component {
  SK_COMPONENT(HomeSceneLevelChestRewardsItem, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;
  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeSceneLevelChestRewardsItem";

  // A row from its template, without a parent; null (logged) when the
  // template cannot be made.
  static engine::GameObject* Create();

  // The list's binding: a LevelChestRewards* entry.
  void OnCellDataChanged(const engine::MessageArg& data);
  static void RegisterMethods(engine::MethodBuilder<HomeSceneLevelChestRewardsItem>& b) {
    b.Add("OnCellDataChanged", &HomeSceneLevelChestRewardsItem::OnCellDataChanged);
  }

  // Redraws the row from its chest's state; nothing before a binding.
  void Refresh();
  void OnClickGet();
  void OnClickGetfree();
  void OnGetfreeRewarded(bool success);

  LevelChestRewards* chest() const { return mLevelChestReward; }

  CC_NODE(title)
  CC_COMPONENT(title, Text)
  CC_NODE(titleBox)
  CC_COMPONENT(titleBox, Image)
  CC_NODE(normalNode)
  CC_NODE(getfreeNode)
  CC_NODE(normalBg)
  CC_COMPONENT(normalBg, Image)
  CC_NODE(getfreeBg)
  CC_COMPONENT(getfreeBg, Image)
  CC_NODE(normalCoinRewards)
  CC_COMPONENT(normalCoinRewards, Text)
  CC_NODE(get)
  CC_COMPONENT(get, CustomButton)
  CC_NODE(normalRewardGetted)
  CC_NODE(getfreeCoinRewards)
  CC_COMPONENT(getfreeCoinRewards, Text)
  CC_NODE(getfreeRewardIcon)
  CC_COMPONENT(getfreeRewardIcon, Image)
  CC_NODE(getfreeRewardDesc)
  CC_COMPONENT(getfreeRewardDesc, Text)
  CC_NODE(getfree)
  CC_COMPONENT(getfree, CustomButton)
  CC_NODE(getfreeRewardGetted)

 protected:
  void Awake() override;

 private:
  LevelChestRewards* mLevelChestReward = nullptr;
};

// The chests of one level in a scrolling list, over the level page under
// the tab bar's "popup" node; closed only by its close button.
class HomeSceneLevelChestRewardsPanel : public engine::Component {
  SK_COMPONENT(HomeSceneLevelChestRewardsPanel, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeSceneLevelChestRewardsPanel";

  // A panel for `level` under `parent`; nothing (logged) without a level or
  // when the template cannot be made.
  static void Create(Level* level, engine::Transform* parent);

  void Init(Level* level);
  void OnClickClose();
  static engine::GameObject* CreateChestRewardsCell() { return HomeSceneLevelChestRewardsItem::Create(); }

  CC_NODE(close)
  CC_COMPONENT(close, CustomButton)
  CC_NODE(view)
  CC_COMPONENT(view, ScrollRectSwapper)

 protected:
  void Awake() override;
};
