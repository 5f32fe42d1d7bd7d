#pragma once
#include "battle/Entity.h"
#include "battle/SceneItem.h"
#include "battle/Spawner.h"
#include "battle/World.h"
#include "data/GameManagerTexts.h"
#include "dialogs/PopupPanel.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"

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
  Skarnoth::World::onEntityRemoved.Clear();
  Skarnoth::Entity::onBeAttack.Clear();
  Skarnoth::SceneItem::onCollected.Clear();
  Skarnoth::Spawner::onTriggerCompleteGame.Clear();
}

}  // namespace testing_support
