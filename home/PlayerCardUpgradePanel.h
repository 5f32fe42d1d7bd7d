#pragma once
#include "dialogs/PopupPanel.h"
#include "engine/core/Event.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

class PlayerCardData;

// The popup of one hero-card chain: its current card (icon, name with level,
// description, attribute lines) and one action: the next level for coins
// when the balance covers it, else for a rewarded advert; a badge at the top
// level. It stays open across upgrades and closes only by its close button.
class PlayerCardUpgradePanel : public PopupPanel {
  SK_COMPONENT(PlayerCardUpgradePanel, PopupPanel)

 public:
  using Image = engine::Image;
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/PlayerCardUpgradePanel";
  // The frame's height over the attribute text's.
  static constexpr float kFrameExtraHeight = 710.f;

  // Opens the popup of `data` under the root canvas's "popupLayer".
  static void Create(PlayerCardData* data);
  static PlayerCardUpgradePanel* current() { return sCurrent.get(); }

  void Show(PlayerCardData* data);
  void Refresh();
  void OnCoinChange(int) { mIsDirty = true; }
  void OnUpgrade(PlayerCardData&) {
    mIsDirty = true;
    mIsUpgrade = true;
  }
  void OnClickClose() { Close(); }
  void OnClickUpgrade();
  void OnClickGetfree();
  void OnGetfreeRewarded(bool success);

  PlayerCardData* playerCardData() const { return mPlayerCardData; }
  bool isDirty() const { return mIsDirty; }

  CC_NODE(frame)
  CC_NODE(icon)
  CC_COMPONENT(icon, Image)
  CC_NODE(name)
  CC_COMPONENT(name, Text)
  CC_NODE(description)
  CC_COMPONENT(description, Text)
  CC_NODE(attDesc)
  CC_COMPONENT(attDesc, Text)
  CC_NODE(maxLevel)
  CC_NODE(lockDescription)
  CC_COMPONENT(lockDescription, Text)
  CC_NODE(upgrade)
  CC_NODE(coinGetPrice)
  CC_COMPONENT(coinGetPrice, Text)
  CC_NODE(getfree)

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool Live() const;

  static inline engine::Ref<PlayerCardUpgradePanel> sCurrent;
  PlayerCardData* mPlayerCardData = nullptr;
  const void* mOwner = nullptr;
  bool mIsDirty = true;
  bool mIsUpgrade = false;
  engine::Tweener mFrameTween;
  engine::Event<int>::Handle mCoinHandle = 0;
  engine::Event<PlayerCardData&>::Handle mUpgradeHandle = 0;
};
