#pragma once
#include <SDL.h>

#include <cstring>

#include "engine/backend/Backend.h"

namespace engine::sdl {

// Copies an SDL surface of any format into RGBA pixels and frees the
// surface. False (the surface still freed) when it cannot be converted.
inline bool TakeSurfacePixels(SDL_Surface* surface, PixelBuffer& out) {
  if (!surface) return false;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!rgba) return false;
  out.Resize(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(out.At(0, y), static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                static_cast<size_t>(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

}  // namespace engine::sdl
