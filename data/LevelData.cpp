/*
 * Runs the state of a single run. Start registers the bonuses of the unlocked hero cards and of
 * the level, and fills the card pool from the current experience row. UpgradeGameLevel and
 * AddNewCard then widen the pool, Random3Cards and RandomMaxStarCard pick from it without changing
 * it, and AddNewCard takes the picked card out and applies its bonuses. Each unit given to
 * AttributeNotifier also sits in one of three lists, so that Clear can withdraw it. The timer is
 * separate: neither Start nor Clear touches it.
 */
#include "data/LevelData.h"

#include <algorithm>
#include <climits>

#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/TableText.h"
#include "data/UnitList.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"

using engine::Log;

namespace {
// The result is used directly as an index, so the count must be above zero; the callers make sure
// of that first.
int RandomIndex(size_t count) { return engine::Platform::Random().Range(0, static_cast<int>(std::min<size_t>(count, INT_MAX))); }

// Drops one entry at most, so a card pooled twice keeps its other entry. A card not in the list
// changes nothing, which lets AddNewCard accept cards that were never pooled.
void RemoveFirst(std::vector<const CardTemplate*>& list, const CardTemplate* card) {
  auto it = std::find(list.begin(), list.end(), card);
  if (it != list.end()) list.erase(it);
}
}  // namespace

LevelData::LevelData(Level* level) : targetLevel(level) {}

// Missing rows are dropped before indexing, so later rows move up: with A, null, C the run has two
// experience levels and level 2 uses C.
std::vector<const LevelPlayerExpTemplate*> LevelData::ExpRows() const {
  std::vector<const LevelPlayerExpTemplate*> rows;
  for (const LevelPlayerExpTemplate* row : targetLevel->template_->playerExpList)
    if (row) rows.push_back(row);
  return rows;
}

// --- run ---------------------------------------------------------------------------------------

void LevelData::Start() {
  // A run started over without its Clear first ends the previous one, so no
  // bonus enters the registry twice.
  if (!playerCardsAttIncrementUnits.empty() || !playerCards.empty() || !cardPool.empty() || !allCards.empty()) Clear();

  const PlayerManager* heroes = PlayerManager::instance();
  if (heroes && heroes->selected()) {
    for (const auto& slot : heroes->selected()->playerCards) {
      // A locked slot gives neither its card nor its bonus to the run.
      if (slot->locked()) continue;
      const PlayerCardTemplate* card = slot->currentCard();
      playerCards.push_back(card);
      if (card->relatedAttributeList.empty()) continue;
      for (AttributeUnitRef& unit : MakeUnitList(card->relatedAttributeList, card->values, "hero card " + card->key)) {
        // The unit is kept as well as registered, because Clear withdraws exactly the units in
        // this list.
        playerCardsAttIncrementUnits.push_back(unit);
        AttributeNotifier::AddAttributeUnit(unit);
      }
    }
  }
  // The experience level is 1 in a new object and after Clear, so a fresh run gets the cards of
  // the first row.
  if (const LevelPlayerExpTemplate* row = currentPlayerExpTemplate()) AddCard2Pool(row->newCardList);
  else Log::Error("level '", targetLevel->template_->key, "' has no experience rows");

  // A flag is used instead of testing the list for emptiness, since a level may have no units at
  // all.
  if (!hasLevelAttIncrementUnits) {
    const LevelTemplate* row = targetLevel->template_;
    levelAttIncrementUnits = MakeUnitList(row->incrementList, row->incrementValue, "level " + row->key);
    hasLevelAttIncrementUnits = true;
  }
  for (const AttributeUnitRef& unit : levelAttIncrementUnits) AttributeNotifier::AddAttributeUnit(unit);
}

void LevelData::Clear() {
  getallCardTimes = rebornTimes = randomCardTimes = killNumber = coinCount = expCount = 0;
  playerExpLevel = 1;
  playerCards.clear();
  allCards.clear();
  attributeCards.clear();
  skillCards.clear();
  cardPool.clear();
  // The units must be withdrawn before their list is emptied; afterwards nothing here would still
  // refer to them.
  for (const AttributeUnitRef& unit : playerCardsAttIncrementUnits) AttributeNotifier::RemoveAttributeUnit(unit);
  playerCardsAttIncrementUnits.clear();
  for (const AttributeUnitRef& unit : cardAttIncrementUnits) AttributeNotifier::RemoveAttributeUnit(unit);
  cardAttIncrementUnits.clear();
  // This list is not emptied: the next Start registers the same units again.
  for (const AttributeUnitRef& unit : levelAttIncrementUnits) AttributeNotifier::RemoveAttributeUnit(unit);
}

