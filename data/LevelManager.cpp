/*
 * Builds the levels and their chests from the tables and keeps their progress in Archive.
 * LevelManager creates each Level, which loads its counters and creates its chests and its
 * LevelData. The furthest level reached is the shared state: isLocked and isPassed compare a
 * level's index with it, and chests with a pass condition open through isPassed. Changes are
 * written to Archive and saved as they happen.
 */
#include "data/LevelManager.h"

#include <algorithm>

#include "data/Archive.h"
#include "data/GameManager.h"
#include "data/UnitList.h"
#include "engine/core/Log.h"

using engine::Log;

// --- chest -----------------------------------------------------------------------------------

LevelChestRewards::LevelChestRewards(Level* owner, const LevelChestRewardsTemplate* row)
    : level(owner), template_(row) {
  // The keys join level and chest, such as 'a_b_HasNormalRewardsGetted' for level 'a' and chest
  // 'b', so one chest row can serve several levels. Renaming either row loses the stored flag.
  const std::string base = owner->template_->key + "_" + row->key;
  mDataKey_HasNormalRewardsGetted = base + "_HasNormalRewardsGetted";
  mDataKey_HasGetfreeRewardsGetted = base + "_HasGetfreeRewardsGetted";
  hasNormalRewardsGetted = Archive::GetBool(mDataKey_HasNormalRewardsGetted, false);
  hasGetfreeRewardsGetted = Archive::GetBool(mDataKey_HasGetfreeRewardsGetted, false);
  attributeUnits = MakeUnitList(row->relatedAttributeList, row->values, "chest " + row->key);
  // A taken advert reward applies for good, again at every start.
  if (hasGetfreeRewardsGetted) AddIncrementAttributeUnits();
}

bool LevelChestRewards::hasOpened() const {
  if (template_->condition == levelCondition::pass) return level->isPassed();
  // The best time must exceed the limit: with a limit of 60, a best time of exactly 60 leaves the
  // chest closed.
  return level->maxGameTime > static_cast<float>(template_->gameTimes);
}

void LevelChestRewards::AddIncrementAttributeUnits() {
  for (const AttributeUnitRef& unit : attributeUnits) AttributeNotifier::AddAttributeUnit(unit);
}

// Only the taken flag is tested here; whether the chest is open is for canGet to tell.
bool LevelChestRewards::GetNormalRewards() {
  if (hasNormalRewardsGetted) return false;
  hasNormalRewardsGetted = true;
  Archive::SetBool(mDataKey_HasNormalRewardsGetted, true);
  Archive::Save();
  GameManager::AddCoin(template_->coinRewards, "level_chest_normal");
  GameManager::TrackGetChapterChestBox(template_->key, false);
  onGetted.Raise();
  return true;
}

bool LevelChestRewards::GetGetfreeRewards() {
  if (hasGetfreeRewardsGetted) return false;
  hasGetfreeRewardsGetted = true;
  Archive::SetBool(mDataKey_HasGetfreeRewardsGetted, true);
  Archive::Save();
  // The constructor applies these units only when it loads a flag already set, so a reward taken
  // now has to apply them itself.
  AddIncrementAttributeUnits();
  GameManager::AddCoin(template_->getfreeCoinRewards, "level_chest_getfree");
  GameManager::TrackGetChapterChestBox(template_->key, true);
  onGetted.Raise();
  return true;
}

// --- level -------------------------------------------------------------------------------------

Level::Level(const LevelTemplate* row, int levelIndex) : index(levelIndex), template_(row) {
  // Index and row key run together, as in 'level_data_0aPlayTimes' for the first level with key
  // 'a'. Moving a level in the list therefore changes its keys, and its old counts are no longer
  // found.
  const std::string base = "level_data_" + std::to_string(index) + row->key;
  mDataKey_PlayTimes = base + "PlayTimes";
  mDataKey_FailTimes = base + "FailTimes";
  mDataKey_MaxGameTime = base + "MaxGameTime";
  levelData = std::make_unique<LevelData>(this);
  failTimes = Archive::GetInt(mDataKey_FailTimes, 0);
  playTimes = Archive::GetInt(mDataKey_PlayTimes, 0);
  maxGameTime = Archive::GetFloat(mDataKey_MaxGameTime, 0.f);
  title = std::to_string(index + 1) + "." + (row->name ? row->name->text : std::string());
  for (const LevelChestRewardsTemplate* chest : row->chestRewadsList) {
    if (!chest) {
      Log::Warning("level '", row->key, "' names a chest without a row; skipped");
      continue;
    }
    chestRewards.push_back(std::make_unique<LevelChestRewards>(this, chest));
  }
}

