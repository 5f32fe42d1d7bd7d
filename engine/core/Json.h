#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace engine {

// JSON objects keep their key order; integers and fractions stay distinct.
using Json = nlohmann::ordered_json;

// Parses text, returning nothing (and the error text) instead of throwing.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

}  // namespace engine
