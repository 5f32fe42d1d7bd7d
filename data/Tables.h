/*
 * Describes the rows of the game's configuration as records that point at each other. A channel
 * row leads to a MainTemplate row, which leads to home tabs, levels, heroes, talent lines and
 * constants, and from there to cards, skills, attributes and texts. Each record derives from Table
 * of itself and carries its table's name and column list beside its fields, which Read fills in
 * column order. A new column therefore means changing kColumns, the field and Read together.
 * References are plain pointers that do not own their rows.
 */
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/Enums.h"
#include "data/Table.h"

// The nineteen data tables. Each record class is named after its table, holds
// `key` and one field per column in column order; a reference column gives the
// single reference (the list's first entry, null when none) and the list
// (`<column>List`, null entries where a key had no row). Raw lists stay text.
// Records never change once their table is parsed.

struct AttributeUnitTemplate;
// A pointer or a vector of pointers needs only the declared name, so a record can refer to one
// defined further down, as DifferenceTemplate does to MainTemplate.
struct CardTemplate;
struct ConstantTemplate;
struct DifferenceTemplate;
struct HomeCapacityTemplate;
struct LevelChestRewardsTemplate;
struct LevelPlayerExpTemplate;
struct LevelTemplate;
struct MainTemplate;
struct MessageTemplate;
struct PlayerCardTemplate;
struct PlayerLevelTemplate;
struct PlayerTemplate;
struct SkillTemplate;
struct SoundTemplate;
struct StringTemplate;
struct TalentCostTemplate;
struct TalentFieldTemplate;
struct TalentUnitTemplate;

// --- configuration tables ------------------------------------------------------

// Localized texts; the resource read depends on the system language.
struct StringTemplate : Table<StringTemplate> {
  // The base is instantiated while this struct is still incomplete, so Table can use kName,
  // kColumns and Read inside its function bodies but not in its own member declarations. The same
  // holds for the other records.
  static constexpr std::string_view kName = "StringTemplate";
  static constexpr std::array<std::string_view, 2> kColumns = {"key", "text"};
  std::string key;
  // Kept as written, blanks included. In the name of a talent line, TalentField::name puts the
  // current level in place of "{0}".
  std::string text;
  void Read(RecordReader& r);
};

// One row per distribution channel, keyed by the lower-case channel tag.
struct DifferenceTemplate : Table<DifferenceTemplate> {
  static constexpr std::string_view kName = "DifferenceTemplate";
  // Keep the count in step with the names: one name too many does not compile, but one too few
  // compiles and leaves an empty name at the end.
  static constexpr std::array<std::string_view, 22> kColumns = {
      "key",           "main",           "needIap",          "showKavrokLogo",      "showMaroscaLogo",
      "showPlontarisLogo", "showFenwynLogo", "showWickerbayLogo", "showRightAgeTips", "showHealthTips",
      "showPatents",   "showPrivacyProtocol", "privacyUrl",  "showUserProtocol",    "userUrl",
      "showHealthMsg", "showSupportEmail", "showSupportEmailString", "showFenwynPrivacy", "showRateInGame",
      "showQuitButton", "showQuenbyMoregame"};
  std::string key;
  // If the cell lists two keys and the first has no row, the list is {null, second row} and this
  // pointer is null although the list is not empty.
  const MainTemplate* main = nullptr;
  std::vector<const MainTemplate*> mainList;
  // The flag cells hold true or false in any letter case; an empty cell means false without a
  // warning.
  bool needIap = false;
  bool showKavrokLogo = false;
  bool showMaroscaLogo = false;
  bool showPlontarisLogo = false;
  bool showFenwynLogo = false;
  bool showWickerbayLogo = false;
  bool showRightAgeTips = false;
  bool showHealthTips = false;
  bool showPatents = false;
  bool showPrivacyProtocol = false;
  std::string privacyUrl;
  bool showUserProtocol = false;
  std::string userUrl;
  bool showHealthMsg = false;
  bool showSupportEmail = false;
  // Text, unlike the flags around it, despite the prefix it shares with them; Read must take it
  // with Text.
  std::string showSupportEmailString;
  bool showFenwynPrivacy = false;
  bool showRateInGame = false;
  bool showQuitButton = false;
  bool showQuenbyMoregame = false;
  void Read(RecordReader& r);
};

