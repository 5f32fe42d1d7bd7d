#pragma once
#include <map>
#include <vector>

#include "data/Enums.h"
#include "dialogs/PopupPanel.h"
#include "engine/core/Event.h"
#include "engine/time/Time.h"

class GameScene31PanelCardItem;
class LevelData;
struct CardTemplate;
struct LevelPlayerExpTemplate;

// The level-up panel: the run stops, the icons of the cards held show in two
// rows, and three cards drawn from the run's pool wait for a tap. The
// experience row reached decides whether rerolls (free from a stored count,
// or for a rewarded advert that refills it) and taking all three (for a
// rewarded advert) are offered. The panel closes itself after a pick and
// raises onManualDestroy once its object is gone.
class GameScene31Panel : public PopupPanel {
  SK_COMPONENT(GameScene31Panel, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameScene31Panel";
  static constexpr int kCardCount = 3;
  static constexpr int kHeldSlots = 6;

  // The panel under `parent`; null (and a log line) when the template is missing.
  static GameScene31Panel* Create(engine::Transform* parent);

  // Raised once, right after the panel's object was destroyed at the end of
  // its closing animation (the popup stack and the time scale are restored).
  engine::Event<> onManualDestroy;

  std::vector<GameScene31PanelCardItem*> mCards;
  LevelData* mCurrentLevelData = nullptr;
  const LevelPlayerExpTemplate* mCurrentPlayerExp = nullptr;

  void OnClickRandom();
  void OnClickGetfreeRandom();
  void OnClickGetAll();
  void OnClickGetCard(GameScene31PanelCardItem* face);

  // Sets the row's child images to the held cards' icons in the order the
  // groups were first taken; the slots left over turn transparent.
  static void DisplayCards(const std::map<cardGroup, const CardTemplate*>& cards, const LevelData* run,
                           engine::GameObject* row);
  void Random3Cards();
  void RefreshRandomBtn();
  void DisableOperate();
  void GetCard(GameScene31PanelCardItem* face);
  void Hide();

  bool closing() const { return mClosing; }

 protected:
  void Awake() override;
  void OnDestroy() override;
  std::vector<engine::Transform*> popupTransforms() override;

 private:
  bool mClosing = false;
  engine::TimeStop mTimeStop;
};
