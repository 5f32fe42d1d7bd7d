/*
 * Turns image files into RGBA pixels and back to PNG through SDL_image. Decoding first recognises
 * the format by its leading bytes and reads the declared size with small hand-written parsers,
 * then checks that size, and only then calls the decoder of that format. Encoding goes through an
 * SDL stream whose callbacks append to a byte vector, and writing a file puts those bytes in a
 * temporary file that is renamed into place.
 */
#include "engine/backend/ImageCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fstream>
#include <system_error>

#include "engine/backend/sdl/SdlSurface.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
std::optional<PixelBuffer> FromSurface(SDL_Surface* s) {
  PixelBuffer out;
  if (!sdl::TakeSurfacePixels(s, out)) return std::nullopt;
  return out;
}

// The target vector travels in the stream's data1 field. SDL expects the number of objects
// written, not bytes, hence num as the result.
size_t WriteToVector(SDL_RWops* ctx, const void* ptr, size_t size, size_t num) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1);
  const auto* p = static_cast<const uint8_t*>(ptr);
  v->insert(v->end(), p, p + size * num);
  return num;
}
Sint64 SizeOfVector(SDL_RWops* ctx) {
  return static_cast<Sint64>(static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1)->size());
}
// Writes only append, so the current position and the end are both the vector's size; the offset
// is ignored and an absolute seek reports failure.
Sint64 SeekVector(SDL_RWops* ctx, Sint64, int whence) {
  // Only "where am I" is asked while a PNG is written.
  return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? SizeOfVector(ctx) : -1;
}
// Frees only the stream object; the vector is a local of EncodePng and outlives it.
int CloseVector(SDL_RWops* ctx) {
  SDL_FreeRW(ctx);
  return 0;
}
}  // namespace

namespace {
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
// Each byte is widened before the shift, because it would otherwise promote to int and a top byte
// of 0x80 or more would overflow it.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Le24(const uint8_t* p) { return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint32_t Le32(const uint8_t* p) { return Le24(p) | uint32_t(p[3]) << 24; }

// The size test comes first, so an offset past the end gives false rather than a read outside the
// buffer.
bool Starts(const std::vector<uint8_t>& b, size_t at, std::string_view magic) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

std::optional<ImageCodec::Header> PngHeader(const std::vector<uint8_t>& b) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  if (b.size() < 24 || !Starts(b, 12, "IHDR")) return std::nullopt;
  // Eight signature bytes, four of length and four of chunk type put the width at 16 and the
  // height at 20, which is why 24 bytes are enough.
  return ImageCodec::Header{"PNG", Be32(&b[16]), Be32(&b[20])};
}

std::optional<ImageCodec::Header> JpegHeader(const std::vector<uint8_t>& b) {
  // Segments up to the first start-of-frame, which holds height and width.
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    const uint8_t marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      i += 2;
      continue;
    }
    const size_t length = Be16(&b[i + 2]);
    // The length field counts its own two bytes, so a smaller value is malformed.
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie inside the start-of-frame range but mark other segments, such as Huffman
    // tables, and hold no image size.
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      if (i + 9 > b.size()) return std::nullopt;
      // After the marker, the length and one precision byte, the height sits at offset 5 and the
      // width at 7, height first.
      return ImageCodec::Header{"JPEG", Be16(&b[i + 7]), Be16(&b[i + 5])};
    }
    // Steps over the two marker bytes and the segment: a 16-byte segment found at 2 leads to the
    // next marker at 20.
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageCodec::Header> GifHeader(const std::vector<uint8_t>& b) {
  // The logical screen, then every image descriptor up to the first image:
  // the decoder makes a surface for the larger of the two.
  if (b.size() < 13) return std::nullopt;
  int64_t w = Le16(&b[6]), h = Le16(&b[8]);
  size_t i = 13;
  // The low three bits n stand for 2^(n+1) colours of three bytes each; n = 7 gives 3 << 8 = 768
  // bytes, so the blocks begin at 781.
  if (b[10] & 0x80) i += size_t(3) << ((b[10] & 7) + 1);  // global colour table
  while (i < b.size()) {
    if (b[i] == 0x21) {  // extension: label, then sub-blocks
      i += 2;
      while (i < b.size() && b[i] != 0) i += size_t(b[i]) + 1;
      // Steps over the zero byte that ends the sub-blocks.
      ++i;
    } else if (b[i] == 0x2C) {
      if (i + 10 > b.size()) return std::nullopt;
      // An image may reach past the logical screen: offset 10 and width 100 on a screen 50 wide
      // give 110.
      w = std::max<int64_t>(w, int64_t(Le16(&b[i + 1])) + Le16(&b[i + 5]));
      h = std::max<int64_t>(h, int64_t(Le16(&b[i + 3])) + Le16(&b[i + 7]));
      return ImageCodec::Header{"GIF", w, h};
    } else {
      // A trailer or unknown block ends the scan, and the logical screen size alone is reported.
      break;
    }
  }
  return ImageCodec::Header{"GIF", w, h};
}