// The root configuration that a channel row names.
struct MainTemplate : Table<MainTemplate> {
  static constexpr std::string_view kName = "MainTemplate";
  static constexpr std::array<std::string_view, 9> kColumns = {
      "key",         "homeCapacity", "level",       "player",  "talentUpgradeCost",
      "talentField", "attributeSet", "attributeSetValues", "constant"};
  std::string key;
  const HomeCapacityTemplate* homeCapacity = nullptr;
  std::vector<const HomeCapacityTemplate*> homeCapacityList;
  const LevelTemplate* level = nullptr;
  // Entries may be null, so check each one when walking this or another reference list.
  std::vector<const LevelTemplate*> levelList;
  const PlayerTemplate* player = nullptr;
  std::vector<const PlayerTemplate*> playerList;
  const TalentCostTemplate* talentUpgradeCost = nullptr;
  // Order matters: the entry at index t is the price of the next talent upgrade after t upgrades
  // over all lines. TalentManager::Costs drops null entries, which moves the later prices forward.
  std::vector<const TalentCostTemplate*> talentUpgradeCostList;
  const TalentFieldTemplate* talentField = nullptr;
  // TalentManager creates one line per entry that is not null, in this order, and selects the
  // first.
  std::vector<const TalentFieldTemplate*> talentFieldList;
  const AttributeUnitTemplate* attributeSet = nullptr;
  std::vector<const AttributeUnitTemplate*> attributeSetList;
  // Not parsed while the table is read, so a malformed number in it gives no warning at that
  // point.
  std::string attributeSetValues;
  const ConstantTemplate* constant = nullptr;
  std::vector<const ConstantTemplate*> constantList;
  void Read(RecordReader& r);
};

// Game constants; one row in use, the one the root configuration names.
struct ConstantTemplate : Table<ConstantTemplate> {
  static constexpr std::string_view kName = "ConstantTemplate";
  static constexpr std::array<std::string_view, 6> kColumns = {
      "key", "initialCoin", "ads31RandomTimes", "staminaRecover", "levelStaminaCost", "coinGetfree"};
  std::string key;
  // Zero is also what an empty or malformed cell gives, so a 0 here does not prove that the table
  // says 0.
  int initialCoin = 0;
  int ads31RandomTimes = 0;
  int staminaRecover = 0;
  int levelStaminaCost = 0;
  int coinGetfree = 0;
  void Read(RecordReader& r);
};

// Home tabs.
struct HomeCapacityTemplate : Table<HomeCapacityTemplate> {
  static constexpr std::string_view kName = "HomeCapacityTemplate";
  static constexpr std::array<std::string_view, 5> kColumns = {"key", "capacity", "name", "unlockLevel", "icon"};
  std::string key;
  // The cell holds the value's exact name or its number. Letter case counts here, unlike in a bool
  // cell.
  HomeCapacity capacity = HomeCapacity::None;
  const StringTemplate* name = nullptr;
  std::vector<const StringTemplate*> nameList;
  int unlockLevel = 0;
  std::string icon;
  void Read(RecordReader& r);
};

// Messages: the reminder texts ("notify:nextday" ...).
struct MessageTemplate : Table<MessageTemplate> {
  static constexpr std::string_view kName = "MessageTemplate";
  static constexpr std::array<std::string_view, 2> kColumns = {"key", "text"};
  std::string key;
  // A reference to a StringTemplate row and not the words themselves: they are at text->text, once
  // the pointer has been checked for null.
  const StringTemplate* text = nullptr;
  std::vector<const StringTemplate*> textList;
  void Read(RecordReader& r);
};

// Sound keys.
struct SoundTemplate : Table<SoundTemplate> {
  static constexpr std::string_view kName = "SoundTemplate";
  static constexpr std::array<std::string_view, 5> kColumns = {"key", "ClipPath", "Delay", "volume", "IsLoop"};
  std::string key;
  std::string ClipPath;
  float Delay = 0.f;
  // An empty cell gives 0, not 1, and does so without a warning.
  float volume = 0.f;
  bool IsLoop = false;
  void Read(RecordReader& r);
};

// --- hero, card and skill tables -------------------------------------------------

