#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/JsonFwd.h"

namespace engine {

// The deepest nesting of arrays and objects ParseJson accepts. Our own files
// stay far below it; the JSON library copies and writes values recursively,
// so deeper outside input could exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;

// The one way the game reads JSON text: returns nothing (and the error text)
// instead of throwing, and refuses text nested deeper than kMaxJsonDepth
// before the parser runs, so every value it returns is safe to copy and dump.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

// The deepest nesting of arrays and objects in `text`, counted over brackets
// outside strings; stops counting once past `limit`.
int JsonNestingDepth(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace engine