std::optional<ImageCodec::Header> BmpHeader(const std::vector<uint8_t>& b) {
  if (b.size() < 26) return std::nullopt;
  const uint32_t infoSize = Le32(&b[14]);
  // The old 12-byte info header stores its sides as 16-bit values; the other headers are read as
  // signed 32-bit ones.
  if (infoSize == 12) return ImageCodec::Header{"BMP", Le16(&b[18]), Le16(&b[20])};
  const auto w = static_cast<int32_t>(Le32(&b[18]));
  const auto h = static_cast<int32_t>(Le32(&b[22]));
  // A negative height means rows stored top to bottom. Widening to 64 bits first keeps the
  // absolute value of the lowest int32 representable.
  return ImageCodec::Header{"BMP", std::abs(int64_t(w)), std::abs(int64_t(h))};
}

std::optional<ImageCodec::Header> WebpHeader(const std::vector<uint8_t>& b) {
  if (b.size() < 30) return std::nullopt;
  // The extended header stores each side minus one in 24 bits, so a stored 0 means 1 pixel.
  if (Starts(b, 12, "VP8X")) return ImageCodec::Header{"WebP", int64_t(Le24(&b[24])) + 1, int64_t(Le24(&b[27])) + 1};
  if (Starts(b, 12, "VP8L")) {
    if (b[20] != 0x2F) return std::nullopt;
    const uint32_t bits = Le32(&b[21]);
    // Lossless sides are packed as two 14-bit fields, each minus one, with the width in the low
    // bits.
    return ImageCodec::Header{"WebP", int64_t(bits & 0x3FFF) + 1, int64_t((bits >> 14) & 0x3FFF) + 1};
  }
  if (Starts(b, 12, "VP8 ")) {
    if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return std::nullopt;
    // Only the low 14 bits are the size; the upper two hold a scaling hint.
    return ImageCodec::Header{"WebP", Le16(&b[26]) & 0x3FFF, Le16(&b[28]) & 0x3FFF};
  }
  return std::nullopt;
}
}  // namespace

std::optional<ImageCodec::Header> ImageCodec::ReadHeader(const std::vector<uint8_t>& b) {
  if (Starts(b, 0, "\x89PNG\r\n\x1a\n")) return PngHeader(b);
  if (Starts(b, 0, "\xFF\xD8\xFF")) return JpegHeader(b);
  if (Starts(b, 0, "GIF87a") || Starts(b, 0, "GIF89a")) return GifHeader(b);
  if (Starts(b, 0, "BM")) return BmpHeader(b);
  if (Starts(b, 0, "RIFF") && Starts(b, 8, "WEBP")) return WebpHeader(b);
  return std::nullopt;
}

