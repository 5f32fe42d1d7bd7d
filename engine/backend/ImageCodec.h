#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/backend/Backend.h"

namespace engine {

// PNG (and other common formats) to RGBA pixels and back.
class ImageCodec {
 public:
  // Nothing when the bytes are not an image.
  static std::optional<PixelBuffer> Decode(const std::vector<uint8_t>& bytes);
  static std::optional<PixelBuffer> DecodeFile(const std::filesystem::path& file);
  static std::optional<std::vector<uint8_t>> EncodePng(const PixelBuffer& pixels);
  // Writes to `<file>.part` and renames it, so a reader never sees half a file.
  static bool WritePng(const PixelBuffer& pixels, const std::filesystem::path& file);
};

}  // namespace engine
