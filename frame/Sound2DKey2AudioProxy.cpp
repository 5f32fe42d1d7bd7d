/*
 * Looks a sound key up in the sound table and copies the row's values into the caller's variables.
 */
#include "frame/Sound2DKey2AudioProxy.h"

#include <set>

#include "data/Tables.h"
#include "engine/core/Log.h"

namespace {
const SoundTemplate* Row(const std::string& key) {
  const SoundTemplate* row = SoundTemplate::Tem(key);
  static std::set<std::string, std::less<>> reported;  // once per key: effects repeat every frame
  // The insert runs only for a missing row, so the set holds nothing but unknown keys.
  if (!row && reported.insert(key).second)
    engine::Log::Warning("sound key '", key, "' has no row in the sound table; nothing plays");
  return row;
}

// Copied into the caller's string, which keeps its storage between plays.
void SetClip(const SoundTemplate* row, std::string& clipResName) {
  if (row) clipResName = row->ClipPath;
  else clipResName.clear();
}
}  // namespace

void Sound2DKey2AudioProxy::OnKey2Audio(const std::string& key, std::string& clipResName, bool& isLoop, float& delay,
                                        float& volume) {
  const SoundTemplate* row = Row(key);
  SetClip(row, clipResName);
  // Every output is written even without a row, so nothing is left over from an earlier key.
  isLoop = row && row->IsLoop;
  delay = row ? row->Delay : 0.f;
  volume = row ? row->volume : 0.f;
}

void Sound2DKey2AudioProxy::OnKey2AudioNoParam(const std::string& key, std::string& clipResName) {
  SetClip(Row(key), clipResName);
}
