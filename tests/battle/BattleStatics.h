#pragma once
#include "battle/BattleEvents.h"
#include "battle/Entity.h"
#include "battle/SceneItem.h"
#include "battle/Spawner.h"
#include "battle/World.h"
#include "data/GameManagerTexts.h"
#include "dialogs/PopupPanel.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"

namespace Skarnoth {

// The battle's class-wide events as their owners hold them, so that a test
// can raise one (or drop its handlers) as the owning class would.
struct BattleEventsForTests {
  static auto& beAttack() { return BattleEvents::beAttack; }
  static auto& collected() { return BattleEvents::collected; }
  static auto& triggerCompleteGame() { return BattleEvents::triggerCompleteGame; }
  static auto& entityRemoved() { return BattleEvents::entityRemoved; }
};

}  // namespace Skarnoth

namespace testing_support {

// Class-wide state a run leaves behind (battle events, the enemy list,
// scene-change and sound bookkeeping), cleared so that tests of runs can
// share one process.
inline void ClearBattleStatics() {
  LoadingScene::ResetForTests();
  Sound2D::ResetForTests();
  SampleSound2D::ResetForTests();
  PopupPanel::onPopupChanged = nullptr;
  GameManagerTexts::sLastTapticPlayTime.clear();
  Skarnoth::World::enemies.clear();
  Skarnoth::BattleEvents::Reset();
}

}  // namespace testing_support
