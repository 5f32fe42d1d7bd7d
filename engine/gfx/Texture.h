#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend/Backend.h"

namespace engine {

// An image in memory (RGBA) with its copies on the renderer, made on first
// draw. An image loaded from a file keeps its encoded bytes and is decoded
// only when its pixels are first needed: a renderer that draws no pixels
// (the null one) is given its size alone. Material effects that a plain colour multiply cannot give (gray,
// solid, hue) draw from variants computed from the same pixels.
class Texture {
 public:
  enum class Variant { Normal, Gray, Solid, Hue };

  explicit Texture(PixelBuffer pixels = {}, std::string name = {});
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // A PNG by resource path ("UI/game" finds "UI/game.png"), shared while in
  // use; null and one log line when missing or not an image.
  static std::shared_ptr<Texture> Load(std::string_view path);
  // Replaces the pixels with a decoded image (PNG or JPEG); false, and the
  // pixels unchanged, when the bytes are not an image.
  bool LoadImage(const std::vector<uint8_t>& bytes);
  std::optional<std::vector<uint8_t>> EncodeToPNG() const;
  void SetPixels(PixelBuffer pixels);

  int width() const { return encoded_.empty() ? pixels_.width : encodedWidth_; }
  int height() const { return encoded_.empty() ? pixels_.height : encodedHeight_; }
  const PixelBuffer& pixels() const {
    if (!encoded_.empty()) DecodeNow();
    return pixels_;
  }
  // True while the pixels are still only the encoded file.
  bool decodePending() const { return !encoded_.empty(); }
  const std::string& name() const { return name_; }

  // The renderer's copy of a variant (hue in whole degrees), made if needed;
  // 0 when the texture is empty or the renderer refuses it.
  TextureId Upload(RenderDevice& r, Variant v = Variant::Normal, int hueDegrees = 0);

 private:
  struct Uploaded {
    uint32_t serial;
    Variant variant;
    int hue;
    TextureId id;
  };
  void DropUploads();
  PixelBuffer MakeVariant(Variant v, int hue) const;
  void DecodeNow() const;
  // Decoded on first use (see pixels()); the encoded bytes are then dropped.
  mutable PixelBuffer pixels_;
  mutable std::vector<uint8_t> encoded_;
  int encodedWidth_ = 0;
  int encodedHeight_ = 0;
  std::string name_;
  std::vector<Uploaded> uploads_;
};

}  // namespace engine
