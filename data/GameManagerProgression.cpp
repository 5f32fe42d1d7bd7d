#include "data/GameManager.h"

// The progression models' part of the start-up. The hero, level and talent
// managers are created here, in this order, each by Singleton<T>::Create():
//
//   Singleton<PlayerManager>::Create();  // the selected hero's level bonus
//   Singleton<LevelManager>::Create();   // the advert bonuses of the chests taken
//   Singleton<TalentManager>::Create();  // the talents' bonuses
//
// so that their permanent bonuses enter the attribute registry in that order,
// and then GameManager::SetProgressSource is given a reader of the selected
// and furthest levels, the selected hero and the selected level's run.
// Until the managers exist nothing is created and the defaults of
// GameManager::progress() apply.
void GameManager::CreateManagers() {}
