#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Attribute.h"
#include "data/Tables.h"
#include "engine/core/Event.h"
#include "base/Singleton.h"

class PlayerData;

// One hero-card slot: a chain of card rows (level k uses entry k - 1), with
// its stored level and a lock by hero level.
class PlayerCardData {
 public:
  PlayerCardData(PlayerData* owner, const PlayerCardTemplate* card, int slotIndex);

  PlayerData* player() const { return mPlayer; }
  const std::vector<const PlayerCardTemplate*>& cards() const { return mCards; }
  const PlayerCardTemplate* mainCard() const { return mCards.front(); }
  const PlayerCardTemplate* currentCard() const { return mCards[static_cast<size_t>(level - 1)]; }
  // Only below the top level; null at the top.
  const PlayerCardTemplate* nextCard() const {
    return isMaxLevel() ? nullptr : mCards[static_cast<size_t>(level)];
  }
  int maxLevel() const { return static_cast<int>(mCards.size()); }
  bool isMaxLevel() const { return level >= maxLevel(); }
  bool locked() const;
  const std::string& dataKeyLevel() const { return mDataKey_Level; }

  // Raises the level by one, stores it, raises onUpgrade and reports
  // "zq_upgrade_playercard". At the top level the level stays and the rest
  // still happens; the answer says whether the level rose.
  bool Upgrade();

  int level = 1;
  engine::Event<PlayerCardData&> onUpgrade;

 private:
  PlayerData* mPlayer;
  std::vector<const PlayerCardTemplate*> mCards;
  std::string mDataKey_Level;
};

// One hero: owned flag, level, its own stamina pool refilled by the wall
// clock, the level bonus and the hero-card slots. Stamina is brought up to
// date whenever it is read; no timer runs.
class PlayerData {
 public:
  PlayerData(const PlayerTemplate* row, int index);
  PlayerData(const PlayerData&) = delete;
  PlayerData& operator=(const PlayerData&) = delete;

  int indexInList = 0;
  const PlayerTemplate* template_ = nullptr;
  bool getted = false;
  bool isNew = false;
  int level = 1;
  std::vector<AttributeUnitRef> incrementUnits;
  std::vector<std::unique_ptr<PlayerCardData>> playerCards;
  // The interface's own cell for the hero; the model never reads it.
  std::any tag;

  const std::string& key() const { return template_->key; }
  const std::string& id() const { return mId; }
  int maxLevel() const { return static_cast<int>(template_->incrementLevelList.size()); }
  bool isMaxLevel() const { return level >= maxLevel(); }
  // The row of the current level (null when the hero row lists none).
  const PlayerLevelTemplate* playerLevelTemplate() const;
  int maxStamina() const { return template_->maxStamina; }
  // Locked until the number of the furthest unlocked level reaches unlockLevel.
  bool locked() const;
  bool selected() const;
  bool hasChecked() const;

  // Brought up to date first; may lie above maxStamina.
  int stamina();
  // Seconds until the next recovery step: 0 when full (or when the row
  // recovers nothing), never more than one interval.
  int staminaRecoverCountdown();
  // False, and nothing spent, when there is not enough.
  bool CostStamina(int cost, const std::string& way);
  // No upper bound.
  void RecoverStamina(int amount, const std::string& way);
  // Makes the hero owned: stores it, reports "zq_get_hero" and raises
  // onGetted, also for a hero owned already; the answer says whether it was
  // newly owned.
  bool Get(const std::string& way);
  // Raises the level by one, stores it, re-applies the bonus of a selected
  // hero and raises onUpgrade; at the top level the level stays and the rest
  // still happens. The answer says whether the level rose.
  bool Upgrade();
  void Select();
  void Check();

  void RefreshIncrementAttributeUnits();
  void ClearIncrementAttributeUnits();

  int64_t staminaStartRecoverTime() const { return mStaminaStartRecoverTime; }

  engine::Event<PlayerData&> onGetted;
  engine::Event<PlayerData&> onUpgrade;

 private:
  void RefreshStamina();
  void StoreStamina();

  std::string mId;
  std::string mKeyStart, mKeyStamina, mKeyGetted, mKeyLevel;
  int mCurrentStamina = 0;
  int64_t mStaminaStartRecoverTime = 0;
};

// The hero roster in table order, the selected hero (the one that plays and
// pays stamina) and the checked hero (the one shown on the hero page).
class PlayerManager : public Singleton<PlayerManager> {
 public:
  PlayerManager();
  ~PlayerManager();

  std::vector<std::unique_ptr<PlayerData>> players;
  std::map<std::string, PlayerData*> playerKeyValues;

  PlayerData* selected() const { return mSelected; }
  PlayerData* checkedPlayer() const { return mCheckedPlayer; }
  void SetSelected(PlayerData* hero);
  void SetCheckedPlayer(PlayerData* hero);
  bool existNewPlayer() const;
  void ClearPlayersNewTag();

  static inline engine::Event<> onSelectChanged;
  static inline engine::Event<> onCheckChanged;

 private:
  PlayerData* mSelected = nullptr;
  PlayerData* mCheckedPlayer = nullptr;
};
