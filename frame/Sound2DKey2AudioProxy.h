#pragma once
#include <string>

// The sound-key lookups that start-up installs into SampleSound2D: a key's
// row of the sound table. A key without a row yields an empty clip path (so
// nothing plays) and one log line per key.
class Sound2DKey2AudioProxy {
 public:
  static void OnKey2Audio(const std::string& key, std::string& clipResName, bool& isLoop, float& delay, float& volume);
  static void OnKey2AudioNoParam(const std::string& key, std::string& clipResName);
};
