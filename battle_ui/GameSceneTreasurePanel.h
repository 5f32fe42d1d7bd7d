#pragma once
#include <cstdint>
#include <functional>

#include "dialogs/PopupPanel.h"
#include "engine/time/Time.h"

class GameScene31PanelCardItem;
class LevelData;

// The chest panel of a run: the run stops and the chest's coins show with
// one card (among the pool's highest-star cards). "get" takes the coins
// alone; "getall" takes coins, card and a full heal for a rewarded advert.
// The opener pays the coins and heals; the panel grants only the card.
class GameSceneTreasurePanel : public PopupPanel {
  SK_COMPONENT(GameSceneTreasurePanel, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneTreasurePanel";
  // (the panel, the coins, whether everything was taken). Called once. When
  // the template is missing there is no panel: the callback then comes at
  // once with a null panel and the coins alone, so the run goes on.
  using Callback = std::function<void(GameSceneTreasurePanel*, int32_t, bool)>;

  static void Create(engine::Transform* parent, int32_t coinNumber, Callback callback);

  Callback onGetCallback;
  GameScene31PanelCardItem* mCardItem = nullptr;
  LevelData* mLevelData = nullptr;
  int32_t mCoinNumber = 0;

  void Show(int32_t coinNumber, Callback callback);
  void Hide(bool getall, float delay);
  void OnClickGet();
  void OnClickGetAll();

 protected:
  void Awake() override;
  void OnDestroy() override;
  std::vector<engine::Transform*> popupTransforms() override;

 private:
  bool mChosen = false;
  engine::TimeStop mTimeStop;
};
