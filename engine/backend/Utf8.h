#pragma once
#include <string>
#include <string_view>

namespace engine {

// Decodes the code point at `i` and moves `i` past it; a malformed byte
// gives U+FFFD and moves one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i);
void AppendUtf8(std::string& out, char32_t cp);
// East Asian wide characters (CJK ideographs, kana, hangul, full-width forms).
bool IsWideCodePoint(char32_t cp);
// True when the text holds any CJK ideograph, kana, hangul or CJK punctuation.
bool HasCjk(std::string_view utf8);

}  // namespace engine
