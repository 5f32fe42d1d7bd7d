/*
 * Builds audio clips from WAV or Ogg Vorbis bytes, reading length, sample rate and channel count
 * from the headers without decoding any sound. Load resolves a path, tries a shared cache and
 * otherwise hands the file's bytes to FromBytes, which tries both readers. The clip keeps the
 * encoded bytes so that DeviceClip can load them into whichever audio device is current, and the
 * destructor releases the handle only on the device that issued it.
 */
#include "engine/audio/AudioClip.h"

#include <cstring>
#include <map>

#include "engine/core/Log.h"
#include "engine/res/Resources.h"

namespace engine {
namespace {

// Reads little-endian regardless of the host: bytes 44 AC 00 00 (hex) give 44100. There is no
// bounds check, so callers must ensure that at + 4 does not exceed the size.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

struct Info {
  float length = 0.f;
  int frequency = 0;
  int channels = 0;
};

bool ReadWav(const std::vector<uint8_t>& b, Info& out) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  uint32_t byteRate = 0;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = U32(b, at + 4);
    size_t body = at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (size < 16 || body + 16 > b.size()) return false;
      out.channels = U16(b, body + 2);
      out.frequency = static_cast<int>(U32(b, body + 4));
      byteRate = U32(b, body + 8);
      fmt = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      // The length depends on the byte rate, so a data chunk that precedes the format chunk is
      // rejected.
      if (!fmt || byteRate == 0 || out.channels <= 0 || out.frequency <= 0) return false;
      size_t avail = b.size() - body;
      // A declared size beyond the end of the file is cut to the bytes present. For example, 88200
      // bytes at 176400 bytes per second last 0.5 s.
      size_t data = std::min<size_t>(size, avail);
      out.length = static_cast<float>(static_cast<double>(data) / byteRate);
      return true;
    }
    if (size > b.size()) return false;
    // RIFF chunks are padded to an even length: a 5-byte body at offset 20 puts the next chunk at
    // 26.
    at = body + size + (size & 1);
  }
  return false;
}

bool ReadOgg(const std::vector<uint8_t>& b, Info& out) {
  if (b.size() < 28 || std::memcmp(b.data(), "OggS", 4) != 0) return false;
  size_t segments = b[26];
  // The page header is 27 bytes plus one byte per segment, so with one segment the first packet
  // starts at 28.
  size_t packet = 27 + segments;
  if (packet + 16 > b.size() || b[packet] != 1 || std::memcmp(b.data() + packet + 1, "vorbis", 6) != 0) return false;
  out.channels = b[packet + 11];
  out.frequency = static_cast<int>(U32(b, packet + 12));
  if (out.channels <= 0 || out.frequency <= 0) return false;
  // The last page's granule position is the number of samples.
  for (size_t at = b.size() >= 27 ? b.size() - 27 : 0;; --at) {
    if (std::memcmp(b.data() + at, "OggS", 4) == 0) {
      // The backward scan starts 27 bytes before the end, which keeps this eight-byte read inside
      // the buffer.
      uint64_t g = uint64_t(U32(b, at + 6)) | uint64_t(U32(b, at + 10)) << 32;
      // All ones marks a page on which no packet ends, so it carries no sample count.
      if (g == ~uint64_t(0)) return false;
      out.length = static_cast<float>(static_cast<double>(g) / out.frequency);
      return true;
    }
    if (at == 0) break;
  }
  return false;
}

}  // namespace

AudioClip::~AudioClip() {
  // A handle means something only to the device that issued it, so nothing is freed once that
  // device is gone or replaced.
  uint32_t live = Backend::liveAudioSerial();
  if (deviceClip_ && live != 0 && live == deviceSerial_) Backend::audio().FreeClip(deviceClip_);
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::vector<uint8_t> bytes, std::string name) {
  Info info;
  if (!ReadWav(bytes, info) && !ReadOgg(bytes, info)) {
    Log::Warning("audio clip '", name, "' is not a WAV or Ogg Vorbis file");
    return nullptr;
  }
  auto c = std::make_shared<AudioClip>();
  c->name_ = std::move(name);
  c->bytes_ = std::move(bytes);
  c->length_ = info.length;
  c->frequency_ = info.frequency;
  c->channels_ = info.channels;
  return c;
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view path) {
  // Weak entries let a clip die with its last user; a later Load then reads the file again and
  // replaces the entry. The key is the resolved file, so different spellings of a path can share a
  // clip.
  static std::map<std::string, std::weak_ptr<AudioClip>> cache;
  auto file = Resources::Resolve(path, {".wav", ".ogg"});
  if (!file) return nullptr;
  if (auto it = cache.find(file->string()); it != cache.end())
    if (auto c = it->second.lock()) return c;
  auto text = Resources::ReadFile(*file);
  if (!text) {
    Log::Warning("audio clip '", path, "' cannot be read");
    return nullptr;
  }
  auto c = FromBytes(std::vector<uint8_t>(text->begin(), text->end()), std::string(path));
  if (c) cache[file->string()] = c;
  return c;
}

AudioClipId AudioClip::DeviceClip(AudioDevice& device) {
  // A changed serial means a different device, which needs its own load. The result is kept
  // whatever it is, so LoadClip is not repeated for the same device.
  if (deviceSerial_ != device.serial()) {
    deviceSerial_ = device.serial();
    deviceClip_ = device.LoadClip(bytes_, name_);
  }
  return deviceClip_;
}

}  // namespace engine
