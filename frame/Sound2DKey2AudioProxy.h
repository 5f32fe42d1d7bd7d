#pragma once
#include <string>

// The sound-key lookups installed into SampleSound2D at start-up. Until the
// sound table is wired in they find nothing: the outputs are left empty.
class Sound2DKey2AudioProxy {
 public:
  static void OnKey2Audio(const std::string& key, std::string& clipResName, bool& isLoop, float& delay, float& volume);
  static void OnKey2AudioNoParam(const std::string& key, std::string& clipResName);
};
