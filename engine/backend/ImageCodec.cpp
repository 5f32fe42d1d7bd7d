#include "engine/backend/ImageCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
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

size_t WriteToVector(SDL_RWops* ctx, const void* ptr, size_t size, size_t num) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1);
  const auto* p = static_cast<const uint8_t*>(ptr);
  v->insert(v->end(), p, p + size * num);
  return num;
}
Sint64 SizeOfVector(SDL_RWops* ctx) {
  return static_cast<Sint64>(static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1)->size());
}
Sint64 SeekVector(SDL_RWops* ctx, Sint64, int whence) {
  // Only "where am I" is asked while a PNG is written.
  return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? SizeOfVector(ctx) : -1;
}
int CloseVector(SDL_RWops* ctx) {
  SDL_FreeRW(ctx);
  return 0;
}
}  // namespace

std::optional<PixelBuffer> ImageCodec::Decode(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return std::nullopt;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return std::nullopt;
  return FromSurface(IMG_Load_RW(rw, 1));
}

std::optional<PixelBuffer> ImageCodec::DecodeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Decode(bytes);
}

std::optional<std::vector<uint8_t>> ImageCodec::EncodePng(const PixelBuffer& pixels) {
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
