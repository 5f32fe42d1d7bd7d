#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

class PlayerData;

// One cell of the hero grid. The recycling grid hands it a hero by the
// message "OnCellDataChanged", so one cell shows different heroes over its
// life. It shows the hero's icon and state (locked, not owned, owned with
// level and stamina, selected, on show, new); a tap selects an owned hero
// and shows the hero on the page, or says why a locked hero is not ready.
class HomeScenePlayerPageItem : public engine::Component {
  SK_COMPONENT(HomeScenePlayerPageItem, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeScenePlayerPageItem";

  static void RegisterMethods(engine::MethodBuilder<HomeScenePlayerPageItem>& b) {
    b.Add("OnCellDataChanged", &HomeScenePlayerPageItem::OnCellDataChanged);
  }

  // A cell from its template, without a parent; null (logged) when the
  // template cannot be made.
  static HomeScenePlayerPageItem* Create();

  // The grid's entry: a PlayerData*. Anything else is reported and ignored.
  void OnCellDataChanged(const engine::MessageArg& data);
  void SetPlayerData(PlayerData* hero);
  void Dirty() { mIsDirty = true; }
  void OnPlayerUpgrade(PlayerData&) { mIsDirty = true; }
  void OnClick();

  PlayerData* playerData() const { return mPlayerData; }
  bool isDirty() const { return mIsDirty; }

  CC_NODE(bg)
  CC_COMPONENT(bg, Image)
  CC_NODE(icon)
  CC_COMPONENT(icon, Image)
  CC_NODE(select)
  CC_NODE(check)
  CC_NODE(notget)
  CC_NODE(level)
  CC_NODE(levelValue)
  CC_COMPONENT(levelValue, Text)
  CC_NODE(stamina)
  CC_NODE(staminaProgress)
  CC_COMPONENT(staminaProgress, Image)
  CC_NODE(staminaValue)
  CC_COMPONENT(staminaValue, Text)
  CC_NODE(reddot)
  CC_COMPONENT(reddot, Image)

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Step();
  void RefreshUI();
  void ReleasePlayerData();

  PlayerData* mPlayerData = nullptr;
  bool mIsDirty = false;
  int mRecordStamina = -1;
  engine::Event<PlayerData&>::Handle mUpgradeHandle = 0;
  engine::Event<>::Handle mCheckHandle = 0, mSelectHandle = 0;
};

// The hero still belongs to the live hero manager (heroes go with it).
bool IsLivePlayerData(const PlayerData* hero);
