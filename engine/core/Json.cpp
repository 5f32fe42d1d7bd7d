#include "engine/core/Json.h"

namespace engine {

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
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
  return j;
}

}  // namespace engine
