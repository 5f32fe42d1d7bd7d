#include "engine/backend/sdl/SdlRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"

namespace engine::sdl {

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {}

SdlRenderer::~SdlRenderer() {
  for (auto& [id, t] : textures_) SDL_DestroyTexture(t);
  textures_.clear();
  if (white_) SDL_DestroyTexture(white_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

int SdlRenderer::width() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int SdlRenderer::height() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

TextureId SdlRenderer::CreateTexture(const PixelBuffer& pixels) {
  if (!renderer_ || pixels.empty()) return 0;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, pixels.width,
                                     pixels.height);
  if (!t) {
    Log::Warning("texture of ", pixels.width, "x", pixels.height, " cannot be made: ", SDL_GetError());
    return 0;
  }
  SDL_UpdateTexture(t, nullptr, pixels.rgba.data(), pixels.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  TextureId id = next_++;
  textures_[id] = t;
  return id;
}

void SdlRenderer::DestroyTexture(TextureId id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  SDL_DestroyTexture(it->second);
  textures_.erase(it);
}

void SdlRenderer::Clear(Color c) {
  SDL_SetRenderDrawColor(renderer_, c.R8(), c.G8(), c.B8(), c.A8());
  SDL_RenderClear(renderer_);
}

void SdlRenderer::SetClip(const IntRect* clip) {
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
  SDL_RenderSetClipRect(renderer_, &r);
}

void SdlRenderer::DrawTriangles(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                                int indexCount, BlendMode blend) {
  if (vertexCount <= 0 || indexCount <= 0) return;
  SDL_Texture* tex = nullptr;
  if (texture) {
    auto it = textures_.find(texture);
    if (it == textures_.end()) return;
    tex = it->second;
  }
  const bool whiteTexel = !tex && blend == BlendMode::Additive;
  if (whiteTexel) {
    // SDL's software path adds only where it can copy rectangles of a
    // texture (its triangle filler blends instead): untextured additive
    // quads are drawn from a white texel spread over their bounds.
    if (!white_) {
      white_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
      const Uint8 px[4] = {255, 255, 255, 255};
      if (white_) SDL_UpdateTexture(white_, nullptr, px, 4);
    }
    tex = white_;
  }
  SDL_BlendMode mode = blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
  if (tex) SDL_SetTextureBlendMode(tex, mode);
  SDL_SetRenderDrawBlendMode(renderer_, mode);
  scratch_.resize(static_cast<size_t>(vertexCount));
  const bool add = blend == BlendMode::Additive;
  for (int i = 0; i < vertexCount; ++i) {
    const RenderVertex& v = vertices[i];
    SDL_Color c{v.r, v.g, v.b, v.a};
    if (add) {
      // SDL's software triangles blend instead of adding when the vertex
      // alpha is below 255: fold the alpha into the colour (the texture's
      // own alpha still applies).
      c = SDL_Color{static_cast<Uint8>((v.r * v.a + 127) / 255), static_cast<Uint8>((v.g * v.a + 127) / 255),
                    static_cast<Uint8>((v.b * v.a + 127) / 255), 255};
    }
    scratch_[static_cast<size_t>(i)] = SDL_Vertex{{v.x, v.y}, c, {v.u, v.v}};
  }
  if (whiteTexel) {
    float x0 = scratch_[0].position.x, x1 = x0, y0 = scratch_[0].position.y, y1 = y0;
    for (const SDL_Vertex& v : scratch_) {
      x0 = std::min(x0, v.position.x); x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y); y1 = std::max(y1, v.position.y);
    }
    for (SDL_Vertex& v : scratch_)
      v.tex_coord = {x1 > x0 ? (v.position.x - x0) / (x1 - x0) : 0.f, y1 > y0 ? (v.position.y - y0) / (y1 - y0) : 0.f};
  }
  SDL_RenderGeometry(renderer_, tex, scratch_.data(), vertexCount, indices, indexCount);
}

void SdlRenderer::Present() {
  if (!surface_) SDL_RenderPresent(renderer_);
  else SDL_RenderFlush(renderer_);
}

bool SdlRenderer::ReadPixels(PixelBuffer& out) {
  int w = width(), h = height();
  if (w <= 0 || h <= 0) return false;
  out.Resize(w, h);
  SDL_RenderFlush(renderer_);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), w * 4) != 0) {
    Log::Warning("reading the frame failed: ", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace engine::sdl
