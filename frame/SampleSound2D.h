#pragma once
#include <functional>
#include <string>

// The sound facade the game calls with sound keys. Start-up installs the two
// lookups that turn a key into a clip path (with and without the playback
// settings); none is installed before that.
class SampleSound2D {
 public:
  using EventKey2AudioInfo =
      std::function<void(const std::string& key, std::string& clipResName, bool& isLoop, float& delay, float& volume)>;
  using EventKey2AudioInfoNoParam = std::function<void(const std::string& key, std::string& clipResName)>;

  static inline EventKey2AudioInfo OnKey2Audio;
  static inline EventKey2AudioInfoNoParam OnKey2AudioNoParam;
};
