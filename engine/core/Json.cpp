/*
 * Turns JSON text into values without throwing to the caller. A flat scan bounds the nesting
 * first, because the library's recursive work on values could otherwise exhaust the stack.
 */
#include "engine/core/Json.h"

#include "engine/core/Log.h"

namespace engine {

// Brackets are counted, not matched or validated. For {"a":[1,{"b":"]"}]} the depth climbs to 3,
// and the bracket inside the string is ignored.
int JsonNestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          // The result is then limit + 1, enough for the caller to refuse the text without
          // scanning the rest.
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        // Held at zero, since surplus closers would otherwise hide the depth of later openers.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  if (JsonNestingDepth(text) > kMaxJsonDepth) {
    std::string why = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    Log::Warning("JSON text of ", text.size(), " bytes refused: ", why);
    if (error) *error = std::move(why);
    return std::nullopt;
  }
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    if (error) {
      // Re-run with exceptions only to get the parser's message.
      try {
        Json discarded = Json::parse(text.begin(), text.end());
        (void)discarded;
      } catch (const std::exception& e) {
        *error = e.what();
      }
    }
    return std::nullopt;
  }
  return std::optional<Json>(std::move(j));
}

}  // namespace engine
