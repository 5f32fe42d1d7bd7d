/*
 * Checks that DecodeUtf8, which moves the index past each character it reads, and AppendUtf8 undo
 * each other, and that HasCjk tells ideographs from accented letters.
 */
#include "engine/backend/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace engine;

TEST(Utf8Test, DecodesAndFlagsWideCharacters) {
  std::string s = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";  // a, e acute, a CJK ideograph, an emoji
  size_t i = 0;
  std::vector<char32_t> cps;
  while (i < s.size()) cps.push_back(DecodeUtf8(s, i));
  EXPECT_EQ(cps, (std::vector<char32_t>{U'a', 0xE9, 0x4E2D, 0x1F600}));
  std::string broken = "\xe4\xb8";  // cut short
  i = 0;
  // A sequence lacking its last byte gives U+FFFD, the replacement character.
  EXPECT_EQ(DecodeUtf8(broken, i), 0xFFFDu);
  EXPECT_TRUE(HasCjk("ok 中"));
  EXPECT_FALSE(HasCjk("plain \xc3\xa9"));
  std::string out;
  for (char32_t c : cps) AppendUtf8(out, c);
  EXPECT_EQ(out, s);
}

}  // namespace
