/*
 * Checks how the game's data tables are read from text: records end in "%-%" plus a line feed,
 * fields are parted by "%^%", and typed cells, references and language variants sit on top of
 * that. The table tests write texts to a temporary resources root through Load, which resets
 * ConfigManager, and then look rows up by key with Tem, Lis and Dic. Those tables are process-wide
 * state, so each case loads its own set before its check runs. A second group feeds damaged texts
 * and counts the log lines they cause. The last tests call the splitter, number and UTF-8 helpers
 * in tabletext with no table loaded.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <locale>
#include <sstream>

#include "data/TableText.h"
#include "tests/data/TableFixture.h"

namespace {

using Texts = std::map<std::string, std::string>;

// Puts the separator between records and none after the last, because a trailing one would make an
// extra empty record. Rows({"a%^%A", "b%^%B"}) gives "a%^%A%-%\nb%^%B". The test for a first
// record is whether anything has been written yet, so an empty string in first place would get no
// separator after it.
std::string Rows(std::initializer_list<std::string> records) {
  std::string out;
  for (const auto& r : records) {
    if (!out.empty()) out += "%-%\n";
    out += r;
  }
  return out;
}

struct FormatCase {
  const char* name;
  // Maps a table name, without folder or extension, to the whole text of its file.
  Texts tables;
  // Runs after the tables are loaded. A failed ASSERT inside it returns from the lambda alone, so
  // the loop goes on to the next case.
  std::function<void()> check;
  const char* language = "en";
};

class TableFormatTest : public TableFixture {};

// The format's edge cases, one loaded set of tables each.
TEST_F(TableFormatTest, EdgeCases) {
  const std::vector<FormatCase> cases = {
      {"a reference cell with an empty part and a trailing comma gives exactly its two keys",
       {{"StringTemplate", Rows({"a%^%A", "b%^%B"})}, {"MessageTemplate", "m%^%a,,b,"}},
       [] {
         auto* m = MessageTemplate::Tem("m");
         ASSERT_NE(m, nullptr);
         // Empty parts are dropped before the lookup: "a,,b," splits into "a" and "b", so no null
         // entries stand for the gaps.
         ASSERT_EQ(m->textList.size(), 2u);
         EXPECT_EQ(m->textList[0], StringTemplate::Tem("a"));
         EXPECT_EQ(m->textList[1], StringTemplate::Tem("b"));
         // The single reference follows the first key of the same cell.
         EXPECT_EQ(m->text, StringTemplate::Tem("a"));
       }},
      {"a missing first key leaves an empty entry and an empty single reference",
       {{"StringTemplate", "b%^%B"}, {"MessageTemplate", "m%^%zz,b"}},
       [] {
         auto* m = MessageTemplate::Tem("m");
         ASSERT_NE(m, nullptr);
         ASSERT_EQ(m->textList.size(), 2u);
         // A key without a row keeps its place as null, so positions in the list still match the
         // cell. The single reference takes that first entry as it is and does not move on to "b".
         EXPECT_EQ(m->textList[0], nullptr);
         EXPECT_EQ(m->textList[1], StringTemplate::Tem("b"));
         EXPECT_EQ(m->text, nullptr);
       }},
      {"an empty reference cell gives an empty list and no reference",
       {{"MessageTemplate", "m%^%"}},
       [] {
         auto* m = MessageTemplate::Tem("m");
         ASSERT_NE(m, nullptr);
         EXPECT_TRUE(m->textList.empty());
         EXPECT_EQ(m->text, nullptr);
       }},
      {"a blank after a comma is part of the next key",
       {{"StringTemplate", Rows({"a%^%A", " b%^%spaced"})}, {"MessageTemplate", "m%^%a, b"}},
       [] {
         auto* m = MessageTemplate::Tem("m");
         ASSERT_NE(m, nullptr);
         ASSERT_EQ(m->textList.size(), 2u);
         ASSERT_NE(m->textList[1], nullptr);
         // The second key is " b" with its blank, and the string table holds a row under just that
         // key. Were keys trimmed, the lookup would be for "b", which has no row here, and the
         // entry would be null.
         EXPECT_EQ(m->textList[1]->text, "spaced");
       }},
      {"int cells: a decimal point gives 0, blanks around digits are allowed, a sign is allowed",
       {{"ConstantTemplate", "c%^%1.5%^% 42 %^%-7%^%+3%^%99999999999"}},
       [] {
         auto* c = ConstantTemplate::Tem("c");
         ASSERT_NE(c, nullptr);
         // The whole cell must be an integer: "1.5" is rejected and gives 0, not cut down to 1.
         EXPECT_EQ(c->initialCoin, 0);
         EXPECT_EQ(c->ads31RandomTimes, 42);
         EXPECT_EQ(c->staminaRecover, -7);
         EXPECT_EQ(c->levelStaminaCost, 3);
         // 99999999999 does not fit a 32-bit int, whose maximum is 2147483647. The result is 0 and
         // not the nearest limit.
         EXPECT_EQ(c->coinGetfree, 0);  // out of range
       }},
      {"bool cells: any letter case with blanks reads, a digit does not",
       {{"SoundTemplate", Rows({"s1%^%p%^%0%^%1%^%TRUE", "s2%^%p%^%0%^%1%^%1", "s3%^%p%^%0%^%1%^% fAlSe ",
                                "s4%^%p%^%0%^%1%^%"})}},
       [] {
         EXPECT_TRUE(SoundTemplate::Tem("s1")->IsLoop);
         // Numbers are no substitute for the words here: "1" reads as false, as does the empty
         // cell of s4.
         EXPECT_FALSE(SoundTemplate::Tem("s2")->IsLoop);
         EXPECT_FALSE(SoundTemplate::Tem("s3")->IsLoop);
         EXPECT_FALSE(SoundTemplate::Tem("s4")->IsLoop);
       }},
      {"float cells: point, sign, exponent; no comma, no inf or nan, no out of range",
       {{"SoundTemplate", Rows({"f1%^%p%^%-2.5%^%1e3%^%false", "f2%^%p%^%+.5%^% 7 %^%false",
                                "f3%^%p%^%inf%^%nan%^%false", "f4%^%p%^%3.5e39%^%0x10%^%false"})}},
       [] {
         EXPECT_FLOAT_EQ(SoundTemplate::Tem("f1")->Delay, -2.5f);
         EXPECT_FLOAT_EQ(SoundTemplate::Tem("f1")->volume, 1000.f);
         // A leading plus and a missing digit before the point are both accepted, so "+.5" is 0.5.
         EXPECT_FLOAT_EQ(SoundTemplate::Tem("f2")->Delay, 0.5f);
         EXPECT_FLOAT_EQ(SoundTemplate::Tem("f2")->volume, 7.f);
         EXPECT_EQ(SoundTemplate::Tem("f3")->Delay, 0.f);
         EXPECT_EQ(SoundTemplate::Tem("f3")->volume, 0.f);
         // 3.5e39 lies above the largest float, about 3.4e38, and falls back to 0 where a plain
         // conversion could give infinity. The hexadecimal "0x10" in the next cell is refused too
         // and does not become 16.
         EXPECT_EQ(SoundTemplate::Tem("f4")->Delay, 0.f);
         EXPECT_EQ(SoundTemplate::Tem("f4")->volume, 0.f);
       }},
      {"enumeration cells: exact name or number, blanks ignored; wrong case or unknown gives None",
       {{"AttributeUnitTemplate", Rows({"e1%^%Hp%^%t%^%%^%1%^%%^%%^%plus%^%0", "e2%^% hp %^%t%^%%^%1%^%%^%%^%3%^%0",
                                        "e3%^%20%^%t%^%%^%1%^%%^%%^%99%^%0", "e4%^%%^%t%^%%^%1%^%%^%%^%Plus%^%0"})}},
       [] {
         // "Hp" differs from the enumerator hp in one letter's case, which is enough to give None,
         // while "plus" in the same row matches exactly.
         EXPECT_EQ(AttributeUnitTemplate::Tem("e1")->type, AttributeType::None);
         EXPECT_EQ(AttributeUnitTemplate::Tem("e1")->algorithm, AlgorithmType::plus);
         // Names may have blanks around them, and a number stands for the enumerator with that
         // value: " hp " gives hp and "3" gives plus.
         EXPECT_EQ(AttributeUnitTemplate::Tem("e2")->type, AttributeType::hp);
         EXPECT_EQ(AttributeUnitTemplate::Tem("e2")->algorithm, AlgorithmType::plus);
         EXPECT_EQ(AttributeUnitTemplate::Tem("e3")->type, AttributeType::hp);
         // 99 belongs to no enumerator, so it becomes None and is not cast into an unnamed value.
         EXPECT_EQ(AttributeUnitTemplate::Tem("e3")->algorithm, AlgorithmType::None);
         EXPECT_EQ(AttributeUnitTemplate::Tem("e4")->type, AttributeType::None);
         EXPECT_EQ(AttributeUnitTemplate::Tem("e4")->algorithm, AlgorithmType::None);
       }},
      {"skill type \"auto\" reads although C++ spells it auto_",
       {{"SkillTemplate", "s%^%auto%^%%^%Entities/x%^%"}},
       [] { EXPECT_EQ(SkillTemplate::Tem("s")->type, SkillType::auto_); }},
      {"Lis by prefix takes whole key parts; Lis without keys gives every record in text order",
       {{"StringTemplate", Rows({"notifyx%^%x", "notify%^%n", "notify:nextday%^%d", "other%^%o"})}},
       [] {
         auto notify = StringTemplate::Lis("notify");
         // The prefix has to end at a ':' or at the end of the key. "notify" and "notify:nextday"
         // qualify, while "notifyx" merely starts with the same letters.
         ASSERT_EQ(notify.size(), 2u);
         EXPECT_EQ(notify[0]->key, "notify");
         EXPECT_EQ(notify[1]->key, "notify:nextday");
         auto all = StringTemplate::Lis();
         ASSERT_EQ(all.size(), 4u);
         // Sorted by key, "notify" would come before "notifyx"; the order of the text puts
         // "notifyx" first.
         EXPECT_EQ(all[0]->key, "notifyx");
         EXPECT_EQ(all[3]->key, "other");
         EXPECT_EQ(StringTemplate::Lis("notify", "nextday").size(), 1u);
         EXPECT_EQ(StringTemplate::Dic().size(), 4u);
       }},
      {"Tem joins its keys with ':' whatever their kind",
       {{"StringTemplate", Rows({"a:3%^%three", "hp:True%^%yes", "notify:nextday%^%n"})}},
       [] {
         ASSERT_NE(StringTemplate::Tem("a", 3), nullptr);
         EXPECT_EQ(StringTemplate::Tem("a", 3)->text, "three");
         EXPECT_EQ(StringTemplate::Tem(std::string("notify"), std::string_view("nextday"))->text, "n");
         // An enumerator is joined by its name and a bool as "True" with a capital, so this call
         // looks up "hp:True".
         EXPECT_EQ(StringTemplate::Tem(AttributeType::hp, true)->text, "yes");
         // Tem needs the complete key. The row "a:3" is not found by its first part, though Lis
         // would take that part as a prefix.
         EXPECT_EQ(StringTemplate::Tem("a"), nullptr);
       }},
      {"keys compare exactly: letter case and blanks count",
       {{"StringTemplate", Rows({"Key%^%upper", "key%^%lower", "key %^%blank"})}},
       [] {
         EXPECT_EQ(StringTemplate::Tem("Key")->text, "upper");
         EXPECT_EQ(StringTemplate::Tem("key")->text, "lower");
         EXPECT_EQ(StringTemplate::Tem("key ")->text, "blank");
         EXPECT_EQ(StringTemplate::Tem("KEY"), nullptr);
       }},
      {"a text cell keeps its line feeds and '%' signs; fields beyond the columns are ignored",
       {{"StringTemplate", Rows({"t%^%line one\nline two", "p%^%100%%^ sure", "x%^%kept%^%extra%^%more"})}},
       [] {
         EXPECT_EQ(StringTemplate::Tem("t")->text, "line one\nline two");
         // "%%^ " never completes the three characters "%^%", so the signs stay in the text and
         // need no escaping.
         EXPECT_EQ(StringTemplate::Tem("p")->text, "100%%^ sure");
         EXPECT_EQ(StringTemplate::Tem("x")->text, "kept");
       }},
      {"a record separator wins over a field separator that overlaps it",
       {{"StringTemplate", "a%^%%-%\nb%^%B"}},
       [] {
         ASSERT_NE(StringTemplate::Tem("b"), nullptr);
         ASSERT_NE(StringTemplate::Tem("a"), nullptr);
         // Records are cut first, giving "a%^%" and "b%^%B". The first then splits into "a" and an
         // empty text, which counts as a field, so the row is kept.
         EXPECT_EQ(StringTemplate::Tem("a")->text, "");
       }},
      {"records ending in \"%-%\" CR LF hold no separator and read as one record",
       {{"StringTemplate", "a%^%A%-%\r\nb%^%B"}},
       [] {
         EXPECT_EQ(StringTemplate::Dic().size(), 1u);
         // The carriage return stands between "%-%" and the line feed, so no record ends there.
         // Splitting on "%^%" gives "a", "A%-%\r\nb" and "B"; the second is the text and the third
         // is a surplus field that is ignored.
         EXPECT_EQ(StringTemplate::Tem("a")->text, "A%-%\r\nb");
         EXPECT_EQ(StringTemplate::Tem("b"), nullptr);
       }},
      {"a Chinese traditional system language reads the Chinese string table",
       {{"StringTemplate", "@1%^%Hello"}, {"StringTemplate_Chinese", "@1%^%你好"}},
       [] {
         // The locale zh_TW is reduced to the language name "chinese", and the lookup through
         // StringTemplate then finds the text from StringTemplate_Chinese.
         EXPECT_EQ(ConfigManager::language(), "chinese");
         EXPECT_EQ(StringTemplate::Tem("@1")->text, "你好");
       },
       "zh_TW"},
      {"an English system language reads the English string table",
       {{"StringTemplate", "@1%^%Hello"}, {"StringTemplate_Chinese", "@1%^%你好"}},
       [] { EXPECT_EQ(StringTemplate::Tem("@1")->text, "Hello"); },
       "en_US.UTF-8"},
      {"an unknown language reads the English string table",
       {{"StringTemplate", "@1%^%Hello"}, {"StringTemplate_Chinese", "@1%^%你好"}},
       [] { EXPECT_EQ(StringTemplate::Tem("@1")->text, "Hello"); },
       "de_DE"},
      {"a reference column parses the table it names first, depth first",
       {{"StringTemplate", "@n%^%Name"},
        {"SkillTemplate", "sk%^%main%^%@n%^%Entities/Skills/x%^%firePoint"},
        {"CardTemplate", "c%^%G25%^%skill%^%2%^%5%^%10%^%@n%^%i%^%b%^%f%^%x,,y%^%sk%^%%^%"}},
       [] {
         auto* c = CardTemplate::Tem("c");
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->group, cardGroup::G25);
         EXPECT_EQ(c->slot, cardSlotType::skill);
         EXPECT_EQ(c->star, 2);
         // The card's "sk" cell has become a pointer to the skill, whose "@n" cell has in turn
         // become a pointer to the string row. Both hold on the first card lookup, without the
         // test asking for the other two tables beforehand.
         ASSERT_NE(c->relatedSkill, nullptr);
         EXPECT_EQ(c->relatedSkill->type, SkillType::main);
         ASSERT_NE(c->relatedSkill->description, nullptr);
         EXPECT_EQ(c->relatedSkill->description->text, "Name");
         EXPECT_EQ(c->subsequentCards, "x,,y");  // raw list, left as text
         EXPECT_TRUE(c->relatedAttributeList.empty());
       }},
  };
  for (const auto& c : cases) {
    // Adds the case's name to failure messages, which would otherwise point at a shared line in
    // the loop.
    SCOPED_TRACE(c.name);
    Load(c.tables, c.language);
    c.check();
  }
}

TEST_F(TableFormatTest, OnLanguageConvertChoosesTheLanguage) {
  // Installed before Load, because Load ends by resetting ConfigManager. The hook gets the
  // language name, here "english" for "en", and its result decides which string table is read. The
  // fixture's TearDown removes it again.
  ConfigManager::onLanguageConvert = [](const std::string& lang) {
    return lang == "english" ? std::string("chinese") : lang;
  };
  Load({{"StringTemplate", "@1%^%Hello"}, {"StringTemplate_Chinese", "@1%^%你好"}}, "en");
  EXPECT_EQ(StringTemplate::Tem("@1")->text, "你好");
}

TEST_F(TableFormatTest, SetSerializeCsvReplacesTheTextAndTheNextLookupParsesIt) {
  Load({{"StringTemplate", "a%^%A"}});
  ASSERT_NE(StringTemplate::Tem("a"), nullptr);
  EXPECT_TRUE(StringTemplate::sInitialized());
  StringTemplate::SetSerializeCsv("b%^%B");
  // Has to be checked before the next Tem call: setting the text marks the table as unparsed, and
  // the lookup of "a" below parses it and turns the flag back on.
  EXPECT_FALSE(StringTemplate::sInitialized());
  EXPECT_EQ(StringTemplate::sCSV(), "b%^%B");
  EXPECT_EQ(StringTemplate::Tem("a"), nullptr);
  ASSERT_NE(StringTemplate::Tem("b"), nullptr);
  EXPECT_TRUE(StringTemplate::sInitialized());
}

TEST_F(TableFormatTest, ResetReloadsAndKeepsOldRecordsValid) {
  Load({{"StringTemplate", "a%^%first"}});
  const StringTemplate* before = StringTemplate::Tem("a");
  ASSERT_NE(before, nullptr);
  // The stream is a temporary, so it is closed at the end of this statement and the new text is on
  // disk before Reset. Writing into the existing root avoids Load, which would replace the whole
  // directory.
  std::ofstream(root_->path() / "Tables" / "StringTemplate.txt", std::ios::binary) << "a%^%second";
  ConfigManager::Reset();
  const StringTemplate* after = StringTemplate::Tem("a");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->text, "second");
  EXPECT_EQ(before->text, "first");  // still readable, no longer in the table
}

// --- bad data: logged, never a crash, the rest of the table still loads -------------

struct BadCase {
  const char* name;
  std::string text;  // a StringTemplate text unless `table` says otherwise
  // Part of a log message that must turn up exactly once. The tables that a case leaves out log
  // their own failed loads, so it has to be specific to the defect under test.
  const char* logNeedle;
  std::function<void()> check;
  const char* table = "StringTemplate";
};

TEST_F(TableFormatTest, BadDataIsLoggedAndSkipped) {
  // Three mebibytes, which is the 3145728 bytes named in the expected log line.
  std::string huge(3 * 1024 * 1024, 'x');
  const std::vector<BadCase> cases = {
      {"a duplicate key keeps the first row", Rows({"a%^%first", "a%^%second", "b%^%B"}), "repeats the key 'a'",
       [] {
         EXPECT_EQ(StringTemplate::Tem("a")->text, "first");
         EXPECT_EQ(StringTemplate::Dic().size(), 2u);
       }},
      {"a record with too few fields is skipped", Rows({"a%^%A", "lonely", "b%^%B"}), "has 1 fields of 2",
       [] {
         EXPECT_EQ(StringTemplate::Dic().size(), 2u);
         EXPECT_EQ(StringTemplate::Tem("lonely"), nullptr);
         EXPECT_EQ(StringTemplate::Tem("b")->text, "B");
       }},
      {"a trailing separator gives an empty record that is skipped", "a%^%A%-%\n", "record 1 ('') has 1 fields",
       [] { EXPECT_EQ(StringTemplate::Dic().size(), 1u); }},
      {"a record of wide columns stops at the last field it has",
       "c%^%10%^%20", "has 3 fields of 6", [] { EXPECT_EQ(ConstantTemplate::Tem("c"), nullptr); },
       "ConstantTemplate"},
      {"CR LF line ends are reported", "a%^%A%-%\r\nb%^%B", "CR LF",
       [] { EXPECT_EQ(StringTemplate::Dic().size(), 1u); }},
      {"a number with a decimal comma reads 0 and is reported", "s%^%p%^%0,5%^%1%^%true", "'0,5' is not a float",
       [] {
         // One unreadable cell costs its own value and not the row: volume and IsLoop keep what
         // the text gives them.
         EXPECT_EQ(SoundTemplate::Tem("s")->Delay, 0.f);
         EXPECT_FLOAT_EQ(SoundTemplate::Tem("s")->volume, 1.f);
         EXPECT_TRUE(SoundTemplate::Tem("s")->IsLoop);
       },
       "SoundTemplate"},
      {"a huge cell is reported and kept whole", Rows({"big%^%" + huge, "after%^%ok"}), "a cell of 3145728 bytes",
       [] {
         EXPECT_EQ(StringTemplate::Tem("big")->text.size(), 3u * 1024 * 1024);
         EXPECT_EQ(StringTemplate::Tem("after")->text, "ok");
       }},
      {"invalid UTF-8 is reported and each bad byte reads as U+FFFD",
       Rows({"a%^%ok", "b%^%bad\xC3(\xFF end", "c%^%\xE4\xBD\xA0\xE5\xA5\xBD"}), "invalid UTF-8 at byte 17",
       [] {
         // The reported offset counts from 0 over the whole text: "a%^%ok" takes bytes 0 to 5, the
         // separator 6 to 9, "b%^%bad" 10 to 16, so \xC3 is byte 17. It opens a two-byte sequence,
         // but "(" cannot continue one, so \xC3 alone is replaced and "(" survives.
         EXPECT_EQ(StringTemplate::Tem("b")->text, "bad\xEF\xBF\xBD(\xEF\xBF\xBD end");
         EXPECT_EQ(StringTemplate::Tem("c")->text, "你好");
         EXPECT_EQ(StringTemplate::Tem("a")->text, "ok");
       }},
      {"a truncated multi-byte sequence at the very end is repaired", "a%^%x\xE4\xBD", "invalid UTF-8",
       [] { EXPECT_EQ(StringTemplate::Tem("a")->text, "x\xEF\xBF\xBD\xEF\xBF\xBD"); }},
      {"an empty table text is reported", "", "the table text is empty",
       [] { EXPECT_TRUE(StringTemplate::Dic().empty()); }},
      {"a reference to a missing row is reported", "m%^%nothere", "StringTemplate has no row 'nothere'",
       [] { EXPECT_EQ(MessageTemplate::Tem("m")->text, nullptr); }, "MessageTemplate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the lines of the case before, which would otherwise be counted again below.
    logs->lines.clear();
    Load({{c.table, c.text}});
    c.check();
    // Counted after the check, since a lookup can be what parses a table. Some checks make several
    // lookups, so a count of one also shows that the message is not repeated per lookup.
    EXPECT_EQ(logs->Count(c.logNeedle), 1u) << "expected a log line containing: " << c.logNeedle;
  }
}

TEST_F(TableFormatTest, AMissingTableResourceIsReportedAndLeavesTheTableEmpty) {
  // Creates the Tables folder with no file in it, so lookups afterwards must give empty results
  // and null, not fail.
  Load({});
  EXPECT_GE(logs->Count("data table 'Tables/CardTemplate' cannot be loaded"), 1u);
  EXPECT_TRUE(CardTemplate::Dic().empty());
  EXPECT_EQ(DifferenceTemplate::Tem("default"), nullptr);
  EXPECT_TRUE(DifferenceTemplate::Lis().empty());
}

// --- numbers parse the same under any locale ------------------------------------------

namespace {
// A number format with a comma for decimals and dots between groups of three digits, so that
// 1234.5 is written "1.234,5". It does not depend on which locales the machine has installed.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST_F(TableFormatTest, NumbersParseTheSameUnderACommaLocale) {
  // Copied into a string because setlocale returns a pointer to storage that a later call may
  // overwrite.
  std::string previousC = std::setlocale(LC_ALL, nullptr);
  // The locale owns the new facet and deletes it. A locale combined this way has no name to hand
  // to the C library, so the C locale is switched separately below.
  std::locale previousCpp = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  bool cLocaleSwitched = false;
  // Locale names differ between systems, and setlocale returns null and changes nothing for one
  // that is not installed. If none is, the strtod check is skipped and the remaining checks still
  // run under the C++ locale.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) {
      cLocaleSwitched = true;
      break;
    }
  }
  if (cLocaleSwitched) {
    // The C library now reads "1.5" as 1: the case where strtod would go wrong.
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.0);
  }
  // A stream takes the global locale when it is constructed, so it has to be created after the
  // switch.
  std::ostringstream streamed;
  streamed << 1.5;
  EXPECT_EQ(streamed.str(), "1,5");  // the global C++ locale writes a comma

  EXPECT_EQ(tabletext::ParseFloat("1.5"), 1.5f);
  EXPECT_EQ(tabletext::ParseFloat("1,5"), std::nullopt);
  EXPECT_EQ(tabletext::ParseFloat("-1234.25e-2"), -12.3425f);
  // The dot separates thousands in the active locale, yet the text is not read as 1234.
  EXPECT_EQ(tabletext::ParseInt("1.234"), std::nullopt);
  EXPECT_EQ(tabletext::ParseInt("1234"), 1234);
  // Loaded while both switched locales are in force, so the cells go through the whole table path
  // and not just the two parse functions.
  Load({{"SoundTemplate", "s%^%p%^%0.25%^%1.75%^%true"}, {"LevelTemplate", "l%^%m%^%%^%%^%i%^%0.2%^%5%^%%^%s%^%1.55%^%%^%%^%"}});
  EXPECT_FLOAT_EQ(SoundTemplate::Tem("s")->Delay, 0.25f);
  EXPECT_FLOAT_EQ(SoundTemplate::Tem("s")->volume, 1.75f);
  EXPECT_FLOAT_EQ(LevelTemplate::Tem("l")->kill2CoinFactor, 0.2f);
  EXPECT_FLOAT_EQ(LevelTemplate::Tem("l")->coinGetfreeFactor, 1.55f);

  // Both locales belong to the whole process and would affect later tests. The checks above are
  // EXPECTs, which carry on after a failure; an ASSERT among them could return before this
  // restore.
  std::setlocale(LC_ALL, previousC.c_str());
  std::locale::global(previousCpp);
}

// --- the splitter and the cell readers directly ---------------------------------------

TEST(TableText, SplitsRecordsFirstThenFields) {
  struct Split {
    // The outer vector holds the records of the text and the inner ones their fields.
    std::string text;
    std::vector<std::vector<std::string>> expected;
  };
  // Matching runs from left to right and uses up what it matched: in "a%^%^%b" the first "%^%"
  // takes the middle '%', so "^%b" is left as plain text. Empty text still counts as one record
  // with one empty field, and "x%-%" without a line feed is not a separator.
  const std::vector<Split> splits = {
      {"", {{""}}},
      {"a", {{"a"}}},
      {"a%^%b%-%\nc", {{"a", "b"}, {"c"}}},
      {"%-%\n", {{""}, {""}}},
      {"%^%%^%", {{"", "", ""}}},
      {"a%^%%-%\nb", {{"a", ""}, {"b"}}},
      {"a%^%^%b", {{"a", "^%b"}}},
      {"%%^%%", {{"%", "%"}}},
      {"a%-%\r\nb", {{"a%-%\r\nb"}}},
      {"x%-%", {{"x%-%"}}},
      {"x%^", {{"x%^"}}},
  };
  for (const auto& s : splits) {
    SCOPED_TRACE(s.text);
    std::vector<std::vector<std::string>> got;
    tabletext::ForEachRecord(s.text, [&](size_t, const std::vector<std::string_view>& fields) {
      // Copies the views into strings of their own, so the comparison after the loop does not rely
      // on the callback's argument.
      got.emplace_back(fields.begin(), fields.end());
    });
    EXPECT_EQ(got, s.expected);
  }
}

TEST(TableText, ListsAndNumberLists) {
  EXPECT_EQ(tabletext::SplitList(",a,,b,"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_TRUE(tabletext::SplitList("").empty());
  EXPECT_TRUE(tabletext::SplitList(",,,").empty());
  size_t bad = 0;
  EXPECT_EQ(tabletext::ParseNumberList("0.1,2,-3.5", &bad), (std::vector<float>{0.1f, 2.f, -3.5f}));
  EXPECT_EQ(bad, 0u);
  // Rejected entries stay in place as 0 and are counted. " 2" fails because of its blank, although
  // an int cell allows blanks around digits, and "x" is no number, which makes two.
  EXPECT_EQ(tabletext::ParseNumberList("1, 2,x", &bad), (std::vector<float>{1.f, 0.f, 0.f}));
  EXPECT_EQ(bad, 2u);
}

TEST(TableText, Utf8Validation) {
  size_t at = 0;
  EXPECT_TRUE(tabletext::IsValidUtf8("plain ascii text that is longer than a word"));
  EXPECT_TRUE(tabletext::IsValidUtf8("中文 and 😀"));
  EXPECT_FALSE(tabletext::IsValidUtf8("abcdefgh\xC0\xAF", &at));  // overlong
  // The offset is that of the first bad byte, right after the eight letters "abcdefgh".
  EXPECT_EQ(at, 8u);
  EXPECT_FALSE(tabletext::IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(tabletext::IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  // The literal is split because 'b' is a hexadecimal digit: written together, "\x80b" would be
  // read as one longer escape.
  EXPECT_EQ(tabletext::SanitizeUtf8("a\x80"
                                    "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
