/*
 * Turns raw table text into typed values: a record is split into fields, a cell into list parts,
 * and a part into an integer, float or bool. The parsers trim blanks, then demand that the rest of
 * the cell be consumed, and answer nullopt instead of a partial value. Splitting copies nothing:
 * the views returned point into the caller's text, which must outlive them. The UTF-8 pair at the
 * end checks a whole text and builds a repaired copy of it. No state is kept between calls.
 */
#include "data/TableText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tabletext {

namespace detail {

// Cells are short, so separators are close together: a word-at-a-time scan
// beats a library call per cell.
size_t FindByte(std::string_view text, size_t from, char c) {
  const size_t n = text.size();
  const char* p = text.data();
  size_t i = from;
  // The separator is repeated in all eight bytes, so the XOR below turns each matching byte into
  // zero.
  const uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
  while (i + 8 <= n) {
    uint64_t w;
    // Copied because p + i need not be aligned; the loop condition keeps the eight bytes inside
    // the text.
    std::memcpy(&w, p + i, sizeof w);
    uint64_t v = w ^ pattern;
    // Sets the top bit of each zero byte. A borrow can also mark a byte above a real match, never
    // below one, so only the lowest mark counts. Searching ',' in "ab,cdefg" sets bit 23 first,
    // and 23 >> 3 gives index 2. This relies on little-endian order, where the lowest byte comes
    // first in the text.
    uint64_t hit = (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
    if (hit) return i + static_cast<size_t>(__builtin_ctzll(hit) >> 3);
    i += 8;
  }
  for (; i < n; ++i)
    if (p[i] == c) return i;
  return std::string_view::npos;
}

size_t FindPercent(std::string_view text, size_t from) { return FindByte(text, from, '%'); }

std::optional<long long> ParseInteger(std::string_view t) {
  if (t.empty()) return std::nullopt;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  if (first == last || *first < '0' || *first > '9') return std::nullopt;
  // Read without its sign, since the magnitude of the smallest long long is one more than the
  // largest positive value.
  unsigned long long magnitude = 0;
  auto [ptr, ec] = std::from_chars(first, last, magnitude);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  constexpr unsigned long long kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (magnitude > kMax + (negative ? 1ull : 0ull)) return std::nullopt;
  // kMax + 1 does not fit a positive long long, so it maps straight to the minimum instead of
  // being negated.
  if (negative) return magnitude == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
  return static_cast<long long>(magnitude);
}

}  // namespace detail

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Keeps empty fields, so n separators give n + 1 fields and column positions hold; an empty record
// gives one empty field.
void SplitFields(std::string_view record, std::vector<std::string_view>& out) {
  out.clear();
  size_t start = 0;
  while (true) {
    size_t p = record.find(kFieldSeparator, start);
    if (p == std::string_view::npos) break;
    out.push_back(record.substr(start, p - start));
    start = p + kFieldSeparator.size();
  }
  out.push_back(record.substr(start));
}

std::optional<int> ParseInt(std::string_view cell) {
  auto v = detail::ParseInteger(TrimBlanks(cell));
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*v);
}

std::optional<float> ParseFloat(std::string_view cell) {
  std::string_view t = TrimBlanks(cell);
  if (t.empty()) return std::nullopt;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // from_chars takes no leading '+', so the sign is handled here and applied at the end.
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  // A digit or a point must follow the sign: no "inf", "nan" or a second sign.
  if (first == last || !((*first >= '0' && *first <= '9') || *first == '.')) return std::nullopt;
  float value = 0.f;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<bool> ParseBool(std::string_view cell) {
  std::string_view t = TrimBlanks(cell);
  // Lowers only the first argument; the second must already be lower case.
  auto equalsIgnoreCase = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != b[i]) return false;
    }
    return true;
  };
  if (equalsIgnoreCase(t, "true")) return true;
  if (equalsIgnoreCase(t, "false")) return false;
  return std::nullopt;
}

std::vector<std::string_view> SplitList(std::string_view cell) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // After a trailing separator start equals the size; that last round finds an empty part, adds
  // nothing and leaves. Empty parts are dropped, so an entry's index can differ from its place in
  // the cell.
  while (start <= cell.size()) {
    size_t comma = detail::FindByte(cell, start, kListSeparator);
    size_t end = comma == std::string_view::npos ? cell.size() : comma;
    if (end > start) parts.push_back(cell.substr(start, end - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::vector<float> ParseNumberList(std::string_view cell, size_t* bad) {
  std::vector<float> values;
  size_t failures = 0;
  for (std::string_view part : SplitList(cell)) {
    auto v = ParseFloat(part);
    // A raw number list is written without blanks.
    if (!v || TrimBlanks(part).size() != part.size()) {
      ++failures;
      // A zero holds the place of a bad part, so later numbers keep their index.
      values.push_back(0.f);
    } else {
      values.push_back(*v);
    }
  }
  if (bad) *bad = failures;
  return values;
}

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
size_t ValidSequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t n = s.size();
  // The bounds test comes first, so a sequence cut off by the end of the text is invalid rather
  // than read past.
  auto cont = [&](size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms; they and stray continuation bytes fall through to
  // 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool IsAsciiWord(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return (w & 0x8080808080808080ull) == 0;
}
}  // namespace

bool IsValidUtf8(std::string_view s, size_t* firstBad) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Skips eight ASCII bytes at once; the length test must precede the call, which reads all
    // eight.
    if (i + 8 <= n && IsAsciiWord(s.data() + i)) {
      i += 8;
      continue;
    }
    size_t len = ValidSequenceLength(s, i);
    if (len == 0) {
      if (firstBad) *firstBad = i;
      return false;
    }
    i += len;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t len = ValidSequenceLength(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a valid character right after a broken sequence survives: E2
      // 82 41 becomes two U+FFFD and "A".
      ++i;
    } else {
      out.append(s.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace tabletext
