/*
 * Checks the data under the assets folder by loading it through table classes and walking the
 * resulting rows. The fixture points the resource root at that folder, picks English and resets
 * ConfigManager, so a test starts from English content; a test that also needs Chinese changes the
 * override, resets again and only then reads a table. Links between rows are mostly pointers,
 * tested against null, while some links and the number lists stay as comma-separated text that the
 * helpers split and count. Several tests follow pointers whose presence another test checks, so
 * after a broken reference, read the reference test's failures first. Three tests also read files
 * directly, for things the loaded rows cannot show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "data/TableText.h"
#include "tests/data/TableFixture.h"

// The game's shipped content: every table loads cleanly, every reference and
// raw list resolves, value lists pair with their reference lists, and the
// content has what the game's screens and battle expect of it.

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte as stored, which the line-ending and byte order mark checks depend
// on. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Loads the shipped tables in one language and keeps the string table's texts.
std::map<std::string, std::string> LoadedTexts() {
  // The texts are copied into the map, so one language's result can still be compared after
  // ConfigManager is reset and the other language is loaded. The language is whichever override
  // was in force when the tables were loaded.
  std::map<std::string, std::string> texts;
  for (const StringTemplate* s : StringTemplate::Dic()) texts[s->key] = s->text;
  return texts;
}

// Collects the argument numbers a format text uses, as a set, so order and repeats do not matter:
// "{1} of {0}, {0}" gives 0 and 1. A brace with no digit right after it adds nothing.
std::set<int> Placeholders(const std::string& text) {
  std::set<int> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      // A doubled brace is an escaped literal. Skipping both characters keeps "{{0}}" from being
      // counted as argument 0.
      if (i + 1 < text.size() && text[i + 1] == '{') {
        ++i;
        continue;
      }
      // Digits are read straight after the brace and build the number in base ten, so "{12}" gives
      // 1 and then 12. Reading stops at the first other character, so a format suffix, as in
      // "{0:F1}", still gives 0.
      size_t j = i + 1;
      int n = 0;
      bool digits = false;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0'), digits = true;
      if (digits) out.insert(n);
    }
  }
  return out;
}

// A null entry is a reference that found no row. EXPECT is used so that one run reports every
// broken entry of the list, each with its index.
template <class T>
void ExpectResolved(const std::vector<const T*>& list, const std::string& where) {
  for (size_t i = 0; i < list.size(); ++i) EXPECT_NE(list[i], nullptr) << where << " entry " << i;
}

// Requires exactly one number for each of the refs entries. With refs 2, "0.1,5" passes; with refs
// 0 only an empty string does, since even a single number would make the sizes differ.
void ExpectPaired(const std::string& values, size_t refs, const std::string& where) {
  size_t bad = 0;
  auto numbers = tabletext::ParseNumberList(values, &bad);
  EXPECT_EQ(bad, 0u) << where << ": '" << values << "' holds parts that are not numbers";
  EXPECT_EQ(numbers.size(), refs) << where << ": '" << values << "' does not pair with its " << refs << " entries";
  // Commas plus one is the number of parts the text ought to have, or zero for an empty text.
  // "1,,2" has two commas, so three parts are expected, and a split that yields only two fails.
  EXPECT_EQ(tabletext::SplitList(values).size(), std::count(values.begin(), values.end(), ',') + (values.empty() ? 0u : 1u))
      << where << ": '" << values << "' has empty parts";
}

// A base row may list several tags and takes a modifier of the same type whose tag equals one of
// them. The modifier's tag is compared whole: base "a,b" accepts "a", but a modifier tagged "a,b"
// matches neither piece.
bool Accepts(const AttributeUnitTemplate& base, const AttributeUnitTemplate& modifier) {
  if (base.type != modifier.type) return false;
  for (auto piece : tabletext::SplitList(base.tag))
    if (piece == modifier.tag) return true;
  return false;
}

// Runs the table classes against the shipped assets in English. Tests may switch language freely,
// because the set-up puts the override back to English before the next one.
class ContentTest : public TableFixture {
 protected:
  void SetUp() override {
    // The base set-up goes first so that the root and language chosen below are the ones left in
    // force. The reset comes last, as in each language switch in the tests, so that tables are
    // read again under the new settings.
    TableFixture::SetUp();
    engine::Resources::SetRoot(testing_support::AssetsDir());
    engine::Platform::SetLanguageOverride("en");
    ConfigManager::Reset();
  }

  // Every modifier row named by the content, with where it is named.
  std::vector<std::pair<const AttributeUnitTemplate*, std::string>> Modifiers() {
    // Entries are added as found, null pointers and repeats included. A row used by two cards
    // appears twice, each time with its own origin, so a failure can name the place that uses it.
    std::vector<std::pair<const AttributeUnitTemplate*, std::string>> out;
    for (auto* p : PlayerTemplate::Dic())
      for (auto* a : p->incrementList) out.emplace_back(a, "hero " + p->key);
    for (auto* c : PlayerCardTemplate::Dic())
      for (auto* a : c->relatedAttributeList) out.emplace_back(a, "hero card " + c->key);
    for (auto* c : CardTemplate::Dic())
      for (auto* a : c->relatedAttributeList) out.emplace_back(a, "card " + c->key);
    for (auto* l : LevelTemplate::Dic())
      for (auto* a : l->incrementList) out.emplace_back(a, "level " + l->key);
    for (auto* c : LevelChestRewardsTemplate::Dic())
      for (auto* a : c->relatedAttributeList) out.emplace_back(a, "chest " + c->key);
    for (auto* t : TalentUnitTemplate::Dic())
      for (auto* a : t->relatedAttributeList) out.emplace_back(a, "talent " + t->key);
    return out;
  }
};

// Passes only if loading writes no log line at all, whatever its level. The log is therefore read
// after the tables have been touched.
TEST_F(ContentTest, EveryTableLoadsWithoutAWarningInBothLanguages) {
  for (const char* language : {"en", "zh_CN"}) {
    SCOPED_TRACE(language);
    // Drops what the set-up or the previous language's pass logged, so that each line reported
    // below belongs to the language in the trace.
    logs->lines.clear();
    engine::Platform::SetLanguageOverride(language);
    ConfigManager::Reset();
    size_t count = 0;
    // One Dic call for each of the 19 tables, which also checks that none is empty. A table added
    // to the game needs a line here as well as a new count below, or its rows go unchecked by this
    // test.
    EXPECT_GT(AttributeUnitTemplate::Dic().size(), 0u);
    EXPECT_GT(CardTemplate::Dic().size(), 0u);
    EXPECT_GT(ConstantTemplate::Dic().size(), 0u);
    EXPECT_GT(DifferenceTemplate::Dic().size(), 0u);
    EXPECT_GT(HomeCapacityTemplate::Dic().size(), 0u);
    EXPECT_GT(LevelChestRewardsTemplate::Dic().size(), 0u);
    EXPECT_GT(LevelPlayerExpTemplate::Dic().size(), 0u);
    EXPECT_GT(LevelTemplate::Dic().size(), 0u);
    EXPECT_GT(MainTemplate::Dic().size(), 0u);
    EXPECT_GT(MessageTemplate::Dic().size(), 0u);
    EXPECT_GT(PlayerCardTemplate::Dic().size(), 0u);
    EXPECT_GT(PlayerLevelTemplate::Dic().size(), 0u);
    EXPECT_GT(PlayerTemplate::Dic().size(), 0u);
    EXPECT_GT(SkillTemplate::Dic().size(), 0u);
    EXPECT_GT(SoundTemplate::Dic().size(), 0u);
    EXPECT_GT(StringTemplate::Dic().size(), 0u);
    EXPECT_GT(TalentCostTemplate::Dic().size(), 0u);
    EXPECT_GT(TalentFieldTemplate::Dic().size(), 0u);
    EXPECT_GT(TalentUnitTemplate::Dic().size(), 0u);
    // The count comes from ConfigManager's own table list, so registering another table fails here
    // until the calls above are extended.
    ConfigManager::TableNames(&count);
    EXPECT_EQ(count, 19u);
    for (const auto& [level, line] : logs->lines)
      ADD_FAILURE() << (level == engine::LogLevel::Error ? "error: " : "log: ") << line;
  }
}

TEST_F(ContentTest, TableFilesEndWithTheirLastRecord) {
  for (const auto& entry : fs::directory_iterator(testing_support::AssetsDir() / "Tables")) {
    // The raw bytes are checked because these faults are hard to spot once the text has been cut
    // into cells. The empty check must be fatal, since back() needs at least one character.
    std::string text = ReadFile(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n') << "a trailing line feed would become part of the last cell";
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte order mark: it would become part of the first key";
  }
}

// Covers both kinds of link: pointers and pointer lists must hold no null, and keys kept as plain
// text must be found by a Tem lookup. Other tests here follow these pointers without checking them
// again.
TEST_F(ContentTest, EveryReferenceAndRawKeyResolves) {
  for (auto* d : DifferenceTemplate::Dic()) ExpectResolved(d->mainList, "channel " + d->key);
  for (auto* m : MainTemplate::Dic()) {
    ExpectResolved(m->homeCapacityList, m->key + " homeCapacity");
    ExpectResolved(m->levelList, m->key + " level");
    ExpectResolved(m->playerList, m->key + " player");
    ExpectResolved(m->talentUpgradeCostList, m->key + " talentUpgradeCost");
    ExpectResolved(m->talentFieldList, m->key + " talentField");
    ExpectResolved(m->attributeSetList, m->key + " attributeSet");
    ExpectResolved(m->constantList, m->key + " constant");
    EXPECT_NE(m->constant, nullptr);
  }
  for (auto* h : HomeCapacityTemplate::Dic()) EXPECT_NE(h->name, nullptr) << h->key;
  for (auto* m : MessageTemplate::Dic()) EXPECT_NE(m->text, nullptr) << m->key;
  for (auto* p : PlayerTemplate::Dic()) {
    EXPECT_NE(p->name, nullptr) << p->key;
    ExpectResolved(p->incrementList, p->key + " increment");
    ExpectResolved(p->incrementLevelList, p->key + " incrementLevel");
    ExpectResolved(p->attributeSetList, p->key + " attributeSet");
    ExpectResolved(p->commonSkillList, p->key + " commonSkill");
    ExpectResolved(p->playerCardList, p->key + " playerCard");
  }
  for (auto* c : PlayerCardTemplate::Dic()) {
    EXPECT_NE(c->name, nullptr) << c->key;
    EXPECT_NE(c->description, nullptr) << c->key;
    EXPECT_NE(c->tag, nullptr) << c->key;
    ExpectResolved(c->relatedSkillList, c->key + " relatedSkill");
    ExpectResolved(c->relatedAttributeList, c->key + " relatedAttribute");
    // advanceCard is a plain key, so a wrong one leaves no null pointer behind and has to be
    // looked up. Empty is allowed and marks the last card of a chain.
    if (!c->advanceCard.empty()) { EXPECT_NE(PlayerCardTemplate::Tem(c->advanceCard), nullptr) << c->key; }
  }
  for (auto* c : CardTemplate::Dic()) {
    EXPECT_NE(c->name, nullptr) << c->key;
    ExpectResolved(c->relatedSkillList, c->key + " relatedSkill");
    ExpectResolved(c->relatedAttributeList, c->key + " relatedAttribute");
    // Follow-up cards are likewise a comma-separated text of keys, each looked up on its own. An
    // empty text gives no rounds of this loop.
    for (auto next : tabletext::SplitList(c->subsequentCards))
      EXPECT_NE(CardTemplate::Tem(next), nullptr) << c->key << " follow-up " << next;
  }
  for (auto* a : AttributeUnitTemplate::Dic()) {
    EXPECT_NE(a->name, nullptr) << a->key;
    EXPECT_NE(a->description, nullptr) << a->key;
    EXPECT_NE(a->incrementDescription, nullptr) << a->key;
    // Accepts compares types for equality, so without this a base row and a modifier that both
    // have type None could pass as a match.
    EXPECT_NE(a->type, AttributeType::None) << a->key;
  }
  for (auto* s : SkillTemplate::Dic()) {
    EXPECT_NE(s->description, nullptr) << s->key;
    EXPECT_NE(s->type, SkillType::None) << s->key;
  }
  for (auto* l : LevelTemplate::Dic()) {
    EXPECT_NE(l->name, nullptr) << l->key;
    EXPECT_NE(l->description, nullptr) << l->key;
    ExpectResolved(l->playerExpList, l->key + " playerExp");
    ExpectResolved(l->chestRewadsList, l->key + " chestRewads");
    ExpectResolved(l->incrementList, l->key + " increment");
  }
  for (auto* e : LevelPlayerExpTemplate::Dic()) {
    ExpectResolved(e->newCardList, e->key + " newCard");
    ExpectResolved(e->descriptionList, e->key + " description");
  }
  for (auto* c : LevelChestRewardsTemplate::Dic()) {
    ExpectResolved(c->relatedAttributeList, c->key + " relatedAttribute");
    EXPECT_NE(c->condition, levelCondition::None) << c->key;
  }
  for (auto* t : TalentFieldTemplate::Dic()) {
    EXPECT_NE(t->name, nullptr) << t->key;
    EXPECT_NE(t->description, nullptr) << t->key;
    ExpectResolved(t->talentList, t->key + " talent");
  }
  for (auto* t : TalentUnitTemplate::Dic()) ExpectResolved(t->relatedAttributeList, t->key + " relatedAttribute");
}

TEST_F(ContentTest, EveryValueListPairsWithItsReferenceList) {
  for (auto* m : MainTemplate::Dic()) ExpectPaired(m->attributeSetValues, m->attributeSetList.size(), m->key);
  for (auto* p : PlayerTemplate::Dic()) {
    ExpectPaired(p->attributeSetValues, p->attributeSetList.size(), p->key);
    // A hero's level rows carry only numbers; the bonuses those numbers belong to are in the
    // hero's incrementList. A hero with two bonuses and ten levels thus needs ten rows of two
    // numbers each. Null rows are skipped because the reference test reports them.
    for (auto* lv : p->incrementLevelList)
      if (lv) ExpectPaired(lv->attributeSetValues, p->incrementList.size(), p->key + " " + lv->key);
  }
  for (auto* c : PlayerCardTemplate::Dic()) {
    ExpectPaired(c->values, c->relatedAttributeList.size(), c->key);
    // The cast turns a negative count into a huge unsigned value, so this one comparison rejects
    // both negative counts and counts beyond the list.
    EXPECT_LE(static_cast<size_t>(c->attributeDisplayCount), c->relatedAttributeList.size()) << c->key;
  }
  for (auto* c : CardTemplate::Dic()) ExpectPaired(c->values, c->relatedAttributeList.size(), c->key);
  for (auto* l : LevelTemplate::Dic()) ExpectPaired(l->incrementValue, l->incrementList.size(), l->key);
  for (auto* c : LevelChestRewardsTemplate::Dic()) ExpectPaired(c->values, c->relatedAttributeList.size(), c->key);
  for (auto* t : TalentUnitTemplate::Dic()) ExpectPaired(t->values, t->relatedAttributeList.size(), t->key);
}

// Tests the differences between neighbouring rows as well as the totals. Totals 0, 10, 25, 45 give
// steps 10, 15, 20 and pass; 0, 10, 25, 35 fails, because its last step falls from 15 to 10. Equal
// steps are allowed.
TEST_F(ContentTest, ExperienceStepsStartAtZeroAndRise) {
  for (auto* l : LevelTemplate::Dic()) {
    SCOPED_TRACE(l->key);
    // Fatal because entry 0 is read right below.
    ASSERT_GE(l->playerExpList.size(), 10u);
    EXPECT_EQ(l->playerExpList[0]->exp, 0);
    EXPECT_FALSE(l->playerExpList[0]->newCardList.empty()) << "the run starts with a card pool";
    // Starting from zero leaves the first step with just the requirement to be positive.
    int lastStep = 0;
    for (size_t i = 1; i < l->playerExpList.size(); ++i) {
      int step = l->playerExpList[i]->exp - l->playerExpList[i - 1]->exp;
      EXPECT_GT(step, 0) << "step " << i;
      EXPECT_GE(step, lastStep) << "step " << i << " is smaller than the one before";
      lastStep = step;
    }
  }
}

TEST_F(ContentTest, StringTablesHoldTheSameKeysWithMatchingPlaceholders) {
  // English must be collected before the switch, as both maps come from the same StringTemplate
  // rows.
  auto english = LoadedTexts();
  engine::Platform::SetLanguageOverride("zh_CN");
  ConfigManager::Reset();
  auto chinese = LoadedTexts();
  ASSERT_FALSE(english.empty());
  for (const auto& [key, text] : english) {
    SCOPED_TRACE(key);
    // The whole key has to match, so "@1004" and "@11004" pass while "@123" or a key with a
    // trailing blank does not.
    EXPECT_TRUE(std::regex_match(key, std::regex("@[0-9]{4,5}"))) << "text keys are @ and four or five digits";
    EXPECT_FALSE(text.empty());
    auto it = chinese.find(key);
    ASSERT_NE(it, chinese.end()) << "missing in StringTemplate_Chinese";
    EXPECT_FALSE(it->second.empty());
    // Finds texts that were never translated. "Lv.{0}" and texts starting with "Skarnoth" may be
    // the same in both languages; for them the comparison is with an empty string, which the check
    // above already rules out, so they pass.
    EXPECT_NE(it->second, text == "Lv.{0}" || text.starts_with("Skarnoth") ? "" : text)
        << "the Chinese text is the English one";
    // The sets are compared, not the positions, so a translation may reorder its arguments but not
    // drop or add one.
    EXPECT_EQ(Placeholders(text), Placeholders(it->second));
  }
  // The loop above finds only keys missing from Chinese; this one finds keys that exist in Chinese
  // alone.
  for (const auto& [key, text] : chinese) EXPECT_TRUE(english.count(key)) << key << " missing in StringTemplate";
}

// Every "@" text key that code or a template names exists in both string tables.
TEST_F(ContentTest, EveryTextKeyUsedInCodeOrTemplatesExists) {
  const fs::path source = SKARNOTH_SOURCE_DIR;
  // The quotes are part of the pattern, so a key is found only when it is a complete string
  // literal or JSON value. Group 1 is the key without its quotes.
  const std::regex quoted("\"(@[0-9]{4,5})\"");
  std::map<std::string, std::string> used;  // key -> first file naming it
  // emplace keeps the first entry for a key, so a failure names one file that uses it, however
  // many do.
  auto scan = [&](const fs::path& file) {
    std::string text = ReadFile(file);
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it)
      used.emplace((*it)[1].str(), fs::relative(file, source).string());
  };
  for (const char* dir : {"engine", "frame", "data", "dialogs", "battle_ui", "battle", "home", "promotion", "app"}) {
    // Iterating a directory that does not exist would throw, so folders that are absent are passed
    // over.
    if (!fs::exists(source / dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(source / dir)) {
      auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) scan(e.path());
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(testing_support::AssetsDir())) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    scan(e.path());
  }
  // The keys the game's own parts name, so that they are covered before the
  // code that shows them lands.
  for (const char* key : {"@1004", "@1005", "@2016", "@2017", "@2025", "@2027", "@2029", "@2054", "@2055",
                          "@2056", "@2057", "@2060", "@2068", "@2069", "@2073", "@2074", "@3007", "@3008",
                          "@4002", "@4012", "@4016", "@5002", "@5009", "@5010", "@5022", "@5030", "@5031",
                          "@5032", "@5033", "@5034", "@11004"})
    used.emplace(key, "the game's text keys");

  // Loads both languages in turn, English first because the fixture has selected it.
  auto english = LoadedTexts();
  engine::Platform::SetLanguageOverride("zh_CN");
  ConfigManager::Reset();
  auto chinese = LoadedTexts();
  for (const auto& [key, where] : used) {
    EXPECT_TRUE(english.count(key)) << key << " (" << where << ") is not in StringTemplate";
    EXPECT_TRUE(chinese.count(key)) << key << " (" << where << ") is not in StringTemplate_Chinese";
  }
  // Format texts take the arguments their callers pass.
  const std::map<std::string, std::set<int>> arguments = {
      {"@2017", {0}}, {"@2025", {0}}, {"@2027", {0}}, {"@2029", {0}}, {"@2056", {0}}, {"@2060", {0}},
      {"@2069", {0}}, {"@2073", {0, 1}}, {"@4012", {0}}, {"@4016", {0}}, {"@5002", {0}}, {"@5032", {0}},
      {"@5033", {0}}, {"@11004", {0}}, {"@1004", {}}, {"@2068", {}}, {"@5022", {}}, {"@5034", {}}};
  // Operator [] gives an empty text for an absent key, so such a key fails here if arguments are
  // expected. "@2073" needs both 0 and 1: "{0}/{1}" passes and "{0}" alone does not. Only English
  // is checked, since another test holds the Chinese placeholders to the same set.
  for (const auto& [key, args] : arguments) EXPECT_EQ(Placeholders(english[key]), args) << key;
}

// Checks single rows and values that are asked for by a fixed key, kind or position, where a
// renamed or reordered row would still load without complaint.
TEST_F(ContentTest, ConfigurationRows) {
  ASSERT_GE(DifferenceTemplate::Dic().size(), 2u);
  EXPECT_EQ(DifferenceTemplate::Lis()[0]->key, "default") << "the first row serves unknown channels";
  for (auto* d : DifferenceTemplate::Dic()) {
    // A key with blanks around it would not equal the trimmed name used to look it up.
    EXPECT_EQ(d->key, tabletext::TrimBlanks(d->key));
    EXPECT_TRUE(std::none_of(d->key.begin(), d->key.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        << "channel keys are lower case";
    ASSERT_NE(d->main, nullptr);
    // A link matters only where its protocol is shown, so a channel that hides the protocol may
    // leave it empty.
    if (d->showPrivacyProtocol) { EXPECT_TRUE(d->privacyUrl.starts_with("https://")) << d->key; }
    if (d->showUserProtocol) { EXPECT_TRUE(d->userUrl.starts_with("https://")) << d->key; }
  }
  const MainTemplate* main = DifferenceTemplate::Tem("default")->main;
  std::set<AttributeType> game;
  // Gathers the kinds in the set first, so that each missing one is reported by name.
  for (auto* a : main->attributeSetList) game.insert(a->type);
  for (auto kind : {AttributeType::reborn_times, AttributeType::factor_get_coin, AttributeType::factor_get_exp,
                    AttributeType::factor_get_hp})
    EXPECT_TRUE(game.count(kind)) << EnumName(kind) << " is missing from the \"game\" set";

  const ConstantTemplate* c = main->constant;
  EXPECT_GT(c->initialCoin, 0);
  EXPECT_GT(c->ads31RandomTimes, 0);
  EXPECT_GT(c->levelStaminaCost, 0);
  // Strictly greater: an amount equal to the cost of one level fails.
  EXPECT_GT(c->staminaRecover, c->levelStaminaCost);
  EXPECT_GT(c->coinGetfree, 0);

  std::set<HomeCapacity> tabs;
  for (auto* t : main->homeCapacityList) {
    tabs.insert(t->capacity);
    EXPECT_GE(t->unlockLevel, 1);
    // Level numbers count from 1, so with five levels the accepted values are 1 to 5. A higher one
    // would name a level that does not exist.
    EXPECT_LE(t->unlockLevel, static_cast<int>(main->levelList.size()));
  }
  for (auto tab : {HomeCapacity::battle, HomeCapacity::hero, HomeCapacity::talent})
    EXPECT_TRUE(tabs.count(tab)) << EnumName(tab);

  for (const char* key : {"notify:nextday", "notify:thirdday", "notify:fourthday"})
    EXPECT_NE(MessageTemplate::Tem(key), nullptr) << key;
  // Exactly three, so an extra row in this group fails even though the three keys above are all
  // present.
  EXPECT_EQ(MessageTemplate::Lis("notify").size(), 3u);

  for (const char* key : {"1001", "1002", "2001", "2002", "2003", "2004", "2005", "2006", "2009", "2010", "2011",
                          "2012", "3001", "3002"})
    EXPECT_NE(SoundTemplate::Tem(key), nullptr) << "sound " << key;
  for (auto* s : SoundTemplate::Dic()) {
    EXPECT_TRUE(s->ClipPath.starts_with("Sounds/")) << s->key;
    EXPECT_GT(s->volume, 0.f) << s->key;
    EXPECT_LE(s->volume, 1.f) << s->key;
  }
  EXPECT_TRUE(SoundTemplate::Tem("1001")->IsLoop);
  EXPECT_TRUE(SoundTemplate::Tem("1002")->IsLoop);
}

// Follows the default channel's main row to its heroes, then the heroes' card chains, and finally
// all run cards and the ways they can enter a pool.
TEST_F(ContentTest, HeroesLevelsAndCards) {
  const MainTemplate* main = DifferenceTemplate::Tem("default")->main;
  ASSERT_GE(main->playerList.size(), 3u);
  int owned = 0, forCoins = 0, forAdvert = 0;
  for (auto* p : main->playerList) {
    SCOPED_TRACE(p->key);
    // The flags are added as 0 or 1. A hero not yet owned can count for both coins and advert, so
    // the three totals need not add up to the number of heroes.
    owned += p->getted;
    forCoins += !p->getted && p->getCoin > 0;
    forAdvert += !p->getted && p->getfree;
    EXPECT_TRUE(p->getted || p->getCoin > 0 || p->getfree) << "a hero that cannot be got";
    EXPECT_EQ(p->incrementLevelList.size(), 10u);
    EXPECT_GT(p->maxStamina, 0);
    EXPECT_GT(p->staminaRecoverInterval, 0);
    EXPECT_GT(p->staminaRecoverValue, 0);
    // A full bar pays for at least three levels: at a cost of 5, maxStamina has to be 15 or more.
    EXPECT_GE(p->maxStamina, main->constant->levelStaminaCost * 3);
    ASSERT_FALSE(p->incrementList.empty());
    EXPECT_EQ(p->incrementList[0]->type, AttributeType::atk) << "the hero page shows the first bonus as attack";
    std::set<AttributeType> kinds;
    for (auto* a : p->attributeSetList) {
      EXPECT_EQ(a->algorithm, AlgorithmType::None) << a->key << " is a modifier, not a base value";
      // insert reports false when the kind is already in the set, which is how a second base value
      // of one kind shows up.
      EXPECT_TRUE(kinds.insert(a->type).second) << "two base values of kind " << EnumName(a->type);
    }
    for (auto kind : {AttributeType::hp, AttributeType::damage_reduction, AttributeType::speed,
                      AttributeType::view_radius, AttributeType::collect_radius})
      EXPECT_TRUE(kinds.count(kind)) << EnumName(kind);
    EXPECT_FALSE(p->commonSkillList.empty());
    EXPECT_GE(p->playerCardList.size(), 3u);
    EXPECT_LE(p->playerCardList.size(), 4u) << "the hero page shows four slots";
    // The last row is left out because no level follows it to be bought: with ten rows, the first
    // nine need a price. Writing lv + 1 on the left also avoids unsigned wrap-around on an empty
    // list.
    for (size_t lv = 0; lv + 1 < p->incrementLevelList.size(); ++lv)
      EXPECT_GT(p->incrementLevelList[lv]->upgradeCost, 0) << "level " << lv + 1;
    if (!p->getted) { EXPECT_GT(p->unlockLevel, 1); }
    EXPECT_LE(p->unlockLevel, static_cast<int>(main->levelList.size()));
  }
  // Counted over the whole hero list: exactly one starts out owned, while the other two ways each
  // need at least one hero.
  EXPECT_EQ(owned, 1);
  EXPECT_GE(forCoins, 1);
  EXPECT_GE(forAdvert, 1);

  // Hero-card chains: five levels, no cycle, rising prices.
  std::set<std::string> chains;
  for (auto* p : main->playerList)
    for (auto* first : p->playerCardList) {
      chains.insert(first->key);
      std::set<std::string> seen;
      std::vector<const PlayerCardTemplate*> chain{first};
      // Walks from card to card through advanceCard and stops when the lookup finds no row, as it
      // does at the end of a chain.
      while (const PlayerCardTemplate* next = PlayerCardTemplate::Tem(chain.back()->advanceCard)) {
        // The first card is not put in seen, yet a loop back to it is still caught: A, B, A, B
        // fails when B comes up for the second time. Being fatal, the check also keeps the walk
        // from running forever.
        ASSERT_TRUE(seen.insert(next->key).second) << first->key << " loops";
        ASSERT_LT(chain.size(), 50u);
        chain.push_back(next);
      }
      // The count includes the first card, so a full chain has four advances.
      EXPECT_EQ(chain.size(), 5u) << first->key;
      for (size_t i = 1; i < chain.size(); ++i) EXPECT_GT(chain[i]->upgradeCost, chain[i - 1]->upgradeCost);
      EXPECT_GE(first->unlockPlayerLevel, 1);
      EXPECT_LE(first->unlockPlayerLevel, static_cast<int>(p->incrementLevelList.size()));
    }
  EXPECT_GE(chains.size(), 3u);

  // Run cards.
  std::set<cardGroup> groups;
  std::set<cardSlotType> slots;
  std::set<int> stars;
  int withFollowUps = 0;
  for (auto* c : CardTemplate::Dic()) {
    SCOPED_TRACE(c->key);
    EXPECT_NE(c->group, cardGroup::None);
    EXPECT_NE(c->slot, cardSlotType::None);
    EXPECT_GE(c->star, 1);
    EXPECT_LE(c->star, 5);
    EXPECT_GT(c->weight, 0);
    EXPECT_TRUE(c->relatedSkill || c->relatedAttribute) << "a card that gives nothing";
    // The attribute slot is for cards that only change values; together with the check above, such
    // a card must have a relatedAttribute.
    if (c->slot == cardSlotType::attribute) { EXPECT_EQ(c->relatedSkill, nullptr); }
    groups.insert(c->group);
    slots.insert(c->slot);
    stars.insert(c->star);
    withFollowUps += !c->subsequentCards.empty();
  }
  EXPECT_GE(CardTemplate::Dic().size(), 24u);
  EXPECT_GE(groups.size(), 8u);
  // Both kinds of slot must be in use, and exactly two distinct values may occur in the table.
  EXPECT_EQ(slots.size(), 2u);
  EXPECT_TRUE(stars.count(1) && stars.count(2) && stars.count(3));
  EXPECT_GT(withFollowUps, 0);

  // Every card is reachable: in some level's experience rows or as a follow-up.
  std::set<std::string> reachable;
  for (auto* e : LevelPlayerExpTemplate::Dic())
    for (auto* c : e->newCardList) reachable.insert(c->key);
  for (auto* c : CardTemplate::Dic())
    for (auto next : tabletext::SplitList(c->subsequentCards)) reachable.insert(std::string(next));
  for (auto* c : CardTemplate::Dic()) EXPECT_TRUE(reachable.count(c->key)) << c->key << " never joins a pool";
}

TEST_F(ContentTest, SkillsCoverEverySkillTypeForHeroesAndEnemies) {
  // Types are pooled from the heroes' common skills, the run cards and the hero cards. Each of the
  // five types must come from at least one of these, not from every hero.
  std::set<SkillType> heroTypes;
  for (auto* p : PlayerTemplate::Dic())
    for (auto* s : p->commonSkillList) heroTypes.insert(s->type);
  for (auto* c : CardTemplate::Dic())
    if (c->relatedSkill) heroTypes.insert(c->relatedSkill->type);
  for (auto* c : PlayerCardTemplate::Dic())
    if (c->relatedSkill) heroTypes.insert(c->relatedSkill->type);
  for (auto t : {SkillType::against, SkillType::auto_, SkillType::charge, SkillType::main, SkillType::reborn})
    EXPECT_TRUE(heroTypes.count(t)) << EnumName(t);
  int enemySkills = 0;
  for (auto* s : SkillTemplate::Dic()) {
    EXPECT_TRUE(s->resPath.starts_with("Entities/Skills/")) << s->key;
    // Enemy skills are told apart by the folder in their path alone, so moving one out of Enemy/
    // changes this count.
    enemySkills += s->resPath.starts_with("Entities/Skills/Enemy/");
  }
  EXPECT_GT(enemySkills, 0);
}

TEST_F(ContentTest, LevelsChestsAndTalents) {
  const MainTemplate* main = DifferenceTemplate::Tem("default")->main;
  ASSERT_EQ(main->levelList.size(), 5u);
  std::set<levelCondition> conditions;
  // Starting at zero means the first level must already pay something, and each later one strictly
  // more than the level before.
  int previousReward = 0;
  // The first level has no increments, so its enemyHp stays 0; starting below zero lets it pass.
  // The second level then needs a value above 0.
  float previousIncrement = -1.f;
  for (size_t i = 0; i < main->levelList.size(); ++i) {
    const LevelTemplate* l = main->levelList[i];
    SCOPED_TRACE(l->key);
    EXPECT_GE(l->chestRewadsList.size(), 2u);
    EXPECT_LE(l->chestRewadsList.size(), 3u);
    for (auto* c : l->chestRewadsList) {
      conditions.insert(c->condition);
      EXPECT_GT(c->getfreeCoinRewards, c->coinRewards) << c->key << ": the advert reward is the better one";
      if (c->condition == levelCondition::gameTimes) { EXPECT_GT(c->gameTimes, 0); }
      if (i + 1 == main->levelList.size()) {
        EXPECT_NE(c->condition, levelCondition::pass) << "the last level is never passed, so it could never open";
      }
    }
    EXPECT_GT(l->coinRewardCount, previousReward) << "later levels pay more";
    previousReward = l->coinRewardCount;
    EXPECT_GT(l->kill2CoinFactor, 0.f);
    EXPECT_GT(l->coinGetfreeFactor, 0.f);
    float enemyHp = 0.f;
    auto values = tabletext::ParseNumberList(l->incrementValue);
    // Names and numbers pair by index: kinds atk, hp with "0.5,1.2" give an enemyHp of 1.2. The
    // loop stops at the shorter list, because unequal lengths are reported by the pairing test.
    for (size_t k = 0; k < l->incrementList.size() && k < values.size(); ++k)
      if (l->incrementList[k]->type == AttributeType::hp) enemyHp = values[k];
    EXPECT_GT(enemyHp, previousIncrement) << "enemies grow tougher level by level";
    previousIncrement = enemyHp;
  }
  EXPECT_TRUE(conditions.count(levelCondition::pass));
  EXPECT_TRUE(conditions.count(levelCondition::gameTimes));
  EXPECT_TRUE(main->levelList[0]->incrementList.empty()) << "the first level is the plain one";

  ASSERT_GE(main->talentFieldList.size(), 5u);
  size_t totalLevels = 0;
  for (auto* t : main->talentFieldList) {
    EXPECT_GE(t->talentList.size(), 5u) << t->key;
    totalLevels += t->talentList.size();
    // Exactly argument 0 and no other, so a name without a placeholder fails as well as one with a
    // second.
    EXPECT_EQ(Placeholders(t->name->text), std::set<int>{0}) << t->key << " name shows the level";
  }
  ASSERT_FALSE(main->talentUpgradeCostList.empty());
  for (size_t i = 1; i < main->talentUpgradeCostList.size(); ++i)
    EXPECT_GT(main->talentUpgradeCostList[i]->cost, main->talentUpgradeCostList[i - 1]->cost);
  // Prices are shared across all fields, one for each talent bought: five fields of five talents
  // need 25 rows. Adding a talent therefore means adding a price row too.
  EXPECT_EQ(main->talentUpgradeCostList.size(), totalLevels)
      << "one price per talent level keeps the reset refund exact";
}

// Modifier rows reach the stats they are meant for; base rows accept them.
TEST_F(ContentTest, EveryModifierReachesABaseValue) {
  // Rows with algorithm None are the base values; the rest modify them. All such rows in the table
  // are candidates, not just those in a hero's or the game's set.
  std::vector<const AttributeUnitTemplate*> bases;
  for (auto* a : AttributeUnitTemplate::Dic())
    if (a->algorithm == AlgorithmType::None) bases.push_back(a);
  for (const auto& [m, where] : Modifiers()) {
    SCOPED_TRACE(where);
    // Fatal, because the checks below read through the pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->algorithm, AlgorithmType::None) << m->key << " changes nothing";
    // A list here could never match, since Accepts compares the whole tag with single pieces of
    // the base row's list.
    EXPECT_EQ(m->tag.find(','), std::string::npos) << m->key << ": a modifier carries one tag";
    EXPECT_TRUE(std::any_of(bases.begin(), bases.end(), [&](auto* b) { return Accepts(*b, *m); }))
        << m->key << " (tag '" << m->tag << "') reaches no base value";
  }
  // The game set's and the heroes' base rows accept their own kind's bonuses.
  for (auto* a : DifferenceTemplate::Tem("default")->main->attributeSetList) EXPECT_EQ(a->algorithm, AlgorithmType::None);
}

// Every battle template path the tables name is listed for the battle's authors.
TEST_F(ContentTest, BattleTemplatePathsAreDocumented) {
  // If the file cannot be read the text is empty, and every path below is then reported as not
  // listed.
  std::string readme = ReadFile(testing_support::AssetsDir() / "README.md");
  // A set, so a path shared by several rows is checked and reported once.
  std::set<std::string> paths;
  for (auto* p : PlayerTemplate::Dic()) paths.insert({p->resPath, p->previewResPath});
  for (auto* s : SkillTemplate::Dic()) paths.insert(s->resPath);
  for (auto* l : LevelTemplate::Dic()) paths.insert({l->mapResPath, l->spawner});
  for (const auto& p : paths) {
    EXPECT_TRUE(p.starts_with("Entities/")) << p;
    // The backticks on both sides force a match on the full path, so listing `Entities/AB` does
    // not count as listing `Entities/A`.
    EXPECT_NE(readme.find("`" + p + "`"), std::string::npos) << p << " is not listed in assets/README.md";
  }
}

}  // namespace
