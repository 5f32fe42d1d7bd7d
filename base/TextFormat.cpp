/*
 * Turns numbers into text by short format codes or digit patterns, and fills the placeholders of a
 * message. A finite number first becomes a Decimal, a string of digits with a point position, so
 * rounding and layout work on characters and not on binary fractions. FormatDecimal then chooses
 * between Fixed, Shortest, Custom and bare integer digits. Composite walks the message,
 * ParsePlaceholder reads one placeholder, and TextArg::Format sends a numeric value down the same
 * path. Points and commas are written as fixed characters, whatever the locale.
 */
#include "base/TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A decimal number: 0.d1 d2 d3 ... x 10^point, without leading zeros in
// `digits`; no digits is zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  // How many digits stand before the decimal point; zero or less means zeros follow the point
  // first. 1500 is "15" with point 4, and 0.05 is "5" with point -1.
  int point = 0;
  bool zero() const { return digits.empty(); }
};

void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

// A template, so that a float is converted as a float: to_chars gives the shortest digits that
// read back as the same type. 0.1f yields "1", where the same value widened to double would yield
// 0.10000000149011612.
template <class F>
bool FromFloating(F v, Decimal& out) {
  if (!std::isfinite(v)) return false;
  out = {};
  out.negative = std::signbit(v);
  if (v == 0) return true;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c >= '0' && c <= '9') out.digits.push_back(c);
  int exp = 0;
  std::string_view es = s.substr(e + 1);
  // from_chars does not accept a leading plus sign.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  // Scientific form has one digit before the point and a Decimal has none, so 1.5e+03 becomes 0.15
  // x 10^4.
  out.point = exp + 1;
  StripTrailingZeros(out);
  return true;
}

Decimal FromInteger(int64_t v) {
  Decimal d;
  d.negative = v < 0;
  // Negating the smallest int64_t would overflow; complement plus one in unsigned arithmetic gives
  // its magnitude.
  uint64_t m = d.negative ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v);
  d.digits = std::to_string(m);
  d.point = static_cast<int>(d.digits.size());
  if (m == 0) d.digits.clear(), d.point = 0;
  StripTrailingZeros(d);
  return d;
}

// Rounds half away from zero to `decimals` places after the point.
void RoundTo(Decimal& d, int decimals) {
  if (d.zero()) return;
  // The index of the first digit to drop. For 2.675 to two places the digits are 2675, point is 1
  // and keep is 3; the 5 rounds up and leaves 2.68.
  long keep = static_cast<long>(d.point) + decimals;
  // The deciding place lies before the first stored digit, so the result is zero: 0.004 to one
  // place has keep -1. A keep of 0 still goes on, since 0.05 to one place must round up to 0.1.
  if (keep < 0) {
    d.digits.clear();
    d.point = 0;
    return;
  }
  if (keep >= static_cast<long>(d.digits.size())) return;
  bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    // The carry ran past the front. 9.99 to one place becomes "00", then "100" with point 2, which
    // is 10.
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  StripTrailingZeros(d);
}

// The digit worth 10^(point - 1 - index); zeros beyond the stored digits.
char DigitAt(const Decimal& d, long index) {
  if (index < 0 || index >= static_cast<long>(d.digits.size())) return '0';
  return d.digits[static_cast<size_t>(index)];
}

// A point of zero or less adds no digits, so minDigits decides whether 0.5 begins with a 0 or
// directly with the point. A 5 with a minimum of 3 gives 005.
std::string IntegerDigits(const Decimal& d, int minDigits) {
  std::string s;
  for (long i = 0; i < d.point; ++i) s.push_back(DigitAt(d, i));
  if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
  return s;
}

// Up to `maxDigits` after the point, at least `minDigits` (zeros beyond the
// number's own digits only up to the minimum).
std::string FractionDigits(const Decimal& d, int minDigits, int maxDigits) {
  std::string s;
  // The index may be negative, and DigitAt then supplies the zeros after the point: 0.05 gives '0'
  // and then '5'.
  for (int i = 0; i < maxDigits; ++i) s.push_back(DigitAt(d, static_cast<long>(d.point) + i));
  while (static_cast<int>(s.size()) > minDigits && s.back() == '0') s.pop_back();
  return s;
}

