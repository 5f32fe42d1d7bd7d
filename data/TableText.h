#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Enums.h"

// The text format of the data tables. A table is records separated by "%-%"
// and a line feed; a record is fields separated by "%^%"; field 0 is the key.
// Nothing is trimmed or skipped and there is no quoting. Cell readers are
// strict and locale-independent: a cell that is not of its kind gives the
// kind's default and reports that it did not parse.
namespace tabletext {

inline constexpr std::string_view kRecordSeparator = "%-%\n";
inline constexpr std::string_view kFieldSeparator = "%^%";
inline constexpr char kListSeparator = ',';
// Cells longer than this are legal but suspicious; the loader logs them.
inline constexpr size_t kLargeCellBytes = 64 * 1024;

// Splits a table into records and each record into fields in one pass.
// `onRecord(index, fields)` is called per record, in order, with views into
// `text`; the vector is reused between records.
template <class OnRecord>
void ForEachRecord(std::string_view text, OnRecord&& onRecord);

// The fields of one record, as views into it.
void SplitFields(std::string_view record, std::vector<std::string_view>& out);

// Cell kinds. Each returns nothing when the cell is not of its kind; the
// callers substitute the kind's default.
// int: optional blanks around, an optional sign, decimal digits, in range.
std::optional<int> ParseInt(std::string_view cell);
// float: a decimal number with a point, optional sign and exponent, optional
// blanks around; finite and in the range of a 32-bit float.
std::optional<float> ParseFloat(std::string_view cell);
// bool: "true" or "false" in any letter case, blanks around ignored.
std::optional<bool> ParseBool(std::string_view cell);
// enumeration: a value's exact name or its number, blanks around ignored.
template <DataEnum E>
std::optional<E> ParseEnum(std::string_view cell);

// The parts of a comma-separated list cell that are not empty, untrimmed.
std::vector<std::string_view> SplitList(std::string_view cell);
// A list of numbers, each part read strictly as a float; empty parts are
// skipped. Parts that are not numbers give 0 and are counted in `bad`.
std::vector<float> ParseNumberList(std::string_view cell, size_t* bad = nullptr);

// Blanks around int, float, bool and enumeration cells.
bool IsBlank(char c);
std::string_view TrimBlanks(std::string_view s);

// UTF-8 validity; the offset of the first bad byte when invalid.
bool IsValidUtf8(std::string_view s, size_t* firstBad = nullptr);
// A copy with each byte of an invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s);

// --- templates ---------------------------------------------------------------

namespace detail {
// The next '%' (or byte c) at or after `from`, or npos.
size_t FindPercent(std::string_view text, size_t from);
size_t FindByte(std::string_view text, size_t from, char c);
std::optional<long long> ParseInteger(std::string_view trimmed);
}  // namespace detail

template <class OnRecord>
void ForEachRecord(std::string_view text, OnRecord&& onRecord) {
  std::vector<std::string_view> fields;
  size_t index = 0;
  size_t fieldStart = 0, pos = 0;
  const size_t n = text.size();
  while (true) {
    size_t p = detail::FindPercent(text, pos);
    if (p == std::string_view::npos) break;
    // "%^%" ends a field, "%-%\n" ends a record; any other '%' is text.
    // Records are split first: a "%^%" whose last '%' opens a "%-%\n" is
    // not a field separator.
    if (p + 2 < n && text[p + 2] == '%' && text[p + 1] == '^' && text.substr(p + 2, 4) != kRecordSeparator) {
      fields.push_back(text.substr(fieldStart, p - fieldStart));
      fieldStart = pos = p + 3;
    } else if (p + 3 < n && text[p + 1] == '-' && text[p + 2] == '%' && text[p + 3] == '\n') {
      fields.push_back(text.substr(fieldStart, p - fieldStart));
      onRecord(index++, fields);
      fields.clear();
      fieldStart = pos = p + 4;
    } else {
      pos = p + 1;
    }
  }
  fields.push_back(text.substr(fieldStart));
  onRecord(index, fields);
}

template <DataEnum E>
std::optional<E> ParseEnum(std::string_view cell) {
  std::string_view t = TrimBlanks(cell);
  if (t.empty()) return std::nullopt;
  if (auto byName = EnumFromName<E>(t)) return byName;
  if (auto number = detail::ParseInteger(t)) return EnumFromNumber<E>(*number);
  return std::nullopt;
}

}  // namespace tabletext
