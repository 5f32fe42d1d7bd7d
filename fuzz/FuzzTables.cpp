// libFuzzer target for the data-table text format. The first byte picks one of
// the nineteen tables and the rest is its text: the one-pass splitter is
// checked against a plain record-then-field split, every cell reader runs on
// every field, UTF-8 repair must give valid text, and the text is parsed as
// the chosen table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/ConfigManager.h"
#include "data/TableText.h"
#include "data/Tables.h"
#include "engine/core/Log.h"
#include "engine/res/Resources.h"

namespace {

// The trap ends the process at once, which libFuzzer reports as a crash together with the input
// that caused it.
[[noreturn]] void Fail() { __builtin_trap(); }

// The slow reference for ForEachRecord: it cuts at each record separator, then splits the piece
// into fields. N separators give N + 1 records, so empty text still gives one and a trailing
// separator adds an empty last one. The fields are views into text.
std::vector<std::vector<std::string_view>> PlainSplit(std::string_view text) {
  std::vector<std::vector<std::string_view>> records;
  size_t start = 0;
  while (true) {
    size_t p = text.find(tabletext::kRecordSeparator, start);
    std::string_view record = text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
    std::vector<std::string_view> fields;
    tabletext::SplitFields(record, fields);
    records.push_back(std::move(fields));
    if (p == std::string_view::npos) break;
    // Steps over the whole separator, whatever its length.
    start = p + tabletext::kRecordSeparator.size();
  }
  return records;
}

// Runs the cell readers on one field; a refused value is fine, but an accepted one must keep the
// rules below.
void CheckCells(std::string_view cell) {
  if (auto i = tabletext::ParseInt(cell)) {
    std::string again = std::to_string(*i);
    // The value is compared, not the spelling: once printed by to_string it must parse again to
    // the same number. A refusal here fails as well.
    if (tabletext::ParseInt(again) != i) Fail();
  }
  if (auto f = tabletext::ParseFloat(cell)) {
    // NaN is the one value unequal to itself; infinity passes this test.
    if (!(*f == *f)) Fail();  // never NaN
  }
  (void)tabletext::ParseBool(cell);
  (void)tabletext::ParseEnum<AttributeType>(cell);
  (void)tabletext::ParseEnum<SkillType>(cell);
  for (std::string_view part : tabletext::SplitList(cell)) {
    if (part.empty() || part.find(',') != std::string_view::npos) Fail();
    // Parts must be views inside the cell, not into some temporary; ending exactly at the cell's
    // end is allowed.
    if (part.data() < cell.data() || part.data() + part.size() > cell.data() + cell.size()) Fail();
  }
  size_t bad = 0;
  auto numbers = tabletext::ParseNumberList(cell, &bad);
  if (bad > numbers.size()) Fail();
}

// Each row the dictionary holds must be the very object that Find returns for its key, so two rows
// listed under one key would fail. A table with no rows passes.
template <class T>
void ParseAs(std::string_view text) {
  typename T::Dictionary dict;
  T::Parse(text, dict);
  for (const T* r : dict)
    if (dict.Find(r->key) != r) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
  // Set before Initialize, so that resources it loads come from this root; without the variable
  // the root is left alone.
  if (const char* assets = std::getenv("SKARNOTH_FUZZ_ASSETS")) engine::Resources::SetRoot(assets);
  ConfigManager::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Gives 0..18, so byte 20 picks table 1. The divisor has to change together with the switch
  // below.
  const unsigned table = data[0] % 19;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto expected = PlainSplit(text);
  size_t count = 0;
  tabletext::ForEachRecord(text, [&](size_t index, const std::vector<std::string_view>& fields) {
    // The bounds test stands before expected[index], so an extra record fails cleanly instead of
    // reading past the end. Indexes must arrive as 0, 1, 2 without gaps.
    if (index != count || index >= expected.size() || fields != expected[index]) Fail();
    ++count;
    for (std::string_view f : fields) {
      if (f.data() < text.data() || f.data() + f.size() > text.data() + text.size()) Fail();
      CheckCells(f);
    }
  });
  // Catches a splitter that stops early; surplus records already fail inside the callback.
  if (count != expected.size()) Fail();

  std::string repaired = tabletext::SanitizeUtf8(text);
  if (!tabletext::IsValidUtf8(repaired)) Fail();
  // Repair must leave text that is already valid untouched, byte for byte.
  if (tabletext::IsValidUtf8(text) && repaired != text) Fail();

  switch (table) {
    case 0: ParseAs<AttributeUnitTemplate>(text); break;
    case 1: ParseAs<CardTemplate>(text); break;
    case 2: ParseAs<ConstantTemplate>(text); break;
    case 3: ParseAs<DifferenceTemplate>(text); break;
    case 4: ParseAs<HomeCapacityTemplate>(text); break;
    case 5: ParseAs<LevelChestRewardsTemplate>(text); break;
    case 6: ParseAs<LevelPlayerExpTemplate>(text); break;
    case 7: ParseAs<LevelTemplate>(text); break;
    case 8: ParseAs<MainTemplate>(text); break;
    case 9: ParseAs<MessageTemplate>(text); break;
    case 10: ParseAs<PlayerCardTemplate>(text); break;
    case 11: ParseAs<PlayerLevelTemplate>(text); break;
    case 12: ParseAs<PlayerTemplate>(text); break;
    case 13: ParseAs<SkillTemplate>(text); break;
    case 14: ParseAs<SoundTemplate>(text); break;
    case 15: ParseAs<StringTemplate>(text); break;
    case 16: ParseAs<TalentCostTemplate>(text); break;
    case 17: ParseAs<TalentFieldTemplate>(text); break;
    // Takes the one remaining value, 18.
    default: ParseAs<TalentUnitTemplate>(text); break;
  }
  return 0;
}