std::string Group(const std::string& integer) {
  std::string out;
  for (size_t i = 0; i < integer.size(); ++i) {
    out.push_back(integer[i]);
    // Counting what is left to the right puts the commas of 1234567 after the 1 and the 4. It
    // works on text, so padding zeros are grouped as well.
    size_t left = integer.size() - i - 1;
    if (left > 0 && left % 3 == 0) out.push_back(',');
  }
  return out;
}

std::string Fixed(Decimal d, int decimals, bool group) {
  RoundTo(d, decimals);
  std::string s = IntegerDigits(d, 1);
  if (group) s = Group(s);
  std::string frac = FractionDigits(d, decimals, decimals);
  if (!frac.empty()) {
    s.push_back('.');
    s += frac;
  }
  // Tested after rounding, so -0.4 without decimals prints 0 and not -0.
  if (d.negative && !d.zero()) s.insert(s.begin(), '-');
  return s;
}

// The shortest form, with an exponent only for very large or small values.
std::string Shortest(const Decimal& d) {
  if (d.zero()) return "0";
  std::string sign = d.negative ? "-" : "";
  // 1e15 has point 16 and prints as 1E+15. 0.00001 has point -4 and stays plain, while 0.000001
  // becomes 1E-06.
  if (d.point > 15 || d.point < -4) {
    std::string s = sign;
    s.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      s.push_back('.');
      s.append(d.digits, 1, std::string::npos);
    }
    int exp = d.point - 1;
    s.push_back('E');
    s.push_back(exp < 0 ? '-' : '+');
    if (std::abs(exp) < 10) s.push_back('0');
    s += std::to_string(std::abs(exp));
    return s;
  }
  std::string s = sign;
  s += IntegerDigits(d, 1);
  // For 1500 the maximum is 2 - 4 = -2, which simply yields no fraction.
  std::string frac = FractionDigits(d, 0, static_cast<int>(d.digits.size()) - d.point);
  if (!frac.empty()) {
    s.push_back('.');
    s += frac;
  }
  return s;
}

enum class Tok { Zero, Hash, Point, Comma, Percent, Literal };
struct Token {
  Tok kind;
  std::string text;
};

// Quoted and escaped characters become Literal, so a 0 or % among them does not act as a pattern
// mark. An unclosed quote runs to the end of the format.
std::vector<Token> Tokenize(std::string_view f) {
  std::vector<Token> out;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    switch (c) {
      case '0': out.push_back({Tok::Zero, {}}); break;
      case '#': out.push_back({Tok::Hash, {}}); break;
      case '.': out.push_back({Tok::Point, {}}); break;
      case ',': out.push_back({Tok::Comma, {}}); break;
      case '%': out.push_back({Tok::Percent, "%"}); break;
      case '\\':
        if (i + 1 < f.size()) out.push_back({Tok::Literal, std::string(1, f[++i])});
        break;
      case '\'':
      case '"': {
        size_t end = f.find(c, i + 1);
        if (end == std::string_view::npos) end = f.size();
        out.push_back({Tok::Literal, std::string(f.substr(i + 1, end - i - 1))});
        // The loop's own increment then steps over the closing quote.
        i = end;
        break;
      }
      default: out.push_back({Tok::Literal, std::string(1, c)}); break;
    }
  }
  return out;
}