std::optional<ImageCodec::Header> ImageCodec::CheckHeader(const std::vector<uint8_t>& bytes) {
  // Empty input is refused without a log line, unlike the refusals below.
  if (bytes.empty()) return std::nullopt;
  const std::optional<Header> header = ReadHeader(bytes);
  if (!header) {
    Log::Warning("image of ", bytes.size(), " bytes refused: not a PNG, JPEG, GIF, BMP or WebP whose size can be read");
    return std::nullopt;
  }
  if (header->width <= 0 || header->height <= 0 || header->width > kMaxSide || header->height > kMaxSide) {
    Log::Warning(header->format, " image refused: it declares ", header->width, " x ", header->height,
                 " pixels; each side must be 1 to ", kMaxSide);
    return std::nullopt;
  }
  return header;
}

std::optional<PixelBuffer> ImageCodec::Decode(const std::vector<uint8_t>& bytes) {
  const std::optional<Header> header = CheckHeader(bytes);
  if (!header) return std::nullopt;
  // The stream reads straight from bytes without copying, so bytes must stay alive until the
  // stream is closed.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return std::nullopt;
  // The decoder of the format the header named, never a guess from the content.
  SDL_Surface* s = nullptr;
  const std::string_view format = header->format;
  if (format == "PNG") s = IMG_LoadPNG_RW(rw);
  else if (format == "JPEG") s = IMG_LoadJPG_RW(rw);
  else if (format == "GIF") s = IMG_LoadGIF_RW(rw);
  else if (format == "BMP") s = IMG_LoadBMP_RW(rw);
  else s = IMG_LoadWEBP_RW(rw);
  // These loaders leave the stream open, so it is closed here whether or not decoding worked.
  SDL_RWclose(rw);
  if (s && (s->w > kMaxSide || s->h > kMaxSide)) {  // a header that lied
    SDL_FreeSurface(s);
    return std::nullopt;
  }
  return FromSurface(s);
}

std::optional<PixelBuffer> ImageCodec::DecodeFile(const std::filesystem::path& file) {
  auto bytes = ReadFile(file);
  if (!bytes) return std::nullopt;
  return Decode(*bytes);
}

std::optional<std::vector<uint8_t>> ImageCodec::ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // The file was opened at its end, so the position is its size; a negative one signals failure.
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> ImageCodec::EncodePng(const PixelBuffer& pixels) {
  // The surface below borrows this memory, so a buffer shorter than its declared size would be
  // read past its end.
  if (pixels.empty() || pixels.rgba.size() < static_cast<size_t>(pixels.width) * pixels.height * 4)
    return std::nullopt;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels.rgba.data()), pixels.width,
                                                      pixels.height, 32, pixels.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return std::nullopt;
  std::vector<uint8_t> out;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    SDL_FreeSurface(s);
    return std::nullopt;
  }
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &out;
  rw->write = WriteToVector;
  rw->size = SizeOfVector;
  rw->seek = SeekVector;
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->close = CloseVector;
  // The last argument makes SDL_image close the stream, which runs CloseVector; closing it again
  // here would free it twice.
  int rc = IMG_SavePNG_RW(s, rw, 1);
  SDL_FreeSurface(s);
  if (rc != 0 || out.empty()) return std::nullopt;
  return out;
}

bool ImageCodec::WritePng(const PixelBuffer& pixels, const std::filesystem::path& file) {
  auto bytes = EncodePng(pixels);
  if (!bytes) {
    Log::Error("PNG encoding failed for '", file.string(), "'");
    return false;
  }
  std::filesystem::path part = file;
  part += ".part";
  {
    // The inner scope closes the stream before the rename, so buffered bytes are flushed to the
    // temporary file first.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!out) {
      Log::Error("cannot write '", part.string(), "'");
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, file, ec);
  if (ec) {
    Log::Error("cannot rename '", part.string(), "': ", ec.message());
    return false;
  }
  return true;
}

}  // namespace engine
