#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/TalentManager.h"

// The progression models' part of the start-up. The hero, level and talent
// managers are created in this order so that their permanent bonuses enter the
// attribute registry in that order: the selected hero's level bonus, then the
// advert bonuses of the chests taken (level and chest order), then the
// talents' bonuses. Then the services read the levels, the selected hero and
// the selected level's run through the progress source.
void GameManager::CreateManagers() {
  Singleton<PlayerManager>::Create();
  Singleton<LevelManager>::Create();
  Singleton<TalentManager>::Create();

  SetProgressSource([] {
    GameProgress p;
    if (const LevelManager* levels = LevelManager::instance()) {
      if (const Level* max = levels->max()) {
        p.maxLevelNumber = max->index + 1;
        p.maxLevel = max->template_;
      }
      if (const Level* selected = levels->selected()) {
        p.selectedLevelNumber = selected->index + 1;
        const LevelData& run = *selected->levelData;
        p.gameTime = run.gameTime();
        p.killNumber = run.killNumber;
        p.coinCount = run.coinCount;
        p.rebornTimes = run.rebornTimes;
        p.getallCardTimes = run.getallCardTimes;
        p.randomCardTimes = run.randomCardTimes;
        p.failTimes = selected->failTimes;
      }
    }
    if (const PlayerManager* heroes = PlayerManager::instance())
      if (const PlayerData* hero = heroes->selected()) {
        p.selectedHeroKey = hero->key();
        p.selectedHeroLevel = hero->level;
      }
    return p;
  });
}

void GameManager::DestroyManagers() {
  SingletonTestAccess::Reset<TalentManager>();
  SingletonTestAccess::Reset<LevelManager>();
  SingletonTestAccess::Reset<PlayerManager>();
  // Their class-wide events go with them: a handler left there by one run
  // of the services must never be called by the next.
  PlayerManager::onSelectChanged.Clear();
  PlayerManager::onCheckChanged.Clear();
  LevelChestRewards::onGetted.Clear();
}