struct PlayerTemplate : Table<PlayerTemplate> {
  static constexpr std::string_view kName = "PlayerTemplate";
  // Against these 19 columns TooFewFields rejects a row of 18 fields and accepts one of 20, whose
  // last field has no column.
  static constexpr std::array<std::string_view, 19> kColumns = {
      "key",        "testName",    "resPath",   "previewResPath", "icon",
      "name",       "getted",      "getfree",   "getCoin",        "unlockLevel",
      "maxStamina", "staminaRecoverInterval", "staminaRecoverValue", "increment", "incrementLevel",
      "attributeSet", "attributeSetValues", "commonSkill", "playerCard"};
  std::string key;
  std::string testName;
  std::string resPath;
  std::string previewResPath;
  std::string icon;
  const StringTemplate* name = nullptr;
  std::vector<const StringTemplate*> nameList;
  bool getted = false;
  bool getfree = false;
  int getCoin = 0;
  int unlockLevel = 0;
  int maxStamina = 0;
  int staminaRecoverInterval = 0;
  int staminaRecoverValue = 0;
  // increment and attributeSet refer to the same table, so exchanging them in Read would compile
  // and still find rows; only the column order tells them apart.
  const AttributeUnitTemplate* increment = nullptr;
  std::vector<const AttributeUnitTemplate*> incrementList;
  const PlayerLevelTemplate* incrementLevel = nullptr;
  // A list of rows from PlayerLevelTemplate, while unlockLevel above is a plain number.
  std::vector<const PlayerLevelTemplate*> incrementLevelList;
  const AttributeUnitTemplate* attributeSet = nullptr;
  std::vector<const AttributeUnitTemplate*> attributeSetList;
  std::string attributeSetValues;
  const SkillTemplate* commonSkill = nullptr;
  std::vector<const SkillTemplate*> commonSkillList;
  const PlayerCardTemplate* playerCard = nullptr;
  std::vector<const PlayerCardTemplate*> playerCardList;
  void Read(RecordReader& r);
};

struct PlayerLevelTemplate : Table<PlayerLevelTemplate> {
  static constexpr std::string_view kName = "PlayerLevelTemplate";
  static constexpr std::array<std::string_view, 3> kColumns = {"key", "upgradeCost", "attributeSetValues"};
  std::string key;
  // A number too large for an int does not parse: it is reported and read as 0, so an oversized
  // cost turns into no cost.
  int upgradeCost = 0;
  std::string attributeSetValues;
  void Read(RecordReader& r);
};

struct PlayerCardTemplate : Table<PlayerCardTemplate> {
  static constexpr std::string_view kName = "PlayerCardTemplate";
  static constexpr std::array<std::string_view, 12> kColumns = {
      "key",         "name",        "description",       "tag",          "Icon",   "advanceCard",
      "upgradeCost", "unlockPlayerLevel", "relatedSkill", "relatedAttribute", "values", "attributeDisplayCount"};
  std::string key;
  const StringTemplate* name = nullptr;
  std::vector<const StringTemplate*> nameList;
  const StringTemplate* description = nullptr;
  std::vector<const StringTemplate*> descriptionList;
  // Here the tag is a reference to a text row, while the tag of AttributeUnitTemplate is a plain
  // string.
  const StringTemplate* tag = nullptr;
  std::vector<const StringTemplate*> tagList;
  std::string Icon;
  // Taken as text and not as a reference, so nothing looks it up while the row is read and a wrong
  // entry is not reported then.
  std::string advanceCard;
  int upgradeCost = 0;
  int unlockPlayerLevel = 0;
  const SkillTemplate* relatedSkill = nullptr;
  std::vector<const SkillTemplate*> relatedSkillList;
  const AttributeUnitTemplate* relatedAttribute = nullptr;
  std::vector<const AttributeUnitTemplate*> relatedAttributeList;
  std::string values;
  // The last column. A row that ends before it has too few fields and is skipped whole; it is not
  // filled up with 0.
  int attributeDisplayCount = 0;
  void Read(RecordReader& r);
};

