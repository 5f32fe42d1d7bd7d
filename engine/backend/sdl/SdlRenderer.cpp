#include "engine/backend/sdl/SdlRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"

namespace engine::sdl {

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {
  SDL_RendererInfo info{};
  software_ = surface_ || (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE));
}

namespace {

// SDL's software triangle filler works out texel positions in 32-bit
// integers that overflow for large triangles sampling far into a large
// texture (wrong texels, or reads outside the texture). Triangles are split
// at their longest edge until their screen size keeps the products small.
// Halves of an axis-aligned rectangle are left whole: SDL copies those as
// rectangles without the triangle filler.
constexpr float kMaxSoftwareEdge = 96.f;

bool AxisAlignedHalf(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) {
  auto horizontal = [](const SDL_Vertex& p, const SDL_Vertex& q) { return p.position.y == q.position.y; };
  auto vertical = [](const SDL_Vertex& p, const SDL_Vertex& q) { return p.position.x == q.position.x; };
  const bool h = horizontal(a, b) || horizontal(b, c) || horizontal(c, a);
  const bool v = vertical(a, b) || vertical(b, c) || vertical(c, a);
  return h && v;
}

SDL_Vertex Mid(const SDL_Vertex& p, const SDL_Vertex& q) {
  auto avg = [](Uint8 x, Uint8 y) { return static_cast<Uint8>((static_cast<int>(x) + y + 1) / 2); };
  return SDL_Vertex{{(p.position.x + q.position.x) * 0.5f, (p.position.y + q.position.y) * 0.5f},
                    {avg(p.color.r, q.color.r), avg(p.color.g, q.color.g), avg(p.color.b, q.color.b),
                     avg(p.color.a, q.color.a)},
                    {(p.tex_coord.x + q.tex_coord.x) * 0.5f, (p.tex_coord.y + q.tex_coord.y) * 0.5f}};
}

float Length2(const SDL_Vertex& p, const SDL_Vertex& q) {
  const float dx = p.position.x - q.position.x, dy = p.position.y - q.position.y;
  return dx * dx + dy * dy;
}

void Split(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c, int depth, std::vector<SDL_Vertex>& out) {
  const float ab = Length2(a, b), bc = Length2(b, c), ca = Length2(c, a);
  const float longest = std::max({ab, bc, ca});
  if (depth <= 0 || !(longest > kMaxSoftwareEdge * kMaxSoftwareEdge)) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
    return;
  }
  if (longest == ab) {
    const SDL_Vertex m = Mid(a, b);
    Split(a, m, c, depth - 1, out);
    Split(m, b, c, depth - 1, out);
  } else if (longest == bc) {
    const SDL_Vertex m = Mid(b, c);
    Split(a, b, m, depth - 1, out);
    Split(a, m, c, depth - 1, out);
  } else {
    const SDL_Vertex m = Mid(c, a);
    Split(a, b, m, depth - 1, out);
    Split(m, b, c, depth - 1, out);
  }
}

}  // namespace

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
  if (software_ && tex && tex != white_) {
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    bool needed = false;
    for (int i = 0; i + 2 < indexCount && !needed; i += 3) {
      const int i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
      if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
      const SDL_Vertex &a = scratch_[static_cast<size_t>(i0)], &b = scratch_[static_cast<size_t>(i1)],
                       &c = scratch_[static_cast<size_t>(i2)];
      needed = !AxisAlignedHalf(a, b, c) &&
               std::max({Length2(a, b), Length2(b, c), Length2(c, a)}) > kMaxSoftwareEdge * kMaxSoftwareEdge;
    }
    if (needed && std::max(tw, th) > 256) {
      split_.clear();
      for (int i = 0; i + 2 < indexCount; i += 3) {
        const int i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const SDL_Vertex &a = scratch_[static_cast<size_t>(i0)], &b = scratch_[static_cast<size_t>(i1)],
                         &c = scratch_[static_cast<size_t>(i2)];
        if (AxisAlignedHalf(a, b, c)) {
          split_.push_back(a);
          split_.push_back(b);
          split_.push_back(c);
        } else {
          Split(a, b, c, 12, split_);
        }
      }
      SDL_RenderGeometry(renderer_, tex, split_.data(), static_cast<int>(split_.size()), nullptr, 0);
      return;
    }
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
