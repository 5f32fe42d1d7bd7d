/*
 * Turns the cells of a record into typed fields and logs those that do not fit. A record's Read
 * makes one RecordReader call per column; the call takes a cell through Next, parses it with
 * tabletext and, if that fails, warns about the column just taken and gives a default. The
 * tableparse functions work around this: Prepare checks the whole text before it is split, others
 * check single records or count them. A bad cell costs its own value, while a record with too few
 * fields is reported as skipped.
 */
#include "data/Tables.h"

#include "engine/core/Log.h"

using engine::Log;

// --- record reader ---------------------------------------------------------------

RecordReader::RecordReader(std::string_view table, const std::string_view* columnNames, size_t columnCount,
                           const std::vector<std::string_view>& fields)
    : table_(table), columnNames_(columnNames), columnCount_(columnCount), fields_(fields) {}

// The position advances even past the last field, so the number of reads stays exact. An absent
// cell comes back as an empty view, which Int, Float and Bool turn into their default without a
// warning.
std::string_view RecordReader::Next() {
  size_t i = next_++;
  return i < fields_.size() ? fields_[i] : std::string_view();
}

namespace {
// Keeps log lines short: a cell of 40 bytes is shown whole, one of 41 as its first 40 bytes and
// three dots.
std::string Shorten(std::string_view cell) {
  constexpr size_t kShown = 40;
  if (cell.size() <= kShown) return std::string(cell);
  return std::string(cell.substr(0, kShown)) + "...";
}
}  // namespace

// Next has already moved on, so the cell at fault is at next_ - 1; call this before another cell
// is taken. A column beyond the known names is shown as "?".
void RecordReader::Bad(std::string_view kind, std::string_view cell) const {
  size_t column = next_ - 1;
  std::string_view name = column < columnCount_ ? columnNames_[column] : std::string_view("?");
  Log::Warning(table_, " '", key(), "' column ", column, " (", name, "): '", Shorten(cell), "' is not ",
               (kind == "int" || kind == "enumeration") ? "an " : "a ", kind, "; read as its default");
}

// Here table_ is the table being read and `table` the one that the reference points into. As in
// Bad, the column is the last one taken.
void RecordReader::Missing(std::string_view table, std::string_view refKey) const {
  size_t column = next_ - 1;
  std::string_view name = column < columnCount_ ? columnNames_[column] : std::string_view("?");
  Log::Warning(table_, " '", key(), "' column ", column, " (", name, "): ", table, " has no row '", Shorten(refKey),
               "'");
}

// Copies the cell with its blanks, so the record does not depend on the table text staying in
// memory.
std::string RecordReader::Text() { return std::string(Next()); }

// " 7 " gives 7. "7x" gives 0 with a warning, while an empty or blank cell gives 0 silently, so a
// cell may be left out on purpose.
int RecordReader::Int() {
  std::string_view cell = Next();
  if (auto v = tabletext::ParseInt(cell)) return *v;
  if (!tabletext::TrimBlanks(cell).empty()) Bad("int", cell);
  return 0;
}

float RecordReader::Float() {
  std::string_view cell = Next();
  if (auto v = tabletext::ParseFloat(cell)) return *v;
  if (!tabletext::TrimBlanks(cell).empty()) Bad("float", cell);
  return 0.f;
}

// Only the two words parse, so a cell of "1" is reported and read as false.
bool RecordReader::Bool() {
  std::string_view cell = Next();
  if (auto v = tabletext::ParseBool(cell)) return *v;
  if (!tabletext::TrimBlanks(cell).empty()) Bad("bool", cell);
  return false;
}

// --- checks shared by every table --------------------------------------------------