// Locked means beyond the furthest level. Without a manager or a furthest level, both this and
// isPassed answer false.
bool Level::isLocked() const {
  const LevelManager* m = LevelManager::instance();
  return m && m->max() && index > m->max()->index;
}

bool Level::isPassed() const {
  const LevelManager* m = LevelManager::instance();
  return m && m->max() && index < m->max()->index;
}

bool Level::hasGetAllChestRewards() const {
  // A level without chests counts as fully collected, while canGetChestRewards is false for it.
  return std::all_of(chestRewards.begin(), chestRewards.end(), [](const auto& c) { return c->hasGetAll(); });
}

bool Level::canGetChestRewards() const {
  return std::any_of(chestRewards.begin(), chestRewards.end(), [](const auto& c) { return c->canGet(); });
}

void Level::AddPlayTimes() {
  ++playTimes;
  Archive::SetInt(mDataKey_PlayTimes, playTimes);
  Archive::Save();
}

void Level::AddFailTimes() {
  ++failTimes;
  Archive::SetInt(mDataKey_FailTimes, failTimes);
  Archive::Save();
}

void Level::RefreshMaxGameTime() {
  // LevelData.Clear leaves the timer alone, so the time of the last run can still be read after
  // the run was cleared, until StartRecord resets it.
  const float t = levelData->gameTime();
  if (t > maxGameTime) {
    maxGameTime = t;
    Archive::SetFloat(mDataKey_MaxGameTime, maxGameTime);
    Archive::Save();
  }
}

// --- manager -----------------------------------------------------------------------------------

LevelManager::LevelManager() {
  if (const MainTemplate* config = GameManager::config()) {
    for (const LevelTemplate* row : config->levelList) {
      if (!row) {
        Log::Warning("the level list names a level without a row; skipped");
        continue;
      }
      // The index is the position among the levels kept, so skipped rows leave no gap and
      // levels[i] always has index i, which Select relies on.
      levels.push_back(std::make_unique<Level>(row, static_cast<int>(levels.size())));
    }
  }
  if (levels.empty()) {
    Log::Error("the level list is empty");
    return;
  }
  // The raw successor pointers stay valid because each level is owned by its own unique_ptr; the
  // last level keeps a null successor.
  for (size_t i = 0; i + 1 < levels.size(); ++i) levels[i]->next = levels[i + 1].get();
  const int last = static_cast<int>(levels.size()) - 1;
  // Stored indices may exceed a shortened list: with five levels a stored 7 becomes 4. The
  // selection is then held at or below the furthest level.
  const int maxIndex = std::clamp(Archive::GetInt("max_level_index", 0), 0, last);
  const int selectedIndex = std::clamp(Archive::GetInt("selected_level_index", 0), 0, maxIndex);
  mMax = levels[static_cast<size_t>(maxIndex)].get();
  mSelected = levels[static_cast<size_t>(selectedIndex)].get();
}

// The levels live for the process; at its end the registry may already be
// gone, so nothing is withdrawn here.
LevelManager::~LevelManager() = default;

bool LevelManager::Select(Level* level) {
  // The pointer must be the very object stored at its index, so a Level built elsewhere with a
  // valid index is refused.
  if (!level || level->index < 0 || static_cast<size_t>(level->index) >= levels.size() ||
      levels[static_cast<size_t>(level->index)].get() != level) {
    Log::Warning("LevelManager.Select: not a level of the list; ignored");
    return false;
  }
  mSelected = level;
  Archive::SetInt("selected_level_index", level->index);
  Archive::Save();
  return true;
}

bool LevelManager::Select(int index) {
  if (index < 0 || static_cast<size_t>(index) >= levels.size()) {
    Log::Warning("LevelManager.Select: no level ", index, "; ignored");
    return false;
  }
  return Select(levels[static_cast<size_t>(index)].get());
}

void LevelManager::Complete() {
  // Progress moves only when the furthest level itself is won. With both at index 3 they go to 4;
  // winning a replayed level 1, or the last level, changes nothing.
  if (!mSelected || !mSelected->next || mSelected != mMax) return;
  mSelected = mMax = mSelected->next;
  Archive::SetInt("selected_level_index", mSelected->index);
  Archive::SetInt("max_level_index", mMax->index);
  Archive::Save();
}

void LevelManager::UnlockAll() {
  if (levels.empty()) return;
  // The selection stays where it is. Every level before the last now counts as passed, which also
  // opens the chests that need a pass.
  mMax = levels.back().get();
  Archive::SetInt("max_level_index", mMax->index);
  Archive::Save();
}
