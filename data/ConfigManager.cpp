/*
 * Chooses the game language and loads the data tables as CSV text from the engine's resources into
 * their template classes. Initialize does this once: it settles the language first, since that
 * decides which string table is read, then passes each table's text to its SetSerializeCsv. Reset
 * repeats the whole run.
 */
#include "data/ConfigManager.h"

#include <array>

#include "data/Tables.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/res/Resources.h"

namespace {
// Serves TableNames only. Initialize spells out its own list, so a new table has to be entered in
// both places.
constexpr std::array<std::string_view, 19> kTableNames = {
    "AttributeUnitTemplate", "CardTemplate",         "ConstantTemplate",   "DifferenceTemplate",
    "HomeCapacityTemplate",  "LevelChestRewardsTemplate", "LevelPlayerExpTemplate", "LevelTemplate",
    "MainTemplate",          "MessageTemplate",      "PlayerCardTemplate", "PlayerLevelTemplate",
    "PlayerTemplate",        "SkillTemplate",        "SoundTemplate",      "StringTemplate",
    "TalentCostTemplate",    "TalentFieldTemplate",  "TalentUnitTemplate"};

std::string& Language() {
  static std::string language;
  return language;
}

}  // namespace

const std::string_view* ConfigManager::TableNames(size_t* count) {
  // The count may be null when the caller only wants the pointer, which refers to static storage
  // and stays valid.
  if (count) *count = kTableNames.size();
  return kTableNames.data();
}

std::string ConfigManager::SystemLanguageName() {
  // The three Chinese names all contain "chinese", which Initialize relies on to merge them. A
  // value without a case ends as "unknown".
  switch (engine::Platform::Language()) {
    case engine::SystemLanguage::English: return "english";
    case engine::SystemLanguage::Chinese: return "chinese";
    case engine::SystemLanguage::ChineseSimplified: return "chinesesimplified";
    case engine::SystemLanguage::ChineseTraditional: return "chinesetraditional";
    case engine::SystemLanguage::Unknown: break;
  }
  return "unknown";
}

const std::string& ConfigManager::language() { return Language(); }

std::string ConfigManager::GetConfigText(std::string_view name) {
  std::string path = std::string(kFolder) + std::string(name);
  auto text = engine::Resources::LoadText(path);
  // A failed load is logged and gives an empty text, so loading goes on with the next table.
  if (!text) {
    engine::Log::Error("data table '", path, "' cannot be loaded");
    return {};
  }
  return std::move(*text);
}

void ConfigManager::Initialize() {
  if (sInitialized) return;
  // Set before the work starts, so a call made from within the language hook or a table load
  // returns at once instead of recursing.
  sInitialized = true;

  std::string language = SystemLanguageName();
  // Merge the variants, so "chinesetraditional" becomes "chinese". The hook below sees the merged
  // name and has the last word.
  if (language.find("chinese") != std::string::npos) language = "chinese";
  if (onLanguageConvert) language = onLanguageConvert(language);
  Language() = language;

  AttributeUnitTemplate::SetSerializeCsv(GetConfigText("AttributeUnitTemplate"));
  CardTemplate::SetSerializeCsv(GetConfigText("CardTemplate"));
  ConstantTemplate::SetSerializeCsv(GetConfigText("ConstantTemplate"));
  DifferenceTemplate::SetSerializeCsv(GetConfigText("DifferenceTemplate"));
  HomeCapacityTemplate::SetSerializeCsv(GetConfigText("HomeCapacityTemplate"));
  LevelChestRewardsTemplate::SetSerializeCsv(GetConfigText("LevelChestRewardsTemplate"));
  LevelPlayerExpTemplate::SetSerializeCsv(GetConfigText("LevelPlayerExpTemplate"));
  LevelTemplate::SetSerializeCsv(GetConfigText("LevelTemplate"));
  MainTemplate::SetSerializeCsv(GetConfigText("MainTemplate"));
  MessageTemplate::SetSerializeCsv(GetConfigText("MessageTemplate"));
  PlayerCardTemplate::SetSerializeCsv(GetConfigText("PlayerCardTemplate"));
  PlayerLevelTemplate::SetSerializeCsv(GetConfigText("PlayerLevelTemplate"));
  PlayerTemplate::SetSerializeCsv(GetConfigText("PlayerTemplate"));
  SkillTemplate::SetSerializeCsv(GetConfigText("SkillTemplate"));
  SoundTemplate::SetSerializeCsv(GetConfigText("SoundTemplate"));
  // Only the exact name "chinese" picks the Chinese strings; another result of the hook gets the
  // default table.
  StringTemplate::SetSerializeCsv(
      GetConfigText(language == "chinese" ? "StringTemplate_Chinese" : "StringTemplate"));
  TalentCostTemplate::SetSerializeCsv(GetConfigText("TalentCostTemplate"));
  TalentFieldTemplate::SetSerializeCsv(GetConfigText("TalentFieldTemplate"));
  TalentUnitTemplate::SetSerializeCsv(GetConfigText("TalentUnitTemplate"));
}

void ConfigManager::Reset() {
  // Without clearing the flag Initialize would return at once. The language is determined anew,
  // hook included.
  sInitialized = false;
  Initialize();
}

// The argument is ignored; every table is loaded again.
void ConfigManager::Reset(std::string_view) { Reset(); }
