/*
 * Turns the adverts of Completed groups into one JSON text in the stored settings, and that text
 * back into adverts at a later launch. Compose builds the text and Store writes it; Load fetches
 * it and passes it to Parse. Both directions go through Key, so a changed version neither reads
 * nor overwrites the text kept under the former one.
 */
#include "promotion/MoreGameBuffer.h"

#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "promotion/MoreGameAdvert.h"
#include "promotion/MoreGameGroup.h"
#include "promotion/MoreGameSettings.h"

namespace MoreGameBuffer {

std::string Key() { return std::string("moregame_buffer_") + MoreGameSettings::version; }

Entries Parse(const std::string& text) {
  Entries entries;
  // Compose gives empty text when no group is ready, so this case passes without a warning.
  if (text.empty()) return entries;
  std::string error;
  auto json = engine::ParseJson(text, &error);
  if (!json || !json->is_object()) {
    engine::Log::Warning("cross-promotion: the stored adverts are not a JSON object; none are kept",
                         error.empty() ? "" : " (", error, error.empty() ? "" : ")");
    return entries;
  }
  const std::string folder = MoreGameSettings::moreGamePath();
  for (auto it = json->begin(); it != json->end(); ++it) {
    std::string why;
    // Only the success of the read counts here. The raw JSON is what is kept, and the group reads
    // it again in its own Load.
    if (!MoreGameAdvert::Read(it.value(), folder, &why)) {
      engine::Log::Warning("cross-promotion: the stored advert of site '", it.key(), "' cannot be read and is dropped: ",
                           why);
      continue;
    }
    entries.emplace_back(it.key(), it.value());
  }
  return entries;
}

Entries Load() { return Parse(engine::Prefs::GetString(Key(), "")); }

std::string Compose(const std::vector<std::pair<std::string, const MoreGameGroup*>>& groups) {
  // Written piece by piece, so that each advert is measured as it goes in.
  std::string out;
  for (const auto& [site, group] : groups) {
    if (!group || group->state() != MoreGameState::Completed) continue;
    std::string advert = moregame::Dump(group->data());
    if (advert.size() > kMaxStoredAdvertBytes) {
      engine::Log::Warning("cross-promotion: the advert of site '", site, "' is ", advert.size(),
                           " bytes, over the ", kMaxStoredAdvertBytes, " kept for the next launch; it is not stored");
      continue;
    }
    // Reached only by adverts that are kept, so a skipped one leaves no stray comma: sites a and c
    // give {"a":{...},"c":{...}} when b is too long.
    out += out.empty() ? "{" : ",";
    // Dumping the name as JSON adds the quotes and escapes any special characters in it.
    out += moregame::Dump(engine::Json(site));
    out += ":";
    out += advert;
  }
  if (!out.empty()) out += "}";
  return out;
}

bool Store(const std::string& text) {
  engine::Prefs::SetString(Key(), text);
  if (engine::Prefs::Save()) return true;
  engine::Log::Warning("cross-promotion: the stored adverts could not be saved");
  return false;
}

}  // namespace MoreGameBuffer