// The marks from the first to the last 0 or # shape the number; text before and after them becomes
// prefix and suffix. The pattern #,##0.00 sets one integer digit at least, grouping and exactly
// two decimals, so 1234.5 gives 1,234.50.
std::string Custom(Decimal d, std::string_view format) {
  std::vector<Token> toks = Tokenize(format);
  auto isDigit = [](const Token& t) { return t.kind == Tok::Zero || t.kind == Tok::Hash; };
  size_t first = toks.size(), last = 0;
  for (size_t i = 0; i < toks.size(); ++i)
    if (isDigit(toks[i])) {
      if (first == toks.size()) first = i;
      last = i;
    }
  bool percent = false;
  for (const Token& t : toks) percent |= t.kind == Tok::Percent;
  // Moving the point multiplies by 100 exactly. It has to come before rounding, whose places count
  // in the percentage: 0.256 with 0.0% gives 25.6%.
  if (percent && !d.zero()) d.point += 2;

  std::string prefix, suffix;
  if (first == toks.size()) {  // no digits at all: only the literal text
    for (const Token& t : toks) prefix += t.kind == Tok::Literal || t.kind == Tok::Percent ? t.text : "";
    return prefix;
  }
  for (size_t i = 0; i < first; ++i) prefix += toks[i].kind == Tok::Point || toks[i].kind == Tok::Comma ? "" : toks[i].text;
  for (size_t i = last + 1; i < toks.size(); ++i)
    suffix += toks[i].kind == Tok::Point || toks[i].kind == Tok::Comma ? "" : toks[i].text;

  size_t pointAt = toks.size();
  for (size_t i = first; i <= last; ++i)
    if (toks[i].kind == Tok::Point) {
      pointAt = i;
      break;
    }
  int minInt = 0, minFrac = 0, maxFrac = 0;
  bool group = false, seenZero = false;
  for (size_t i = first; i <= last && i < pointAt; ++i) {
    if (toks[i].kind == Tok::Zero) seenZero = true;
    // Once a 0 has been seen, a later # counts as well, so 0## writes 5 as 005.
    if (isDigit(toks[i]) && seenZero) ++minInt;
    if (toks[i].kind == Tok::Comma && i > first) group = true;
  }
  for (size_t i = pointAt; i <= last && pointAt != toks.size(); ++i) {
    if (!isDigit(toks[i])) continue;
    ++maxFrac;
    // The minimum reaches to the last 0, while the maximum counts all marks: 0.0# writes 2 as 2.0
    // and 1.256 as 1.26.
    if (toks[i].kind == Tok::Zero) minFrac = maxFrac;
  }
  RoundTo(d, maxFrac);
  std::string integer = IntegerDigits(d, minInt);
  if (group) integer = Group(integer);
  std::string frac = FractionDigits(d, minFrac, maxFrac);
  std::string number = integer;
  if (!frac.empty()) {
    number.push_back('.');
    number += frac;
  }
  if (number.empty()) number.push_back('0');  // a pattern like "#" of zero
  std::string out;
  // The sign goes before the prefix, so -5 with $0 gives -$5.
  if (d.negative && !d.zero()) out.push_back('-');
  out += prefix;
  out += number;
  out += suffix;
  return out;
}

