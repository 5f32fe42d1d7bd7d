#pragma once
#include <map>
#include <string>
#include <vector>

#include "data/Attribute.h"
#include "data/Tables.h"
#include "engine/core/Event.h"

class Level;

// The state of one run on a level: counters, the in-run experience level, the
// run timer on the engine's scaled clock, the bonuses in force only during the
// run, and the card pool with its one-in-three draw. One per level, reused by
// every run: Start prepares a run, Clear ends it.
//
// Random draws, in order (all through engine::Platform::Random().Range(int, int)):
//   Random3Cards: one Range(0, left) per pool entry while admitting candidates,
//     then for each of the three draws Range(0, total weight) when the total is
//     above 0, and Range(0, candidates left) when the weights chose nothing
//     and candidates remain;
//   RandomMaxStarCard: one Range(0, entries of the highest star) when that
//     star is above 1, else the calls of Random3Cards.
class LevelData {
 public:
  explicit LevelData(Level* level);
  LevelData(const LevelData&) = delete;
  LevelData& operator=(const LevelData&) = delete;

  Level* targetLevel = nullptr;
  int killNumber = 0;
  int coinCount = 0;
  int expCount = 0;
  int playerExpLevel = 1;
  int rebornTimes = 0;
  int randomCardTimes = 0;
  int getallCardTimes = 0;

  std::vector<const PlayerCardTemplate*> playerCards;
  std::vector<AttributeUnitRef> playerCardsAttIncrementUnits;
  // Built at the first run on the level, then kept for the process.
  std::vector<AttributeUnitRef> levelAttIncrementUnits;
  bool hasLevelAttIncrementUnits = false;

  std::vector<const CardTemplate*> cardPool;
  std::vector<const CardTemplate*> allCards;
  std::map<cardGroup, const CardTemplate*> attributeCards;
  std::map<cardGroup, const CardTemplate*> skillCards;
  std::vector<AttributeUnitRef> cardAttIncrementUnits;

  engine::Event<const CardTemplate*> onAddNewCard;
  engine::Event<> onKillNumberChanged;
  engine::Event<> onCoinCountChanged;
  engine::Event<> onExpChanged;

  void Start();
  void Clear();

  void StartRecord();
  void PauseRecord();
  void ResumeRecord();
  float gameTime() const;
  bool isRecording() const { return mIsRecording; }

  void AddKillNumber(int n);
  void AddCoin(int n);
  void AddExp(int n);
  void UpgradeGameLevel();
  void TriggerReborn() { ++rebornTimes; }
  void AddRandomCardTimes() { ++randomCardTimes; }
  void AddGetallCardTimes() { ++getallCardTimes; }

  // Null when the level row has no experience rows (or none at that level).
  const LevelPlayerExpTemplate* currentPlayerExpTemplate() const;
  const LevelPlayerExpTemplate* nextPlayerExpTemplate() const;
  bool isMaxPlayerExpLevel() const;
  bool canUpgradeGameLevel() const;
  float playerExpLevelProgress() const;
  std::string playerExpLevelDescription() const;

  // Entries without a card row are skipped.
  void AddCard2Pool(const std::vector<const CardTemplate*>& cards);
  void AddNewCard(const CardTemplate* card, const std::string& method);
  // At most three cards, sorted by ascending order (stable); the pool is left as it is.
  std::vector<const CardTemplate*> Random3Cards() const;
  // The treasure's card; null when there is none to give.
  const CardTemplate* RandomMaxStarCard() const;

 private:
  std::vector<const LevelPlayerExpTemplate*> ExpRows() const;

  float mStartRecordTime = 0.f;
  float mRecordTime = 0.f;
  bool mIsRecording = false;
};