namespace tableparse {

// Returns either `text` itself or a view into `repaired`. The caller must therefore keep both
// alive and unchanged for as long as it uses the result or the fields split from it.
std::string_view Prepare(std::string_view table, std::string_view text, std::string& repaired) {
  if (text.empty()) {
    Log::Error(table, ": the table text is empty; the table has no rows");
    return text;
  }
  bool crlf = false;
  // The test p >= 3 keeps p - 3 from wrapping below zero. A carriage return elsewhere, such as
  // inside a text cell, does not count; the first one inside a record ending settles the matter.
  for (size_t p = tabletext::detail::FindByte(text, 0, '\r'); p != std::string_view::npos && !crlf;
       p = tabletext::detail::FindByte(text, p + 1, '\r'))
    crlf = p >= 3 && text.substr(p - 3, 5) == "%-%\r\n";
  if (crlf)
    Log::Warning(table, ": records end in \"%-%\" with CR LF; only a line feed separates records, so those "
                        "records run together");
  // The logged offset refers to the original text. In the repaired copy later bytes may have
  // moved, since U+FFFD takes three bytes in UTF-8.
  size_t bad = 0;
  if (!tabletext::IsValidUtf8(text, &bad)) {
    Log::Warning(table, ": invalid UTF-8 at byte ", bad, "; bad bytes are read as U+FFFD");
    repaired = tabletext::SanitizeUtf8(text);
    return repaired;
  }
  return text;
}

// True means that the record must be skipped. Surplus fields are accepted: with 5 columns, 4
// fields fail and 6 pass. Reading fields[0] relies on ForEachRecord, which hands over at least one
// field, even for an empty record.
bool TooFewFields(std::string_view table, size_t index, const std::vector<std::string_view>& fields,
                  size_t columns) {
  if (fields.size() >= columns) return false;
  Log::Warning(table, ": record ", index, " ('", Shorten(fields[0]), "') has ", fields.size(), " fields of ",
               columns, "; record skipped");
  return true;
}

void DuplicateKey(std::string_view table, size_t index, std::string_view key) {
  Log::Warning(table, ": record ", index, " repeats the key '", Shorten(key), "'; the first row is kept");
}

// Looks only at fields that have a column, and a cell of exactly kLargeCellBytes is not logged.
// The cell is kept whatever its size.
void CheckCellSizes(std::string_view table, const std::vector<std::string_view>& fields, size_t columns) {
  for (size_t i = 0; i < fields.size() && i < columns; ++i)
    if (fields[i].size() > tabletext::kLargeCellBytes)
      Log::Warning(table, " '", Shorten(fields[0]), "' column ", i, ": a cell of ", fields[i].size(), " bytes");
}

// Starts at 1 because the last record has no separator after it. "a%-%\nb" gives 2, and so does
// "a%-%\n", whose second record is empty; this agrees with the number of calls ForEachRecord
// makes.
size_t CountRecords(std::string_view text) {
  // Every record separator ends in a line feed; count those that follow "%-%".
  size_t n = 1;
  for (size_t p = tabletext::detail::FindByte(text, 0, '\n'); p != std::string_view::npos;
       p = tabletext::detail::FindByte(text, p + 1, '\n'))
    if (p >= 3 && text.substr(p - 3, 3) == "%-%") ++n;
  return n;
}

// Reports a Read that is out of step with its column list, an error in the code and not in the
// data.
void ReaderMismatch(std::string_view table, size_t read, size_t columns) {
  Log::Error(table, ": the record reader took ", read, " columns of ", columns);
}

}  // namespace tableparse

// --- columns of each table, in order ----------------------------------------------------

void StringTemplate::Read(RecordReader& r) { text = r.Text(); }

// Each call takes the next cell, so these lines must keep the order of kColumns. Swapping two Bool
// lines would leave the number of reads right and go unnoticed, with the flags exchanged. The key
// is column 0 and is not read here.
void DifferenceTemplate::Read(RecordReader& r) {
  r.Ref(main, mainList);
  needIap = r.Bool();
  showKavrokLogo = r.Bool();
  showMaroscaLogo = r.Bool();
  showPlontarisLogo = r.Bool();
  showFenwynLogo = r.Bool();
  showWickerbayLogo = r.Bool();
  showRightAgeTips = r.Bool();
  showHealthTips = r.Bool();
  showPatents = r.Bool();
  showPrivacyProtocol = r.Bool();
  privacyUrl = r.Text();
  showUserProtocol = r.Bool();
  userUrl = r.Text();
  showHealthMsg = r.Bool();
  showSupportEmail = r.Bool();
  showSupportEmailString = r.Text();
  showFenwynPrivacy = r.Bool();
  showRateInGame = r.Bool();
  showQuitButton = r.Bool();
  showQuenbyMoregame = r.Bool();
}

// Seven of the eight cells are references; attributeSetValues stays text and must be taken between
// attributeSet and constant to keep the later cell in place.
void MainTemplate::Read(RecordReader& r) {
  r.Ref(homeCapacity, homeCapacityList);
  r.Ref(level, levelList);
  r.Ref(player, playerList);
  r.Ref(talentUpgradeCost, talentUpgradeCostList);
  r.Ref(talentField, talentFieldList);
  r.Ref(attributeSet, attributeSetList);
  attributeSetValues = r.Text();
  r.Ref(constant, constantList);
}

void ConstantTemplate::Read(RecordReader& r) {
  initialCoin = r.Int();
  ads31RandomTimes = r.Int();
  staminaRecover = r.Int();
  levelStaminaCost = r.Int();
  coinGetfree = r.Int();
}

void HomeCapacityTemplate::Read(RecordReader& r) {
  capacity = r.Enum<HomeCapacity>();
  r.Ref(name, nameList);
  unlockLevel = r.Int();
  icon = r.Text();
}

void MessageTemplate::Read(RecordReader& r) { r.Ref(text, textList); }

// Delay and volume are both floats, so only the order of these two lines keeps them apart.
void SoundTemplate::Read(RecordReader& r) {
  ClipPath = r.Text();
  Delay = r.Float();
  volume = r.Float();
  IsLoop = r.Bool();
}