// --- timer -------------------------------------------------------------------------------------

void LevelData::StartRecord() {
  mStartRecordTime = engine::Time::time();
  mIsRecording = true;
  mRecordTime = 0.f;
}

void LevelData::PauseRecord() {
  if (!mIsRecording) return;
  // Only the stretch since the last start or resume is added. Started at 10, paused at 25, resumed
  // at 40 and read at 45, the timer gives 15 + 5 = 20.
  mRecordTime += engine::Time::time() - mStartRecordTime;
  mIsRecording = false;
}

void LevelData::ResumeRecord() {
  if (mIsRecording) return;
  mStartRecordTime = engine::Time::time();
  mIsRecording = true;
}

float LevelData::gameTime() const {
  return mIsRecording ? mRecordTime + (engine::Time::time() - mStartRecordTime) : mRecordTime;
}

// --- counters and experience -----------------------------------------------------------------------

void LevelData::AddKillNumber(int n) {
  killNumber += n;
  onKillNumberChanged.Raise();
}

void LevelData::AddCoin(int n) {
  coinCount += n;
  onCoinCountChanged.Raise();
}

void LevelData::AddExp(int n) {
  // Experience is a running total that no level-up reduces, so the exp values of the rows are
  // totals too, not costs per level.
  expCount += n;
  onExpChanged.Raise();
}

void LevelData::UpgradeGameLevel() {
  ++playerExpLevel;
  if (const LevelPlayerExpTemplate* row = currentPlayerExpTemplate()) AddCard2Pool(row->newCardList);
}

const LevelPlayerExpTemplate* LevelData::currentPlayerExpTemplate() const {
  const auto rows = ExpRows();
  const size_t i = static_cast<size_t>(playerExpLevel - 1);
  // Levels count from 1 and rows from 0, so level 1 reads rows[0]. The test for level 1 or above
  // rejects values whose cast would wrap to a huge index.
  return playerExpLevel >= 1 && i < rows.size() ? rows[i] : nullptr;
}

const LevelPlayerExpTemplate* LevelData::nextPlayerExpTemplate() const {
  const auto rows = ExpRows();
  // The level itself, without subtracting 1, is the index of the following row: at level 1 this is
  // rows[1].
  const size_t i = static_cast<size_t>(playerExpLevel);
  return playerExpLevel >= 0 && i < rows.size() ? rows[i] : nullptr;
}

bool LevelData::isMaxPlayerExpLevel() const {
  // Holding 51 cards also ends levelling, even if experience rows are left.
  return playerExpLevel >= static_cast<int>(ExpRows().size()) || allCards.size() >= 51;
}

bool LevelData::canUpgradeGameLevel() const {
  if (isMaxPlayerExpLevel()) return false;
  const LevelPlayerExpTemplate* next = nextPlayerExpTemplate();
  return next && expCount >= next->exp;
}

float LevelData::playerExpLevelProgress() const {
  // A level-up that is due shows a full bar until UpgradeGameLevel has run.
  if (isMaxPlayerExpLevel() || canUpgradeGameLevel()) return 1.f;
  const LevelPlayerExpTemplate* current = currentPlayerExpTemplate();
  const LevelPlayerExpTemplate* next = nextPlayerExpTemplate();
  if (!current || !next) return 1.f;
  const float span = static_cast<float>(next->exp - current->exp);
  if (span <= 0.f) return 0.f;
  // With rows at 100 and 300 and a total of 150 the bar stands at 50 / 200 = 0.25. The clamp keeps
  // a total below the current row at 0.
  return std::clamp(static_cast<float>(expCount - current->exp) / span, 0.f, 1.f);
}

std::string LevelData::playerExpLevelDescription() const {
  if (!isMaxPlayerExpLevel()) return std::to_string(playerExpLevel);
  if (const StringTemplate* text = StringTemplate::Tem("@5022")) return text->text;
  Log::Warning("string table has no text '@5022'");
  return "@5022";
}

// --- cards ---------------------------------------------------------------------------------------

void LevelData::AddCard2Pool(const std::vector<const CardTemplate*>& cards) {
  for (const CardTemplate* card : cards) {
    if (!card) {
      Log::Warning("level '", targetLevel->template_->key, "': a card without a row is left out of the pool");
      continue;
    }
    cardPool.push_back(card);
  }
}

