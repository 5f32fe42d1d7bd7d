/*
 * Fixes the exact output of the text formatter and of the short K and M numbers with tables of
 * inputs and expected strings. Composite patterns hand each placeholder an argument with an
 * optional width and number format, single numbers take a format directly, and the short form
 * picks a unit before it rounds.
 */
#include <gtest/gtest.h>

#include "frame/CustomExtension.h"
#include "base/TextFormat.h"

namespace {
// Lets the tables pass arguments as a braced list. The completeness flag is optional and may be
// null.
std::string Fill(std::string_view pattern, std::vector<TextArg> args, bool* complete = nullptr) {
  return TextFormat::Composite(pattern, args, complete);
}
}  // namespace

TEST(TextFormatTest, CompositePlaceholdersBracesWidthsAndFormats) {
  struct Case {
    const char* pattern;
    std::vector<TextArg> args;
    const char* out;
  };
  // A positive width pads on the left and a negative one on the right, so 12 becomes "  12" or "12
  // ". With F1 the tie 2.25 goes up to 2.3, not to the even digit 2.2.
  const Case cases[] = {
      {"Level {0}", {5}, "Level 5"},
      {"{1} then {0}", {"a", "b"}, "b then a"},
      {"{{0}} is {0}", {7}, "{0} is 7"},
      {"a }} b {{", {}, "a } b {"},
      {"[{0,4}]", {12}, "[  12]"},
      {"[{0,-4}]", {12}, "[12  ]"},
      {"{0:00}:{1:00}", {3, 7}, "03:07"},
      {"{0:0.##}", {2.5f}, "2.5"},
      {"{0:F1}", {2.25}, "2.3"},
      {"{0:N0}", {1234567}, "1,234,567"},
      {"{ 0 }", {"x"}, "x"},
      {"{0}", {"%s %n {1}"}, "%s %n {1}"},  // an argument is text, never a pattern
  };
  for (const Case& c : cases) EXPECT_EQ(Fill(c.pattern, c.args), c.out) << c.pattern;
}

TEST(TextFormatTest, MissingArgumentsAndBrokenPlaceholdersStayAsTheyAre) {
  bool complete = true;
  EXPECT_EQ(Fill("{0} and {1}", {"one"}, &complete), "one and {1}");
  EXPECT_FALSE(complete);
  EXPECT_EQ(Fill("{0:00} left", {}, &complete), "{0:00} left");
  EXPECT_FALSE(complete);
  for (const char* broken : {"{", "{x}", "{0", "{0,}", "{-1}", "tail {"}) {
    EXPECT_EQ(Fill(broken, {1}, &complete), broken);
    EXPECT_FALSE(complete) << broken;
  }
  // This index is too large for 64 bits. It must be left as text and not wrap round to a valid
  // argument.
  EXPECT_EQ(Fill("{99999999999999999999}", {1}, &complete), "{99999999999999999999}");
  EXPECT_EQ(Fill("{0,999999999}", {1}).size(), 4096u) << "widths are clamped";
  // The flag is false from the calls before, so finding it true shows that a complete pattern sets
  // it. Percent signs have no meaning here.
  EXPECT_EQ(Fill("plain %d %s", {}, &complete), "plain %d %s");
  EXPECT_TRUE(complete);
}

TEST(TextFormatTest, NumbersRoundHalfAwayFromZeroOnTheirShortestDigits) {
  struct Case {
    double v;
    bool asFloat;
    const char* format;
    const char* out;
  };
  // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give 1.
  // Rounding the shortest digits, 1.005, gives 1.01. A negative value that rounds to zero loses
  // its sign.
  const Case cases[] = {
      {12.345, true, "0.##", "12.35"},  // the float's digits are 12.345
      {1.005, false, "0.##", "1.01"},
      {-2.5, false, "0", "-3"},
      {-0.001, false, "0.##", "0"},
      {0.5, false, "#.##", ".5"},
      {7, false, "000", "007"},
      {0.155, false, "0%", "16%"},
      {1234.5, false, "#,##0.0", "1,234.5"},
      {3, false, "'x'0", "x3"},
      {0.1, false, "", "0.1"},
      {1e20, false, "", "1E+20"},
  };
  for (const Case& c : cases) {
    // The cast selects the float overload, whose shortest digits are those of a float.
    std::string got = c.asFloat ? TextFormat::Number(static_cast<float>(c.v), c.format) : TextFormat::Number(c.v, c.format);
    EXPECT_EQ(got, c.out) << c.v << " " << c.format;
  }
  EXPECT_EQ(TextFormat::Number(int64_t{42}, "D5"), "00042");
  // The magnitude of this value does not fit in the signed type, so simply negating it before
  // printing would overflow.
  EXPECT_EQ(TextFormat::Number(INT64_MIN, ""), "-9223372036854775808");
  EXPECT_EQ(TextFormat::Number(std::nan(""), "0.##"), "NaN");
}

TEST(TextFormatTest, ShortNumbersOfTheInterface) {
  struct IntCase {
    int v;
    const char* out;
  };
  // The unit is chosen before rounding: 999999 is 999.999 thousand and becomes 1000K, not 1M.
  // Negative values are not shortened.
  for (const IntCase& c : std::initializer_list<IntCase>{{999, "999"},
                                                         {1000, "1K"},
                                                         {1500, "1.5K"},
                                                         {12345, "12.35K"},
                                                         {1234567, "1.23M"},
                                                         {999999, "1000K"},
                                                         {-5000, "-5000"},
                                                         {0, "0"},
                                                         {2147483647, "2147.48M"}})
    EXPECT_EQ(CustomExtension::KM(c.v), c.out) << c.v;
  struct FloatCase {
    float v;
    const char* out;
  };
  // For floats the change to K comes just below 1000: 999.5 already shows as 1K, while 998.5 keeps
  // its digits.
  for (const FloatCase& c : std::initializer_list<FloatCase>{
           {998.5f, "998.5"}, {999.5f, "1K"}, {1000.4f, "1K"}, {2500.f, "2.5K"}, {0.125f, "0.13"}, {1e7f, "10M"}})
    EXPECT_EQ(CustomExtension::KM(c.v), c.out) << c.v;
}
