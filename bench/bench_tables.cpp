// Table parsing throughput: every shipped table parsed cold, and synthetic
// 10 MB tables, in MB/s, each against a plain split of the same text into
// records and fields measured in the same run ("vs_split" = parse speed over
// split speed).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/ConfigManager.h"
#include "data/Tables.h"
#include "engine/core/Log.h"
#include "engine/res/Resources.h"

namespace {

using Clock = std::chrono::steady_clock;

// Binary mode keeps the bytes as they are on disk, so separators match and sizes are true. A file
// that can't be opened gives an empty string, not an error.
std::string ReadTable(const std::string& name) {
  std::ifstream in(std::string(SKARNOTH_ASSETS) + "/Tables/" + name + ".txt", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The baseline: records at "%-%\n", fields at "%^%", nothing else.
size_t PlainSplit(std::string_view text) {
  // Cleared for each record but keeps its capacity, so the baseline soon stops allocating.
  std::vector<std::string_view> fields;
  size_t count = 0, start = 0;
  while (true) {
    size_t end = text.find("%-%\n", start);
    // The last record has no separator after it and takes the rest of the text. In "a%^%b%-%\nc"
    // the first record ends at 5 and holds two fields, the next starts at 5 + 4 = 9 and holds one,
    // so the result is 3. Empty text counts as one empty field.
    std::string_view record = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    fields.clear();
    size_t f = 0;
    while (true) {
      size_t p = record.find("%^%", f);
      fields.push_back(record.substr(f, p == std::string_view::npos ? std::string_view::npos : p - f));
      if (p == std::string_view::npos) break;
      f = p + 3;
    }
    count += fields.size();
    // Makes the compiler treat the field views as used, so that the splitting isn't optimised
    // away.
    benchmark::DoNotOptimize(fields.data());
    if (end == std::string_view::npos) break;
    start = end + 4;
  }
  return count;
}

using bench_support::BestSeconds;

// Owns the texts, so the views handed to the parsers stay valid for the whole run. Reading the
// files is kept out of the timing this way.
struct Shipped {
  std::vector<std::pair<std::string, std::string>> texts;  // table name, text
  size_t bytes = 0;
};

const Shipped& ShippedTables() {
  // Runs once, on the first call, and also sets up what parsing needs: the log sink, the asset
  // root and the configuration tables.
  static Shipped s = [] {
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    engine::Resources::SetRoot(SKARNOTH_ASSETS);
    ConfigManager::Initialize();
    Shipped out;
    size_t n = 0;
    const std::string_view* names = ConfigManager::TableNames(&n);
    for (size_t i = 0; i < n; ++i) {
      std::string name(names[i]);
      out.texts.emplace_back(name, ReadTable(name));
      out.bytes += out.texts.back().second.size();
    }
    // The file name carries the language, but the entry is stored under the table's own name,
    // which is what ParseByName compares.
    out.texts.emplace_back("StringTemplate", ReadTable("StringTemplate_Chinese"));
    out.bytes += out.texts.back().second.size();
    // Parse the installed tables once so that reference lookups find rows.
    AttributeUnitTemplate::Serialize();
    CardTemplate::Serialize();
    LevelTemplate::Serialize();
    PlayerTemplate::Serialize();
    MainTemplate::Serialize();
    DifferenceTemplate::Serialize();
    return out;
  }();
  return s;
}

// Seconds spent parsing `text` as table T into fresh records; freeing them
// afterwards is not counted (the game never frees its tables).
template <class T>
double ParseInto(std::string_view text) {
  // Allocated before the clock starts and freed on return, after the elapsed time has been taken.
  auto dict = std::make_unique<typename T::Dictionary>();
  auto t0 = Clock::now();
  T::Parse(text, *dict);
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  benchmark::DoNotOptimize(dict->size());
  return seconds;
}

// Turns a table name into its type. The comparisons happen before ParseInto starts its clock. A
// name not listed falls through to TalentUnitTemplate, so a new table needs its own line here or
// it is timed with the wrong parser.
double ParseByName(const std::string& name, std::string_view text) {
  if (name == "AttributeUnitTemplate") return ParseInto<AttributeUnitTemplate>(text);
  if (name == "CardTemplate") return ParseInto<CardTemplate>(text);
  if (name == "ConstantTemplate") return ParseInto<ConstantTemplate>(text);
  if (name == "DifferenceTemplate") return ParseInto<DifferenceTemplate>(text);
  if (name == "HomeCapacityTemplate") return ParseInto<HomeCapacityTemplate>(text);
  if (name == "LevelChestRewardsTemplate") return ParseInto<LevelChestRewardsTemplate>(text);
  if (name == "LevelPlayerExpTemplate") return ParseInto<LevelPlayerExpTemplate>(text);
  if (name == "LevelTemplate") return ParseInto<LevelTemplate>(text);
  if (name == "MainTemplate") return ParseInto<MainTemplate>(text);
  if (name == "MessageTemplate") return ParseInto<MessageTemplate>(text);
  if (name == "PlayerCardTemplate") return ParseInto<PlayerCardTemplate>(text);
  if (name == "PlayerLevelTemplate") return ParseInto<PlayerLevelTemplate>(text);
  if (name == "PlayerTemplate") return ParseInto<PlayerTemplate>(text);
  if (name == "SkillTemplate") return ParseInto<SkillTemplate>(text);
  if (name == "SoundTemplate") return ParseInto<SoundTemplate>(text);
  if (name == "StringTemplate") return ParseInto<StringTemplate>(text);
  if (name == "TalentCostTemplate") return ParseInto<TalentCostTemplate>(text);
  if (name == "TalentFieldTemplate") return ParseInto<TalentFieldTemplate>(text);
  return ParseInto<TalentUnitTemplate>(text);
}

// Both times cover the same bytes, so the ratio of speeds is the inverse ratio of seconds. With 10
// MB parsed in 0.05 s (200 MB/s) and split in 0.02 s (500 MB/s), vs_split is 0.4. The library's
// bytes per second comes from its own loop timing, which includes freeing the records; parse_MB/s
// doesn't.
void Report(benchmark::State& state, size_t bytesPerPass, double parseSeconds, double splitSeconds) {
  const double mb = static_cast<double>(bytesPerPass) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerPass));
  state.counters["parse_MB/s"] = mb / parseSeconds;
  state.counters["split_MB/s"] = mb / splitSeconds;
  state.counters["vs_split"] = splitSeconds / parseSeconds;
}

// Every shipped table, each parsed from its text into fresh records.
void BM_ParseShippedTables(benchmark::State& state) {
  const Shipped& s = ShippedTables();
  // One pass splits all the texts, the same work as one iteration below, so the two times can be
  // compared directly.
  double split = BestSeconds([&] {
    for (const auto& [name, text] : s.texts) benchmark::DoNotOptimize(PlainSplit(text));
  });
  double total = 0;
  for (auto _ : state)
    for (const auto& [name, text] : s.texts) total += ParseByName(name, text);
  double parse = total / static_cast<double>(state.iterations());
  Report(state, s.bytes, parse, split);
}
BENCHMARK(BM_ParseShippedTables);

// A 10 MB run-card table whose rows reference the shipped texts, skills and
// attribute rows, as a big content table would.
const std::string& SyntheticCards() {
  static std::string text = [] {
    // Called for its side effects: the rows below refer to shipped tables, which must be installed
    // even when this benchmark runs alone.
    ShippedTables();
    std::string out;
    // Leaves half a megabyte above the stopping size, so the last row can overshoot without a
    // reallocation.
    out.reserve(10'500'000);
    const char* groups[] = {"G25", "G26", "G27", "G34", "G35"};
    const char* skills[] = {"", "sk_blades_1", "sk_missiles", "", "sk_slam"};
    // mods and values are both picked by i % 4 and must stay in step: the entry with two attribute
    // names goes with "0.08,5", which has two values.
    const char* mods[] = {"m_pw_atk_up", "m_player_hp_up", "m_pw_interval_down,m_pw_crit_odds", "m_player_armor"};
    const char* values[] = {"0.1", "0.15", "0.08,5", "0.1"};
    auto add = [&out](std::string_view piece) { out.append(piece); };
    auto num = [&out](int v) { out.append(std::to_string(v)); };
    for (int i = 0; out.size() < 10'000'000; ++i) {
      // The separator goes before each row but the first, so the text doesn't end with one, which
      // would add an empty record.
      if (i) add("%-%\n");
      // Fourteen fields a row, in the order CardTemplate expects. Row 7 is c_synthetic_7, G27,
      // attribute, 2, 7, 47, @14008, the three card names, c_synthetic_8, sk_missiles,
      // m_player_armor, 0.1.
      add("c_synthetic_"); num(i);
      add("%^%"); add(groups[i % 5]);
      add("%^%"); add(i % 5 < 3 ? "attribute" : "skill");
      add("%^%"); num(1 + i % 3);
      add("%^%"); num(i);
      add("%^%"); num(40 + i % 60);
      add("%^%@"); num(14001 + i % 40);
      add("%^%card_power%^%card_bg_1%^%card_frame_1%^%c_synthetic_"); num(i + 1);
      add("%^%"); add(skills[i % 5]);
      add("%^%"); add(mods[i % 4]);
      add("%^%"); add(values[i % 4]);
    }
    return out;
  }();
  return text;
}

void BM_ParseSyntheticCards10MB(benchmark::State& state) {
  const std::string& text = SyntheticCards();
  double split = BestSeconds([&] { benchmark::DoNotOptimize(PlainSplit(text)); }, 3);
  double total = 0;
  // Only the seconds returned by ParseInto are added up, so freeing the large dictionary after
  // each pass stays out of the reported parse speed.
  for (auto _ : state) total += ParseInto<CardTemplate>(text);
  double parse = total / static_cast<double>(state.iterations());
  Report(state, text.size(), parse, split);
}
BENCHMARK(BM_ParseSyntheticCards10MB)->Unit(benchmark::kMillisecond);

// A 10 MB string table: long texts, mixed English and Chinese.
const std::string& SyntheticStrings() {
  static std::string text = [] {
    std::string out;
    out.reserve(10'500'000);
    // The limit is in bytes, and a Chinese character takes three in UTF-8, so the number of rows
    // depends on both texts. These rows refer to no other table, so ShippedTables isn't needed
    // first.
    for (int i = 0; out.size() < 10'000'000; ++i) {
      if (i) out.append("%-%\n");
      out.append("@");
      // Keys count up from 100000 and never repeat, so each row adds its own record. Even rows are
      // Chinese and odd ones English.
      out.append(std::to_string(100000 + i));
      out.append("%^%");
      out += i % 2 ? "Orbiting Blades: two blades circle you and cut through enemies. Lv.{0}"
                   : "环绕飞刃：两把飞刃环绕在你身边，切开敌人。等级{0}";
    }
    return out;
  }();
  return text;
}

void BM_ParseSyntheticStrings10MB(benchmark::State& state) {
  const std::string& text = SyntheticStrings();
  double split = BestSeconds([&] { benchmark::DoNotOptimize(PlainSplit(text)); }, 3);
  double total = 0;
  for (auto _ : state) total += ParseInto<StringTemplate>(text);
  double parse = total / static_cast<double>(state.iterations());
  Report(state, text.size(), parse, split);
}
BENCHMARK(BM_ParseSyntheticStrings10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
