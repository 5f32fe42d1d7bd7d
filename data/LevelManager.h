#pragma once
#include <memory>
#include <string>
#include <vector>

#include "data/Attribute.h"
#include "data/LevelData.h"
#include "data/Tables.h"
#include "engine/core/Event.h"
#include "base/Singleton.h"

class Level;

// One chest of a level: a coin reward and, for a rewarded advert, a second
// coin reward with permanent bonuses; each taken once.
class LevelChestRewards {
 public:
  LevelChestRewards(Level* owner, const LevelChestRewardsTemplate* row);

  Level* level = nullptr;
  const LevelChestRewardsTemplate* template_ = nullptr;
  std::vector<AttributeUnitRef> attributeUnits;
  bool hasNormalRewardsGetted = false;
  bool hasGetfreeRewardsGetted = false;

  bool hasOpened() const;
  bool canGet() const { return hasOpened() && !hasGetAll(); }
  bool hasGetAll() const { return hasNormalRewardsGetted && hasGetfreeRewardsGetted; }

  // Each reward is paid once: the taken flag is stored before the coins are
  // added, so an interruption between the two can never pay twice. False when
  // it had been taken already.
  bool GetNormalRewards();
  bool GetGetfreeRewards();
  void AddIncrementAttributeUnits();

  const std::string& dataKeyNormal() const { return mDataKey_HasNormalRewardsGetted; }
  const std::string& dataKeyGetfree() const { return mDataKey_HasGetfreeRewardsGetted; }

  static inline engine::Event<> onGetted;

 private:
  std::string mDataKey_HasNormalRewardsGetted;
  std::string mDataKey_HasGetfreeRewardsGetted;
};

// One level: its row, its successor, play and fail counts, best survival
// time, its chests and its run state.
class Level {
 public:
  Level(const LevelTemplate* row, int index);
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  int index = 0;
  Level* next = nullptr;
  const LevelTemplate* template_ = nullptr;
  std::string title;
  int playTimes = 0;
  int failTimes = 0;
  float maxGameTime = 0.f;
  std::unique_ptr<LevelData> levelData;
  std::vector<std::unique_ptr<LevelChestRewards>> chestRewards;

  bool isLocked() const;
  bool isPassed() const;
  bool isMax() const { return next == nullptr; }
  bool hasGetAllChestRewards() const;
  bool canGetChestRewards() const;

  void AddPlayTimes();
  void AddFailTimes();
  void RefreshMaxGameTime();

  const std::string& dataKeyPlayTimes() const { return mDataKey_PlayTimes; }
  const std::string& dataKeyFailTimes() const { return mDataKey_FailTimes; }
  const std::string& dataKeyMaxGameTime() const { return mDataKey_MaxGameTime; }

 private:
  std::string mDataKey_PlayTimes, mDataKey_FailTimes, mDataKey_MaxGameTime;
};

// The levels in table order, the selected level and the furthest unlocked one.
class LevelManager : public Singleton<LevelManager> {
 public:
  LevelManager();
  ~LevelManager();

  std::vector<std::unique_ptr<Level>> levels;
  Level* selected() const { return mSelected; }
  Level* max() const { return mMax; }

  // Any level of the list, locked or not (the callers offer unlocked ones);
  // false, with nothing stored, for an index or level not in the list.
  bool Select(Level* level);
  bool Select(int index);
  // Progress after a won run on the selected level.
  void Complete();
  void UnlockAll();

 private:
  Level* mSelected = nullptr;
  Level* mMax = nullptr;
};
