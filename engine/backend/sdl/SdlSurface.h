#pragma once
#include <SDL.h>

#include <cstring>

#include "engine/backend/Backend.h"

namespace engine::sdl {

// Copies an SDL surface of any format into RGBA pixels and frees the
// surface. False (the surface still freed) when it cannot be converted. A
// surface already in RGBA is copied as it is, with no conversion and no
// zero-filled buffer in between.
inline bool TakeSurfacePixels(SDL_Surface* surface, PixelBuffer& out) {
  if (!surface) return false;
  SDL_Surface* rgba = surface;
  if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
    rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return false;
  }
  const size_t row = static_cast<size_t>(rgba->w) * 4;
  out.width = rgba->w;
  out.height = rgba->h;
  out.rgba.clear();
  out.rgba.reserve(row * static_cast<size_t>(rgba->h));
  SDL_LockSurface(rgba);
  const auto* src = static_cast<const uint8_t*>(rgba->pixels);
  if (static_cast<size_t>(rgba->pitch) == row) {
    out.rgba.insert(out.rgba.end(), src, src + row * static_cast<size_t>(rgba->h));
  } else {
    for (int y = 0; y < rgba->h; ++y) {
      const uint8_t* line = src + static_cast<size_t>(y) * rgba->pitch;
      out.rgba.insert(out.rgba.end(), line, line + row);
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

}  // namespace engine::sdl
