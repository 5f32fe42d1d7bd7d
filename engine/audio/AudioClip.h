#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend/Backend.h"

namespace engine {

// A sound file (WAV or Ogg Vorbis) held in memory, with its length read
// from its headers; decoded by the audio device on first play.
class AudioClip {
 public:
  ~AudioClip();
  // "Sounds/click" finds "Sounds/click.wav" or ".ogg"; null and a log line
  // when it is missing or not a sound file.
  static std::shared_ptr<AudioClip> Load(std::string_view path);
  static std::shared_ptr<AudioClip> FromBytes(std::vector<uint8_t> bytes, std::string name);

  const std::string& name() const { return name_; }
  float length() const { return length_; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }

  // The device's copy; 0 when the device cannot decode it (it then plays
  // as silence).
  AudioClipId DeviceClip(AudioDevice& device);

 private:
  std::string name_;
  std::vector<uint8_t> bytes_;
  float length_ = 0.f;
  int frequency_ = 0;
  int channels_ = 0;
  uint32_t deviceSerial_ = 0;
  AudioClipId deviceClip_ = 0;
};

}  // namespace engine
