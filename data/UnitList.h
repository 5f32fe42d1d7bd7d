#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/Attribute.h"
#include "data/TableText.h"
#include "engine/core/Log.h"

// Builds the modifiers of a table row: the i-th attribute entry with the i-th
// part of its values text (parts separated by ","; an empty part still counts
// as a position). Entries that name no attribute row are skipped; a missing or
// malformed part is logged and reads 0.
inline std::vector<AttributeUnitRef> MakeUnitList(const std::vector<const AttributeUnitTemplate*>& entries,
                                                  std::string_view values, std::string_view owner) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = values.find(',', start);
    parts.push_back(values.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::vector<AttributeUnitRef> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    float value = 0.f;
    if (i < parts.size()) {
      if (auto v = tabletext::ParseFloat(parts[i])) value = *v;
      else engine::Log::Warning(owner, ": value '", parts[i], "' of '", entries[i]->key, "' is not a number; read as 0");
    } else {
      engine::Log::Warning(owner, ": no value for '", entries[i]->key, "'; read as 0");
    }
    out.push_back(MakeAttributeUnit(entries[i], value));
  }
  return out;
}