void LevelData::AddNewCard(const CardTemplate* card, const std::string& method) {
  if (!card) {
    Log::Warning("LevelData.AddNewCard: no card; ignored");
    return;
  }
  allCards.push_back(card);
  // A later card of the same group replaces the earlier one in the map, while allCards keeps both
  // and the earlier card's units stay in force until Clear.
  if (card->slot == cardSlotType::attribute) attributeCards[card->group] = card;
  else skillCards[card->group] = card;

  if (!card->relatedAttributeList.empty())
    for (AttributeUnitRef& unit : MakeUnitList(card->relatedAttributeList, card->values, "card " + card->key)) {
      AttributeNotifier::AddAttributeUnit(unit);
      cardAttIncrementUnits.push_back(unit);
    }

  // The card leaves the pool before its successors enter, so a successor equal to the card itself
  // would not be the entry removed.
  RemoveFirst(cardPool, card);

  std::vector<const CardTemplate*> successors;
  for (std::string_view part : tabletext::SplitList(card->subsequentCards)) {
    const CardTemplate* next = CardTemplate::Tem(part);
    if (!next) Log::Warning("card '", card->key, "': successor '", part, "' has no row; skipped");
    else successors.push_back(next);
  }
  AddCard2Pool(successors);

  // Handlers run last, when the maps, the bonuses and the pool already reflect the new card.
  onAddNewCard.Raise(card);
  GameManager::TrackGetCard(card->key, method);
}

std::vector<const CardTemplate*> LevelData::Random3Cards() const {
  // Admission, in a random order: a held group is always admitted; a new group
  // only while fewer than six of its kind are counted.
  size_t attributeGroups = attributeCards.size();
  size_t skillGroups = skillCards.size();
  // Works on a copy, so the pool stays whole for the next offer.
  std::vector<const CardTemplate*> copy = cardPool;
  std::vector<const CardTemplate*> candidates;
  while (!copy.empty()) {
    const CardTemplate* card = copy[static_cast<size_t>(RandomIndex(copy.size()))];
    RemoveFirst(copy, card);
    const bool attribute = card->slot == cardSlotType::attribute;
    const auto& held = attribute ? attributeCards : skillCards;
    size_t& groups = attribute ? attributeGroups : skillGroups;
    // With five attribute groups held, one card of a new group raises the count to six, and
    // further new attribute groups are refused; cards of held groups still pass. The random order
    // decides which new group gets the place.
    if (held.count(card->group)) {
      candidates.push_back(card);
    } else if (groups <= 5) {
      ++groups;
      candidates.push_back(card);
    }
  }

  std::vector<const CardTemplate*> offer;
  for (int draw = 0; draw < 3 && !candidates.empty(); ++draw) {
    int64_t sum = 0;
    for (const CardTemplate* c : candidates) sum += std::max(0, c->weight);
    const int total = static_cast<int>(std::min<int64_t>(sum, INT_MAX));
    const int r = total > 0 ? engine::Platform::Random().Range(0, total) : 0;
    size_t chosen = candidates.size();
    int64_t running = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
      running += std::max(0, candidates[i]->weight);
      // Each card owns a stretch as long as its weight. Weights 10, 0 and 30 total 40: r from 0 to
      // 9 picks the first, 10 to 39 the third. The zero weight never wins here.
      if (running > r) {
        chosen = i;
        break;
      }
    }
    // Reached when no weight is positive; the candidates then have equal chances.
    if (chosen == candidates.size()) chosen = static_cast<size_t>(RandomIndex(candidates.size()));
    offer.push_back(candidates[chosen]);
    // Erasing the chosen entry keeps it from being drawn again, and the next draw sums the
    // remaining weights anew.
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(chosen));
  }

  std::stable_sort(offer.begin(), offer.end(),
                   [](const CardTemplate* a, const CardTemplate* b) { return a->order < b->order; });
  return offer;
}

const CardTemplate* LevelData::RandomMaxStarCard() const {
  int star = 0;
  for (const CardTemplate* c : cardPool) star = std::max(star, c->star);
  // Cards above one star are picked evenly among the highest star present, ignoring weight and the
  // group limit.
  if (star > 1) {
    std::vector<const CardTemplate*> top;
    for (const CardTemplate* c : cardPool)
      if (c->star == star) top.push_back(c);
    return top[static_cast<size_t>(RandomIndex(top.size()))];
  }
  const auto offer = Random3Cards();
  if (offer.empty()) {
    Log::Warning("level '", targetLevel->template_->key, "': the treasure has no card to give");
    return nullptr;
  }
  // The offer is sorted, so this is the drawn card with the lowest order, not the first one drawn.
  return offer.front();
}
