/*
 * Holds an image in CPU memory and gives each renderer its own copies on request. Load keeps only
 * the file's encoded bytes and the size from its header. The first call that needs pixels goes
 * through pixels() to DecodeNow, which fills pixels_ and drops the bytes. Upload looks for a copy
 * with the same renderer serial, variant and hue in uploads_ and otherwise makes one, through
 * MakeVariant when the colours must change. SetPixels drops the renderer copies along with the old
 * image, so ids handed out before it must be fetched again.
 */
#include "engine/gfx/Texture.h"

#include <cmath>
#include <map>

#include "engine/backend/ImageCodec.h"
#include "engine/core/Log.h"
#include "engine/res/Resources.h"

namespace engine {

Texture::Texture(PixelBuffer pixels, std::string name) : pixels_(std::move(pixels)), name_(std::move(name)) {}

Texture::~Texture() { DropUploads(); }

void Texture::DropUploads() {
  // An id means something only to the renderer that made it. Copies with another serial are
  // forgotten without a destroy call, and a serial of 0 destroys none.
  uint32_t live = Backend::liveRendererSerial();
  for (const Uploaded& u : uploads_)
    if (live != 0 && u.serial == live) Backend::renderer().DestroyTexture(u.id);
  uploads_.clear();
}

std::shared_ptr<Texture> Texture::Load(std::string_view path) {
  static std::map<std::string, std::weak_ptr<Texture>> cache;
  auto file = Resources::Resolve(path, {".png", ".jpg"});
  if (!file) return nullptr;
  // The resolved file is the key, so two spellings that resolve to one file share a texture. The
  // entries are weak: once the last user lets go, the next Load reads the file again and replaces
  // the entry.
  std::string key = file->string();
  if (auto it = cache.find(key); it != cache.end())
    if (auto t = it->second.lock()) return t;
  auto bytes = ImageCodec::ReadFile(*file);
  std::optional<ImageCodec::Header> header;
  if (bytes) header = ImageCodec::CheckHeader(*bytes);
  if (!header) {
    Log::Warning("image '", path, "' cannot be decoded");
    return nullptr;
  }
  auto t = std::make_shared<Texture>(PixelBuffer{}, std::string(path));
  t->encoded_ = std::move(*bytes);
  t->encodedWidth_ = static_cast<int>(header->width);
  t->encodedHeight_ = static_cast<int>(header->height);
  cache[key] = t;
  return t;
}

void Texture::DecodeNow() const {
  // The bytes are given up before decoding, so a failed image is not tried again at each draw. Its
  // width() then comes from the empty pixels_, and Upload returns 0.
  std::vector<uint8_t> bytes = std::move(encoded_);
  encoded_.clear();
  auto pixels = ImageCodec::Decode(bytes);
  if (!pixels) {
    Log::Warning("image '", name_, "' cannot be decoded; it draws as nothing");
    pixels_ = PixelBuffer{};
    return;
  }
  if (pixels->width != encodedWidth_ || pixels->height != encodedHeight_)
    Log::Warning("image '", name_, "' decodes to ", pixels->width, " x ", pixels->height, ", not the ", encodedWidth_,
                 " x ", encodedHeight_, " its header declares");
  pixels_ = std::move(*pixels);
}

bool Texture::LoadImage(const std::vector<uint8_t>& bytes) {
  auto pixels = ImageCodec::Decode(bytes);
  if (!pixels) return false;
  SetPixels(std::move(*pixels));
  return true;
}

std::optional<std::vector<uint8_t>> Texture::EncodeToPNG() const { return ImageCodec::EncodePng(pixels()); }

void Texture::SetPixels(PixelBuffer pixels) {
  DropUploads();
  // While encoded_ holds bytes, width() and pixels() prefer them to pixels_, so they must go or
  // the old file would replace the new pixels.
  encoded_.clear();
  encoded_.shrink_to_fit();
  pixels_ = std::move(pixels);
}

TextureId Texture::Upload(RenderDevice& r, Variant v, int hue) {
  if (width() <= 0 || height() <= 0) return 0;
  // Hue is part of the lookup key, so it is zeroed where it has no effect: Gray with hue 40 and
  // Gray with hue 0 share one copy.
  if (v != Variant::Hue) hue = 0;
  for (const Uploaded& u : uploads_)
    if (u.serial == r.serial() && u.variant == v && u.hue == hue) return u.id;
  // Copies made for an older renderer are gone with it.
  std::erase_if(uploads_, [&](const Uploaded& u) { return u.serial != r.serial(); });
  TextureId id = 0;
  if (!r.drawsPixels()) {
    // A renderer that keeps no pixels needs the size only: no decoding.
    PixelBuffer size;
    size.width = width();
    size.height = height();
    id = r.CreateTexture(size);
  } else {
    const PixelBuffer& px = pixels();
    if (px.empty()) return 0;
    id = v == Variant::Normal ? r.CreateTexture(px) : r.CreateTexture(MakeVariant(v, hue));
  }
  if (id) uploads_.push_back(Uploaded{r.serial(), v, hue, id});
  return id;
}

PixelBuffer Texture::MakeVariant(Variant v, int hue) const {
  PixelBuffer out = pixels();
  const size_t n = static_cast<size_t>(out.width) * out.height;
  uint8_t* p = out.rgba.data();
  if (v == Variant::Gray) {
    for (size_t i = 0; i < n; ++i, p += 4) {
      // The weights add up to 256 and 128 rounds: pure red gives (255 * 77 + 128) >> 8 = 77, and
      // white stays 255.
      int l = (p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(l);
    }
  } else if (v == Variant::Solid) {
    for (size_t i = 0; i < n; ++i, p += 4) p[0] = p[1] = p[2] = 255;
  } else if (v == Variant::Hue) {
    // Rotation of the colour around the gray axis (keeps luminance roughly).
    float a = static_cast<float>(hue) * 3.14159265f / 180.f;
    float c = std::cos(a), s = std::sin(a);
    // Each row of the matrix adds up to c + 3k = 1, so grays keep their value. At 120 degrees k
    // and q are both 0.5 and c is -0.5, which turns pure red into pure green.
    float k = (1.f - c) / 3.f, q = std::sqrt(1.f / 3.f) * s;
    float m[3][3] = {{c + k, k - q, k + q}, {k + q, c + k, k - q}, {k - q, k + q, c + k}};
    auto clamp = [](float f) { return static_cast<uint8_t>(f < 0.f ? 0.f : (f > 255.f ? 255.f : f + 0.5f)); };
    for (size_t i = 0; i < n; ++i, p += 4) {
      float r = p[0], g = p[1], b = p[2];
      p[0] = clamp(m[0][0] * r + m[0][1] * g + m[0][2] * b);
      p[1] = clamp(m[1][0] * r + m[1][1] * g + m[1][2] * b);
      p[2] = clamp(m[2][0] * r + m[2][1] * g + m[2][2] * b);
    }
  }
  return out;
}

}  // namespace engine