// "F2", "N0", "D3": a letter and up to two digits.
bool Standard(std::string_view f, char& letter, int& precision) {
  if (f.empty() || f.size() > 3) return false;
  char c = f[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  for (char x : f.substr(1))
    if (x < '0' || x > '9') return false;
  // Clearing this bit turns an ASCII lower-case letter into upper case, so f2 and F2 are the same.
  letter = static_cast<char>(c & ~0x20);
  // -1 stands for no precision given; FormatDecimal then uses 1 for D and 2 for F and N.
  precision = -1;
  if (f.size() > 1) std::from_chars(f.data() + 1, f.data() + f.size(), precision);
  return true;
}

// integral tells which type the number came from, not whether it has a fraction. Without a format
// an integer goes through Fixed, because Shortest would switch to an exponent from 1e15 on.
std::string FormatDecimal(const Decimal& d, bool integral, std::string_view format) {
  if (format.empty()) return integral ? Fixed(d, 0, false) : Shortest(d);
  char letter = 0;
  int precision = -1;
  if (Standard(format, letter, precision)) {
    switch (letter) {
      case 'D':
        if (!integral) return Shortest(d);
      {
        std::string s = IntegerDigits(d, precision < 0 ? 1 : precision);
        if (d.negative && !d.zero()) s.insert(s.begin(), '-');
        return s;
      }
      case 'F': return Fixed(d, precision < 0 ? 2 : precision, false);
      case 'N': return Fixed(d, precision < 0 ? 2 : precision, true);
      default: return Shortest(d);
    }
  }
  return Custom(d, format);
}

std::string NotFinite(double v) { return std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"); }

}  // namespace

std::string TextFormat::Number(double value, std::string_view format) {
  Decimal d;
  if (!FromFloating(value, d)) return NotFinite(value);
  return FormatDecimal(d, false, format);
}

std::string TextFormat::Number(float value, std::string_view format) {
  Decimal d;
  if (!FromFloating(value, d)) return NotFinite(value);
  return FormatDecimal(d, false, format);
}

std::string TextFormat::Number(int64_t value, std::string_view format) {
  return FormatDecimal(FromInteger(value), true, format);
}

std::string TextArg::Format(std::string_view format) const {
  // Text is returned as it is, whatever the format says.
  if (const std::string* s = std::get_if<std::string>(&v_)) return *s;
  if (const int64_t* i = std::get_if<int64_t>(&v_)) return TextFormat::Number(*i, format);
  if (const float* f = std::get_if<float>(&v_)) return TextFormat::Number(*f, format);
  return TextFormat::Number(std::get<double>(v_), format);
}

namespace {

size_t CodePoints(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
  // once when Composite pads.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Reads "{index[,width][:format]}" starting at the brace; npos when it does
// not parse. Widths beyond a few thousand are clamped: table text may hold anything.
size_t ParsePlaceholder(std::string_view p, size_t open, size_t& index, long& width, std::string_view& format) {
  size_t i = open + 1;
  auto skipSpaces = [&] {
    while (i < p.size() && p[i] == ' ') ++i;
  };
  skipSpaces();
  size_t start = i;
  index = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
    // Digits past the cap are consumed but no longer added, so a long run cannot overflow.
    if (index < 1000000) index = index * 10 + static_cast<size_t>(p[i] - '0');
    ++i;
  }
  if (i == start) return std::string_view::npos;
  skipSpaces();
  width = 0;
  if (i < p.size() && p[i] == ',') {
    ++i;
    skipSpaces();
    bool negative = i < p.size() && p[i] == '-';
    if (negative) ++i;
    size_t ws = i;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
      if (width < 10000) width = width * 10 + (p[i] - '0');
      ++i;
    }
    if (i == ws) return std::string_view::npos;
    if (width > 4096) width = 4096;
    if (negative) width = -width;
    skipSpaces();
  }
  format = {};
  if (i < p.size() && p[i] == ':') {
    size_t fs = ++i;
    while (i < p.size() && p[i] != '}' && p[i] != '{') ++i;
    format = p.substr(fs, i - fs);
  }
  // An opening brace also ends the format scan, so an unclosed placeholder fails here and does not
  // swallow the next one.
  if (i >= p.size() || p[i] != '}') return std::string_view::npos;
  return i;  // the closing brace
}

}  // namespace

std::string TextFormat::Composite(std::string_view p, std::span<const TextArg> args, bool* complete) {
  if (complete) *complete = true;
  std::string out;
  out.reserve(p.size() + 16);
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '}') {
      if (i + 1 < p.size() && p[i + 1] == '}') ++i;
      out.push_back('}');
      continue;
    }
    if (c != '{') {
      out.push_back(c);
      continue;
    }
    if (i + 1 < p.size() && p[i + 1] == '{') {
      out.push_back('{');
      ++i;
      continue;
    }
    size_t index = 0;
    long width = 0;
    std::string_view format;
    size_t close = ParsePlaceholder(p, i, index, width, format);
    if (close == std::string_view::npos || index >= args.size()) {
      if (complete) *complete = false;
      // A placeholder that does not parse gives up just its brace, and scanning resumes behind it:
      // "{x {0}" with 7 gives "{x 7". One that parses but has no argument is copied whole.
      size_t end = close == std::string_view::npos ? i : close;
      out.append(p.substr(i, end - i + 1));
      i = end;
      continue;
    }
    std::string value = args[index].Format(format);
    size_t len = CodePoints(value);
    size_t pad = static_cast<size_t>(std::labs(width));
    // A positive width aligns right and a negative one left: 42 at width 5 gets three spaces in
    // front, at -5 three behind. A longer value is not cut.
    if (len < pad && width > 0) out.append(pad - len, ' ');
    out += value;
    if (len < pad && width < 0) out.append(pad - len, ' ');
    i = close;
  }
  return out;
}