struct CardTemplate : Table<CardTemplate> {
  static constexpr std::string_view kName = "CardTemplate";
  static constexpr std::array<std::string_view, 14> kColumns = {
      "key",  "group",          "slot",      "star",            "order",        "weight",           "name",
      "Icon", "backgroundIcon", "frameIcon", "subsequentCards", "relatedSkill", "relatedAttribute", "values"};
  std::string key;
  // group and slot have different enumeration types, so mixing them up in Read does not compile,
  // unlike the ints below.
  cardGroup group = cardGroup::None;
  cardSlotType slot = cardSlotType::None;
  int star = 0;
  int order = 0;
  // The int reader accepts a sign, so a negative weight arrives here unchanged.
  int weight = 0;
  const StringTemplate* name = nullptr;
  std::vector<const StringTemplate*> nameList;
  std::string Icon;
  std::string backgroundIcon;
  std::string frameIcon;
  // Raw text like the other lists that are not references; whoever uses it has to split it and
  // find the cards.
  std::string subsequentCards;
  const SkillTemplate* relatedSkill = nullptr;
  std::vector<const SkillTemplate*> relatedSkillList;
  const AttributeUnitTemplate* relatedAttribute = nullptr;
  std::vector<const AttributeUnitTemplate*> relatedAttributeList;
  std::string values;
  void Read(RecordReader& r);
};

struct AttributeUnitTemplate : Table<AttributeUnitTemplate> {
  static constexpr std::string_view kName = "AttributeUnitTemplate";
  static constexpr std::array<std::string_view, 9> kColumns = {
      "key", "type", "tag", "name", "starLevel", "incrementDescription", "description", "algorithm", "priority"};
  std::string key;
  AttributeType type = AttributeType::None;
  // Compared with the references around it, this needs no null check; an empty cell gives an empty
  // string.
  std::string tag;
  const StringTemplate* name = nullptr;
  std::vector<const StringTemplate*> nameList;
  int starLevel = 0;
  // Separate from description, with its own list; either may be null while the other is set.
  const StringTemplate* incrementDescription = nullptr;
  std::vector<const StringTemplate*> incrementDescriptionList;
  const StringTemplate* description = nullptr;
  std::vector<const StringTemplate*> descriptionList;
  AlgorithmType algorithm = AlgorithmType::None;
  int priority = 0;
  void Read(RecordReader& r);
};

struct SkillTemplate : Table<SkillTemplate> {
  static constexpr std::string_view kName = "SkillTemplate";
  static constexpr std::array<std::string_view, 5> kColumns = {"key", "type", "description", "resPath",
                                                                "mountPoint"};
  std::string key;
  SkillType type = SkillType::None;
  const StringTemplate* description = nullptr;
  std::vector<const StringTemplate*> descriptionList;
  // Only copied, so a path that leads nowhere does not show up while the table is read.
  std::string resPath;
  std::string mountPoint;
  void Read(RecordReader& r);
};

// --- level and talent tables -------------------------------------------------------

struct LevelTemplate : Table<LevelTemplate> {
  static constexpr std::string_view kName = "LevelTemplate";
  static constexpr std::array<std::string_view, 13> kColumns = {
      "key",       "mapResPath", "name",    "description",       "icon",        "kill2CoinFactor", "coinRewardCount",
      "playerExp", "spawner",    "coinGetfreeFactor", "chestRewads", "increment", "incrementValue"};
  std::string key;
  std::string mapResPath;
  const StringTemplate* name = nullptr;
  std::vector<const StringTemplate*> nameList;
  const StringTemplate* description = nullptr;
  std::vector<const StringTemplate*> descriptionList;
  std::string icon;
  // The decimal sign is a point whatever the system's locale: "1.5" gives 1.5, while "1,5" is
  // reported and read as 0.
  float kill2CoinFactor = 0.f;
  int coinRewardCount = 0;
  const LevelPlayerExpTemplate* playerExp = nullptr;
  std::vector<const LevelPlayerExpTemplate*> playerExpList;
  // Raw text, not interpreted while the row is read.
  std::string spawner;
  float coinGetfreeFactor = 0.f;
  const LevelChestRewardsTemplate* chestRewads = nullptr;
  std::vector<const LevelChestRewardsTemplate*> chestRewadsList;
  const AttributeUnitTemplate* increment = nullptr;
  std::vector<const AttributeUnitTemplate*> incrementList;
  // Stays text beside incrementList; reading does not compare the two for length.
  std::string incrementValue;
  void Read(RecordReader& r);
};

