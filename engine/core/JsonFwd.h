#pragma once
#include <nlohmann/json_fwd.hpp>

namespace engine {

// JSON objects keep their key order; integers and fractions stay distinct.
// The name only: engine/core/Json.h has the library itself.
using Json = nlohmann::ordered_json;

}  // namespace engine
