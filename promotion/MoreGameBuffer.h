#pragma once
// The stored buffer of ready adverts: one value in the stored settings, the
// JSON text of an object from site name to advert object (as the service
// sent it), one entry per Completed group in the client's order; the empty
// text when no group is Completed.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Json.h"

class MoreGameGroup;

namespace MoreGameBuffer {

using Entries = std::vector<std::pair<std::string, engine::Json>>;

// "moregame_buffer_" followed by the client's version.
std::string Key();

// The entries of a stored text, in stored order. Text that is not a JSON
// object yields none; an entry that is not a readable advert is logged and
// left out, and the others are kept.
Entries Parse(const std::string& text);
// The entries stored now.
Entries Load();

// An advert whose text is longer than this is not stored (logged): it is
// shown in this launch only.
inline constexpr size_t kMaxStoredAdvertBytes = 64 << 10;

// The text for these groups (site name and group, in the client's order):
// the advert of each Completed group; "" when none is Completed.
std::string Compose(const std::vector<std::pair<std::string, const MoreGameGroup*>>& groups);
// Writes the text under Key() and flushes the stored settings at once;
// false (logged) when they could not be saved.
bool Store(const std::string& text);

}  // namespace MoreGameBuffer