// Eighteen reads for the nineteen columns, the key being the other one.
void PlayerTemplate::Read(RecordReader& r) {
  testName = r.Text();
  resPath = r.Text();
  previewResPath = r.Text();
  icon = r.Text();
  r.Ref(name, nameList);
  getted = r.Bool();
  getfree = r.Bool();
  getCoin = r.Int();
  unlockLevel = r.Int();
  maxStamina = r.Int();
  staminaRecoverInterval = r.Int();
  staminaRecoverValue = r.Int();
  r.Ref(increment, incrementList);
  r.Ref(incrementLevel, incrementLevelList);
  r.Ref(attributeSet, attributeSetList);
  attributeSetValues = r.Text();
  r.Ref(commonSkill, commonSkillList);
  r.Ref(playerCard, playerCardList);
}

void PlayerLevelTemplate::Read(RecordReader& r) {
  upgradeCost = r.Int();
  attributeSetValues = r.Text();
}

void PlayerCardTemplate::Read(RecordReader& r) {
  r.Ref(name, nameList);
  r.Ref(description, descriptionList);
  r.Ref(tag, tagList);
  Icon = r.Text();
  advanceCard = r.Text();
  upgradeCost = r.Int();
  unlockPlayerLevel = r.Int();
  r.Ref(relatedSkill, relatedSkillList);
  r.Ref(relatedAttribute, relatedAttributeList);
  values = r.Text();
  attributeDisplayCount = r.Int();
}

// star, order and weight are three int cells in a row; exchanging them here would raise no
// warning.
void CardTemplate::Read(RecordReader& r) {
  group = r.Enum<cardGroup>();
  slot = r.Enum<cardSlotType>();
  star = r.Int();
  order = r.Int();
  weight = r.Int();
  r.Ref(name, nameList);
  Icon = r.Text();
  backgroundIcon = r.Text();
  frameIcon = r.Text();
  subsequentCards = r.Text();
  r.Ref(relatedSkill, relatedSkillList);
  r.Ref(relatedAttribute, relatedAttributeList);
  values = r.Text();
}

void AttributeUnitTemplate::Read(RecordReader& r) {
  type = r.Enum<AttributeType>();
  tag = r.Text();
  r.Ref(name, nameList);
  starLevel = r.Int();
  r.Ref(incrementDescription, incrementDescriptionList);
  r.Ref(description, descriptionList);
  algorithm = r.Enum<AlgorithmType>();
  priority = r.Int();
}

void SkillTemplate::Read(RecordReader& r) {
  type = r.Enum<SkillType>();
  r.Ref(description, descriptionList);
  resPath = r.Text();
  mountPoint = r.Text();
}

void LevelTemplate::Read(RecordReader& r) {
  mapResPath = r.Text();
  r.Ref(name, nameList);
  r.Ref(description, descriptionList);
  icon = r.Text();
  kill2CoinFactor = r.Float();
  coinRewardCount = r.Int();
  r.Ref(playerExp, playerExpList);
  spawner = r.Text();
  coinGetfreeFactor = r.Float();
  r.Ref(chestRewads, chestRewadsList);
  r.Ref(increment, incrementList);
  incrementValue = r.Text();
}

void LevelPlayerExpTemplate::Read(RecordReader& r) {
  exp = r.Int();
  r.Ref(newCard, newCardList);
  enableRandom = r.Bool();
  enableGetall = r.Bool();
  r.Ref(description, descriptionList);
}

// The three int cells after the condition are told apart by position alone.
void LevelChestRewardsTemplate::Read(RecordReader& r) {
  condition = r.Enum<levelCondition>();
  gameTimes = r.Int();
  coinRewards = r.Int();
  getfreeCoinRewards = r.Int();
  rewardsIcon = r.Text();
  r.Ref(relatedAttribute, relatedAttributeList);
  values = r.Text();
}

void TalentCostTemplate::Read(RecordReader& r) { cost = r.Int(); }

void TalentFieldTemplate::Read(RecordReader& r) {
  r.Ref(name, nameList);
  r.Ref(description, descriptionList);
  Icon = r.Text();
  r.Ref(talent, talentList);
}

void TalentUnitTemplate::Read(RecordReader& r) {
  r.Ref(relatedAttribute, relatedAttributeList);
  values = r.Text();
}

// These definitions match the extern declarations in Tables.h and stand after the Read bodies. A
// new table needs a line in both places.
template class Table<StringTemplate>;
template class Table<DifferenceTemplate>;
template class Table<MainTemplate>;
template class Table<ConstantTemplate>;
template class Table<HomeCapacityTemplate>;
template class Table<MessageTemplate>;
template class Table<SoundTemplate>;
template class Table<PlayerTemplate>;
template class Table<PlayerLevelTemplate>;
template class Table<PlayerCardTemplate>;
template class Table<CardTemplate>;
template class Table<AttributeUnitTemplate>;
template class Table<SkillTemplate>;
template class Table<LevelTemplate>;
template class Table<LevelPlayerExpTemplate>;
template class Table<LevelChestRewardsTemplate>;
template class Table<TalentCostTemplate>;
template class Table<TalentFieldTemplate>;
template class Table<TalentUnitTemplate>;