struct LevelPlayerExpTemplate : Table<LevelPlayerExpTemplate> {
  static constexpr std::string_view kName = "LevelPlayerExpTemplate";
  static constexpr std::array<std::string_view, 6> kColumns = {"key",          "exp",          "newCard",
                                                                "enableRandom", "enableGetall", "description"};
  std::string key;
  int exp = 0;
  const CardTemplate* newCard = nullptr;
  std::vector<const CardTemplate*> newCardList;
  // Two independent cells: nothing in reading keeps both from being true or both from being false.
  bool enableRandom = false;
  bool enableGetall = false;
  const StringTemplate* description = nullptr;
  std::vector<const StringTemplate*> descriptionList;
  void Read(RecordReader& r);
};

struct LevelChestRewardsTemplate : Table<LevelChestRewardsTemplate> {
  static constexpr std::string_view kName = "LevelChestRewardsTemplate";
  static constexpr std::array<std::string_view, 8> kColumns = {
      "key", "condition", "gameTimes", "coinRewards", "getfreeCoinRewards", "rewardsIcon", "relatedAttribute", "values"};
  std::string key;
  // None is the value before Read has run.
  levelCondition condition = levelCondition::None;
  int gameTimes = 0;
  int coinRewards = 0;
  int getfreeCoinRewards = 0;
  std::string rewardsIcon;
  const AttributeUnitTemplate* relatedAttribute = nullptr;
  std::vector<const AttributeUnitTemplate*> relatedAttributeList;
  std::string values;
  void Read(RecordReader& r);
};

struct TalentCostTemplate : Table<TalentCostTemplate> {
  static constexpr std::string_view kName = "TalentCostTemplate";
  static constexpr std::array<std::string_view, 2> kColumns = {"key", "cost"};
  std::string key;
  // The price of one step, not a running total. TalentManager adds up the steps and repeats the
  // last price once the list is used up.
  int cost = 0;
  void Read(RecordReader& r);
};

struct TalentFieldTemplate : Table<TalentFieldTemplate> {
  static constexpr std::string_view kName = "TalentFieldTemplate";
  static constexpr std::array<std::string_view, 5> kColumns = {"key", "name", "description", "Icon", "talent"};
  std::string key;
  const StringTemplate* name = nullptr;
  std::vector<const StringTemplate*> nameList;
  const StringTemplate* description = nullptr;
  std::vector<const StringTemplate*> descriptionList;
  std::string Icon;
  const TalentUnitTemplate* talent = nullptr;
  // The entry at index n - 1 is the bonus of level n, so `talent` is the row of level 1. A key
  // without a row keeps its place as null: that level has no bonus and the levels after it do not
  // shift.
  std::vector<const TalentUnitTemplate*> talentList;
  void Read(RecordReader& r);
};

struct TalentUnitTemplate : Table<TalentUnitTemplate> {
  static constexpr std::string_view kName = "TalentUnitTemplate";
  static constexpr std::array<std::string_view, 3> kColumns = {"key", "relatedAttribute", "values"};
  std::string key;
  const AttributeUnitTemplate* relatedAttribute = nullptr;
  // TalentField builds its bonus from this whole list together with `values`, so changing one
  // usually means changing the other. The row describes the complete bonus of its level, because
  // the units of the level before are withdrawn first.
  std::vector<const AttributeUnitTemplate*> relatedAttributeList;
  std::string values;
  void Read(RecordReader& r);
};

// Each table's parse and static state are compiled once, in Tables.cpp.
extern template class Table<StringTemplate>;
// Other sources that include this header do not instantiate Table's non-inline members again but
// link to those in Tables.cpp. A table declared here without its definition there fails at link
// time.
extern template class Table<DifferenceTemplate>;
extern template class Table<MainTemplate>;
extern template class Table<ConstantTemplate>;
extern template class Table<HomeCapacityTemplate>;
extern template class Table<MessageTemplate>;
extern template class Table<SoundTemplate>;
extern template class Table<PlayerTemplate>;
extern template class Table<PlayerLevelTemplate>;
extern template class Table<PlayerCardTemplate>;
extern template class Table<CardTemplate>;
extern template class Table<AttributeUnitTemplate>;
extern template class Table<SkillTemplate>;
extern template class Table<LevelTemplate>;
extern template class Table<LevelPlayerExpTemplate>;
extern template class Table<LevelChestRewardsTemplate>;
extern template class Table<TalentCostTemplate>;
extern template class Table<TalentFieldTemplate>;
extern template class Table<TalentUnitTemplate>;
