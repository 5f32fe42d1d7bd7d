/*
 * Manages the heroes with their levels, stamina and hero cards, and which hero is selected.
 * PlayerManager builds one PlayerData per listed row, and each builds its PlayerCardData slots;
 * all of them load their state from Archive. Stamina recovers without a timer: it is brought up to
 * date from the clock whenever it is read or spent. Only the selected hero's level bonuses are
 * meant to be in the attribute registry, so SetSelected withdraws those of the old hero before
 * adding the new ones.
 */
#include "data/PlayerManager.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "data/Archive.h"
#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "data/UnitList.h"
#include "engine/core/Log.h"
#include "data/TableText.h"

using engine::Log;

namespace {
// The upper bound is raised to at least 1, since std::clamp needs ordered bounds; a hero without
// level rows stays at level 1.
int ClampLevel(int value, int maxLevel) { return std::clamp(value, 1, std::max(1, maxLevel)); }

int Saturate(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

// --- hero-card slot ----------------------------------------------------------------------

PlayerCardData::PlayerCardData(PlayerData* owner, const PlayerCardTemplate* card, int slotIndex) : mPlayer(owner) {
  // The given card opens the chain, and each further card is found through the advanceCard key of
  // the last one.
  mCards.push_back(card);
  // The chain ends at an empty successor or a key without a row; a key seen
  // before would never end it, so it ends there too.
  while (const PlayerCardTemplate* next = PlayerCardTemplate::Tem(mCards.back()->advanceCard)) {
    if (std::find(mCards.begin(), mCards.end(), next) != mCards.end()) {
      Log::Error("hero card chain of '", card->key, "' leads back to '", next->key, "'; it ends before it");
      break;
    }
    mCards.push_back(next);
  }
  // The key uses the first card of the chain and the slot number, so it stays the same while the
  // slot advances to later cards.
  mDataKey_Level = owner->id() + "_" + std::to_string(slotIndex) + "_" + card->key + "_Level";
  level = ClampLevel(Archive::GetInt(mDataKey_Level, 1), maxLevel());
}

// The lock follows from the hero's level and is not stored: a card with unlock level 5 is closed
// at hero level 4 and open at 5.
bool PlayerCardData::locked() const { return mPlayer->level < mainCard()->unlockPlayerLevel; }

bool PlayerCardData::Upgrade() {
  // At the top level the clamp leaves the level unchanged. It is still stored, reported and
  // tracked, and only the false result tells that nothing was gained.
  const int before = level;
  level = ClampLevel(level + 1, maxLevel());
  Archive::SetInt(mDataKey_Level, level);
  Archive::Save();
  onUpgrade.Raise(*this);
  GameManager::TrackUpgradePlayercard(mPlayer->key(), mainCard()->key, level);
  return level > before;
}

// --- hero ------------------------------------------------------------------------------------

PlayerData::PlayerData(const PlayerTemplate* row, int index) : indexInList(index), template_(row) {
  mId = "player_data_" + row->key;
  mKeyStart = mId + "StaminaStartRecoverTime";
  mKeyStamina = mId + "CurrentStamina";
  mKeyGetted = mId + "Getted";
  mKeyLevel = mId + "Level";

  const std::string start = Archive::GetString(mKeyStart, "0");
  int64_t parsed = 0;
  const char* end = start.data() + start.size();
  auto [p, ec] = std::from_chars(start.data(), end, parsed);
  // The whole text must be a number that fits: '12x' stops at the x and is refused, as are an
  // empty text and an overflowing value.
  if (ec != std::errc() || p != end) {
    // Only this model writes it; anything else restarts the interval now.
    Log::Warning("hero '", row->key, "': stored recovery start '", start, "' is not a number; starting now");
    parsed = GameManager::nowSeconds();
  }
  mStaminaStartRecoverTime = parsed;
  // A hero without stored stamina starts full. Its recovery start of 0 does no harm, because the
  // first spend from full sets it to the current time.
  mCurrentStamina = Archive::GetInt(mKeyStamina, row->maxStamina);

  // A hero marked as owned in its row is owned whatever Archive holds.
  getted = row->getted ? true : Archive::GetBool(mKeyGetted, false);
  if (row->incrementLevelList.empty()) Log::Error("hero '", row->key, "' has no level rows");
  level = ClampLevel(Archive::GetInt(mKeyLevel, 1), maxLevel());

  // The units start at 0 and outside the registry; RefreshIncrementAttributeUnits fills in the
  // values of the hero's level.
  for (const AttributeUnitTemplate* entry : row->incrementList)
    if (entry) incrementUnits.push_back(MakeAttributeUnit(entry, 0.f));

  // The slot number is the position in the row, counting skipped entries, so a missing card row
  // does not shift the storage keys of the slots after it.
  for (size_t i = 0; i < row->playerCardList.size(); ++i) {
    const PlayerCardTemplate* card = row->playerCardList[i];
    if (!card) {
      Log::Warning("hero '", row->key, "': hero-card slot ", i, " names no card row; skipped");
      continue;
    }
    playerCards.push_back(std::make_unique<PlayerCardData>(this, card, static_cast<int>(i)));
  }
}

const PlayerLevelTemplate* PlayerData::playerLevelTemplate() const {
  const auto& list = template_->incrementLevelList;
  const size_t i = static_cast<size_t>(level - 1);
  // Null when the list is too short, and also when the entry itself has no row.
  return i < list.size() ? list[i] : nullptr;
}

bool PlayerData::locked() const {
  const LevelManager* levels = LevelManager::instance();
  // Unlocking counts levels from 1: with the furthest level at index 4 the number is 5, which
  // opens a hero with unlock level 5. Without a level manager it is 1.
  const int maxNumber = levels && levels->max() ? levels->max()->index + 1 : 1;
  return maxNumber < template_->unlockLevel;
}

bool PlayerData::selected() const {
  const PlayerManager* m = PlayerManager::instance();
  return m && m->selected() == this;
}

bool PlayerData::hasChecked() const {
  const PlayerManager* m = PlayerManager::instance();
  return m && m->checkedPlayer() == this;
}

void PlayerData::StoreStamina() {
  // Amount and recovery start are saved together, because one without the other would grant
  // recovered points twice or lose them.
  Archive::SetInt(mKeyStamina, mCurrentStamina);
  Archive::SetString(mKeyStart, std::to_string(mStaminaStartRecoverTime));
  Archive::Save();
}

void PlayerData::RefreshStamina() {
  const int interval = template_->staminaRecoverInterval;
  const int step = template_->staminaRecoverValue;
  // Stamina above the maximum is kept, not trimmed, and the recovery start is left as it is;
  // CostStamina renews it on the next spend from full.
  if (mCurrentStamina >= maxStamina()) return;
  // A row that recovers nothing per interval (or has no interval) never recovers.
  if (interval <= 0 || step <= 0) return;

  int64_t now = GameManager::nowSeconds();
  if (now < mStaminaStartRecoverTime) {
    // The clock went back: the running interval starts again now, so the
    // countdown never shows more than one interval.
    Log::Warning("hero '", key(), "': the clock is before the recovery start; the interval starts now");
    mStaminaStartRecoverTime = now;
    StoreStamina();
    return;
  }
  const int before = mCurrentStamina;
  while (mCurrentStamina < maxStamina()) {
    now = GameManager::nowSeconds();
    // An interval counts only once more than its length has passed: with 60 seconds, second 60
    // gives nothing and second 61 does.
    if (now - mStaminaStartRecoverTime <= interval) break;
    mCurrentStamina = std::min(maxStamina(), mCurrentStamina + step);
    // Moving the start by one interval, not to the present, keeps the remainder. With interval 60,
    // step 5, start 0 and time 130, stamina 10 becomes 20 and the start 120, so 10 seconds already
    // count towards the next step.
    mStaminaStartRecoverTime += interval;
  }
  // Reading stamina comes through here too, so nothing is tracked or saved unless the amount
  // changed.
  if (mCurrentStamina != before) {
    GameManager::TrackGetStamina(key(), "recover", mCurrentStamina - before, mCurrentStamina);
    StoreStamina();
  }
}

// Not a plain getter: it may raise the amount, save it and send an analytics event.
int PlayerData::stamina() {
  RefreshStamina();
  return mCurrentStamina;
}

int PlayerData::staminaRecoverCountdown() {
  RefreshStamina();
  const int interval = template_->staminaRecoverInterval;
  if (mCurrentStamina >= maxStamina() || interval <= 0 || template_->staminaRecoverValue <= 0) return 0;
  // Continuing the example, 60 + 120 - 130 leaves 50 seconds. The sum is done in 64 bits, since
  // clock seconds may not fit an int.
  const int64_t left = int64_t(interval) + mStaminaStartRecoverTime - GameManager::nowSeconds();
  return Saturate(std::clamp<int64_t>(left, 0, interval));
}

bool PlayerData::CostStamina(int cost, const std::string& way) {
  // Points recovered since the last call must be credited first, or an affordable cost could be
  // refused.
  RefreshStamina();
  if (mCurrentStamina < cost) return false;
  // Must be tested before the subtraction. Leaving the full state starts a new interval now; below
  // the maximum, the running interval goes on, so spending again does not delay recovery. The save
  // below stores this value too.
  if (mCurrentStamina >= maxStamina()) {
    mStaminaStartRecoverTime = GameManager::nowSeconds();
    Archive::SetString(mKeyStart, std::to_string(mStaminaStartRecoverTime));
  }
  mCurrentStamina = Saturate(int64_t(mCurrentStamina) - cost);
  Archive::SetInt(mKeyStamina, mCurrentStamina);
  Archive::Save();
  GameManager::TrackCostStamina(key(), way, cost, mCurrentStamina);
  return true;
}

void PlayerData::RecoverStamina(int amount, const std::string& way) {
  // The amount is not limited to the maximum: 25 of 30 plus 20 gives 45, and timed recovery rests
  // until enough is spent. Saturate only guards the int range.
  mCurrentStamina = Saturate(int64_t(mCurrentStamina) + amount);
  GameManager::TrackGetStamina(key(), way, amount, mCurrentStamina);
  Archive::SetInt(mKeyStamina, mCurrentStamina);
  Archive::Save();
}

bool PlayerData::Get(const std::string& way) {
  // A hero already owned is stored, tracked and announced again; the result is true only when the
  // hero is new to the player.
  const bool wasOwned = getted;
  getted = true;
  Archive::SetBool(mKeyGetted, true);
  Archive::Save();
  GameManager::TrackGetHero(key(), way);
  onGetted.Raise(*this);
  return !wasOwned;
}

bool PlayerData::Upgrade() {
  const int before = level;
  level = ClampLevel(level + 1, maxLevel());
  Archive::SetInt(mKeyLevel, level);
  Archive::Save();
  // The bonuses of other heroes are not registered; they pick up their new level when they are
  // selected. Handlers of onUpgrade run after the refresh.
  if (selected()) RefreshIncrementAttributeUnits();
  onUpgrade.Raise(*this);
  return level > before;
}

void PlayerData::Select() {
  if (PlayerManager* m = PlayerManager::instance()) m->SetSelected(this);
}

void PlayerData::Check() {
  if (PlayerManager* m = PlayerManager::instance()) m->SetCheckedPlayer(this);
}

void PlayerData::RefreshIncrementAttributeUnits() {
  // The old units are withdrawn first, so none is registered twice or changed while in the
  // registry. If the level has no row, the hero is left without bonuses.
  ClearIncrementAttributeUnits();
  const PlayerLevelTemplate* row = playerLevelTemplate();
  if (!row) return;
  std::vector<const AttributeUnitTemplate*> entries;
  // Empty entries are skipped just as in the constructor, so position i means the same entry in
  // both lists.
  for (const AttributeUnitTemplate* e : template_->incrementList)
    if (e) entries.push_back(e);
  // Reuse the same unit objects: only their values change, while out of the registry.
  std::vector<AttributeUnitRef> fresh = MakeUnitList(entries, row->attributeSetValues, "hero level " + row->key);
  // Only positions present in both lists are registered; a unit without a fresh value stays out of
  // the registry.
  for (size_t i = 0; i < incrementUnits.size() && i < fresh.size(); ++i) {
    incrementUnits[i]->value = fresh[i]->value;
    AttributeNotifier::AddAttributeUnit(incrementUnits[i]);
  }
}

void PlayerData::ClearIncrementAttributeUnits() {
  // This also runs for units that were never added, as on a hero's first selection.
  for (const AttributeUnitRef& unit : incrementUnits) AttributeNotifier::RemoveAttributeUnit(unit);
}

// --- roster ------------------------------------------------------------------------------------

PlayerManager::PlayerManager() {
  const MainTemplate* config = GameManager::config();
  if (config) {
    for (const PlayerTemplate* row : config->playerList) {
      if (!row) {
        Log::Warning("the hero list names a hero without a row; skipped");
        continue;
      }
      if (playerKeyValues.count(row->key)) {
        Log::Warning("hero '", row->key, "' is listed twice; the second is skipped");
        continue;
      }
      auto hero = std::make_unique<PlayerData>(row, static_cast<int>(players.size()));
      // The map points at heroes owned by the players list; the pointers survive the list's
      // growth, as only the unique_ptr objects move.
      playerKeyValues[row->key] = hero.get();
      players.push_back(std::move(hero));
    }
  }
  if (players.empty()) {
    Log::Error("the hero list is empty");
    return;
  }
  const std::string stored = Archive::GetString("selected_player_key", "");
  auto it = playerKeyValues.find(stored);
  // An unknown or absent key falls back to the first hero. Going through SetSelected also
  // registers the bonuses, which are not kept between starts.
  SetSelected(it != playerKeyValues.end() ? it->second : players.front().get());
  // Set directly, so onCheckChanged is not raised for the initial hero.
  mCheckedPlayer = mSelected;
}

// The roster lives for the process; at its end the registry may already be
// gone, so nothing is withdrawn here.
PlayerManager::~PlayerManager() = default;

void PlayerManager::SetSelected(PlayerData* hero) {
  // Choosing the current hero again does nothing: no save, no event and no second registration.
  if (!hero || hero == mSelected) return;
  if (mSelected) mSelected->ClearIncrementAttributeUnits();
  mSelected = hero;
  hero->RefreshIncrementAttributeUnits();
  Archive::SetString("selected_player_key", hero->key());
  Archive::Save();
  onSelectChanged.Raise();
}

void PlayerManager::SetCheckedPlayer(PlayerData* hero) {
  if (!hero || hero == mCheckedPlayer) return;
  // The checked hero is held in memory only; each start begins with the selected one.
  mCheckedPlayer = hero;
  onCheckChanged.Raise();
}

bool PlayerManager::existNewPlayer() const {
  return std::any_of(players.begin(), players.end(), [](const auto& p) { return p->isNew; });
}

void PlayerManager::ClearPlayersNewTag() {
  // Changes the tags in memory only; nothing is written to Archive here.
  for (auto& p : players) p->isNew = false;
}
