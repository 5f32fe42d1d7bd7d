#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/backend/Backend.h"

namespace engine {

// PNG, JPEG, GIF, BMP and WebP to RGBA pixels, and PNG back.
//
// The size an image declares is read from its header before anything is
// decoded: an image with a side over kMaxSide, or one whose size cannot be
// read, is refused with a log line, so a small file cannot claim gigabytes
// nor a surface no renderer can hold.
class ImageCodec {
 public:
  static constexpr int64_t kMaxSide = 4096;

  struct Header {
    const char* format = "";
    int64_t width = 0;
    int64_t height = 0;
  };
  // The format and size the bytes declare; nothing when the format is not
  // one of those above or the header is cut short.
  static std::optional<Header> ReadHeader(const std::vector<uint8_t>& bytes);

  // Nothing when the bytes are not an image or declare too many pixels.
  static std::optional<PixelBuffer> Decode(const std::vector<uint8_t>& bytes);
  static std::optional<PixelBuffer> DecodeFile(const std::filesystem::path& file);
  // The whole file; nothing when it cannot be read.
  static std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& file);
  // The size `bytes` declare when they are an image Decode would try;
  // nothing, with the same log line as Decode, otherwise.
  static std::optional<Header> CheckHeader(const std::vector<uint8_t>& bytes);
  static std::optional<std::vector<uint8_t>> EncodePng(const PixelBuffer& pixels);
  // Writes to `<file>.part` and renames it, so a reader never sees half a file.
  static bool WritePng(const PixelBuffer& pixels, const std::filesystem::path& file);
};

}  // namespace engine
