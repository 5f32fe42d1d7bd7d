#include "engine/backend/sdl/SdlRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"

namespace engine::sdl {

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {
  SDL_RendererInfo info{};
  software_ = surface_ || (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE));
  if (software_ && renderer_) copies_ = std::make_unique<CopyCache>(renderer_);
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
  copies_.reset();
  for (auto& [id, t] : textures_) SDL_DestroyTexture(t.texture);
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
  // The software renderer's textures stream: their pixels can be read back
  // (without a second copy kept here) to make scaled copies from.
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                     software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, pixels.width,
                                     pixels.height);
  if (!t) {
    Log::Warning("texture of ", pixels.width, "x", pixels.height, " cannot be made: ", SDL_GetError());
    return 0;
  }
  SDL_UpdateTexture(t, nullptr, pixels.rgba.data(), pixels.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  TextureId id = next_++;
  textures_[id] = Texture{t, pixels.width, pixels.height};
  return id;
}

void SdlRenderer::DestroyTexture(TextureId id) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return;
  if (copies_) copies_->Forget(id);
  SDL_DestroyTexture(it->second.texture);
  textures_.erase(it);
}

void SdlRenderer::Clear(Color c) {
  SDL_SetRenderDrawColor(renderer_, c.R8(), c.G8(), c.B8(), c.A8());
  SDL_RenderClear(renderer_);
}

void SdlRenderer::SetClip(const IntRect* clip) {
  hasClip_ = clip != nullptr;
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  clip_ = SDL_Rect{clip->x, clip->y, clip->w, clip->h};
  SDL_RenderSetClipRect(renderer_, &clip_);
}

bool SdlRenderer::PairIsRect(const int* p, const int* q, const Texture& t, Rect& out) const {
  const int n = scratchCount_;
  for (int k = 0; k < 3; ++k)
    if (p[k] < 0 || p[k] >= n || q[k] < 0 || q[k] >= n) return false;
  // Two triangles sharing exactly one edge, so four corners between them.
  int corners[4] = {p[0], p[1], p[2], -1};
  int shared = 0;
  for (int k = 0; k < 3; ++k) {
    if (q[k] == p[0] || q[k] == p[1] || q[k] == p[2]) ++shared;
    else corners[3] = q[k];
  }
  if (shared != 2 || corners[3] < 0 || p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) return false;
  const SDL_Vertex& first = scratch_[static_cast<size_t>(corners[0])];
  float x0 = first.position.x, x1 = x0, y0 = first.position.y, y1 = y0;
  for (int c : corners) {
    const SDL_Vertex& v = scratch_[static_cast<size_t>(c)];
    x0 = std::min(x0, v.position.x); x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y); y1 = std::max(y1, v.position.y);
  }
  if (!(x0 < x1) || !(y0 < y1)) return false;
  // Each corner of the rectangle once, one colour, and texture coordinates
  // that grow with x and y along the rectangle's sides (no turn, no mirror).
  const SDL_Vertex* at[4] = {};  // top-left, top-right, bottom-left, bottom-right
  for (int c : corners) {
    const SDL_Vertex& v = scratch_[static_cast<size_t>(c)];
    const bool left = v.position.x == x0, right = v.position.x == x1, top = v.position.y == y0,
               bottom = v.position.y == y1;
    if (!(left || right) || !(top || bottom)) return false;
    const int slot = (right ? 1 : 0) + (bottom ? 2 : 0);
    if (at[slot]) return false;
    at[slot] = &v;
    if (v.color.r != first.color.r || v.color.g != first.color.g || v.color.b != first.color.b ||
        v.color.a != first.color.a)
      return false;
  }
  const SDL_FPoint a = at[0]->tex_coord, b = at[3]->tex_coord;
  if (!(a.x < b.x) || !(a.y < b.y) || a.x < 0.f || a.y < 0.f || b.x > 1.f || b.y > 1.f) return false;
  if (at[1]->tex_coord.x != b.x || at[1]->tex_coord.y != a.y || at[2]->tex_coord.x != a.x || at[2]->tex_coord.y != b.y)
    return false;
  // The source rectangle as SDL works it out from the corners' texture
  // coordinates, cut to the texture.
  const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
  SDL_Rect src;
  src.x = static_cast<int>(a.x * tw);
  src.y = static_cast<int>(a.y * th);
  src.w = static_cast<int>(b.x * tw - static_cast<float>(src.x));
  src.h = static_cast<int>(b.y * th - static_cast<float>(src.y));
  const SDL_Rect whole{0, 0, t.width, t.height};
  if (!SDL_IntersectRect(&src, &whole, &out.source)) out.source = SDL_Rect{0, 0, 0, 0};
  out.target = SDL_FRect{x0, y0, x1 - x0, y1 - y0};
  out.colour = first.color;
  return true;
}

SdlRenderer::RectPlan SdlRenderer::PlanRect(TextureId id, const Texture& t, const Rect& r, BlendMode blend,
                                             RectCopy& out) {
  // The pixels SDL would cover: the target cut to whole pixels as its
  // software renderer does, then to the output and the clip.
  const SDL_Rect target{static_cast<int>(r.target.x), static_cast<int>(r.target.y), static_cast<int>(r.target.w),
                        static_cast<int>(r.target.h)};
  // Less than a texel across: left to SDL and its own rule for those.
  if (r.source.w <= 0 || r.source.h <= 0) return RectPlan::Leave;
  SDL_Rect view{0, 0, 0, 0};
  SDL_GetRendererOutputSize(renderer_, &view.w, &view.h);
  if (hasClip_ && !SDL_IntersectRect(&view, &clip_, &view)) return RectPlan::Skip;
  SDL_Rect visible;
  if (!SDL_IntersectRect(&target, &view, &visible)) return RectPlan::Skip;
  // A tint that leaves every pixel as it is.
  if (blend == BlendMode::Alpha ? r.colour.a == 0 : (r.colour.r | r.colour.g | r.colour.b) == 0) return RectPlan::Skip;
  const CopyKey key{id, r.source, target.w, target.h,
                    (static_cast<uint32_t>(r.colour.r) << 24) | (static_cast<uint32_t>(r.colour.g) << 16) |
                        (static_cast<uint32_t>(r.colour.b) << 8) | r.colour.a};
  if (!copies_ || !copies_->Wants(key)) return RectPlan::Leave;
  out.texture = copies_->Find(key, t.texture, t.width, t.height);
  if (!out.texture) return RectPlan::Leave;
  // 1:1 from the copy, cut to what shows.
  out.from = SDL_Rect{visible.x - target.x, visible.y - target.y, visible.w, visible.h};
  out.to = visible;
  return RectPlan::Copy;
}

void SdlRenderer::DrawTriangles(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                                int indexCount, BlendMode blend) {
  if (vertexCount <= 0 || indexCount <= 0 || !vertices || !indices) return;
  SDL_Texture* tex = nullptr;
  const Texture* info = nullptr;
  if (texture) {
    auto it = textures_.find(texture);
    if (it == textures_.end()) return;
    info = &it->second;
    tex = info->texture;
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
  // Callers may hand one long vertex list with each call drawing a slice of
  // it: only the vertices these indices use are converted.
  int lo = vertexCount, hi = -1;
  for (int i = 0; i < indexCount; ++i) {
    const int k = indices[i];
    if (k < 0 || k >= vertexCount) continue;
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  }
  if (hi < lo) return;
  // Grown, never shrunk: a short list between two long ones costs nothing.
  if (scratch_.size() < static_cast<size_t>(vertexCount)) scratch_.resize(static_cast<size_t>(vertexCount));
  scratchCount_ = vertexCount;
  const bool add = blend == BlendMode::Additive;
  for (int i = lo; i <= hi; ++i) {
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
    const auto first = scratch_.begin() + lo, last = scratch_.begin() + hi + 1;
    float x0 = first->position.x, x1 = x0, y0 = first->position.y, y1 = y0;
    for (auto v = first; v != last; ++v) {
      x0 = std::min(x0, v->position.x); x1 = std::max(x1, v->position.x);
      y0 = std::min(y0, v->position.y); y1 = std::max(y1, v->position.y);
    }
    for (auto v = first; v != last; ++v)
      v->tex_coord = {x1 > x0 ? (v->position.x - x0) / (x1 - x0) : 0.f, y1 > y0 ? (v->position.y - y0) / (y1 - y0) : 0.f};
  }
  if (!software_ || !info) {
    DrawGeometry(tex, vertexCount, indices, indexCount);
    return;
  }
  // Triangles paired the way SDL's software renderer pairs them into
  // rectangles it copies. Rectangles that show nothing are left out, large
  // scaled or tinted ones are copied from their cached copy; every other
  // run of triangles goes to SDL as it came, in order.
  int run = 0;
  int prev = -1;
  for (int i = 0; i + 2 < indexCount; i += 3) {
    if (prev < 0) {
      prev = i;
      continue;
    }
    Rect r;
    if (!PairIsRect(indices + prev, indices + i, *info, r)) {
      prev = i;
      continue;
    }
    const int pair = prev;
    prev = -1;
    RectCopy copy;
    const RectPlan plan = PlanRect(texture, *info, r, blend, copy);
    if (plan == RectPlan::Leave) continue;
    DrawGeometry(tex, vertexCount, indices + run, pair - run);
    if (plan == RectPlan::Copy) {
      SDL_SetTextureBlendMode(copy.texture, mode);
      SDL_RenderCopy(renderer_, copy.texture, &copy.from, &copy.to);
    }
    run = i + 3;
  }
  if (run < indexCount) DrawGeometry(tex, vertexCount, indices + run, indexCount - run);
}

void SdlRenderer::DrawGeometry(SDL_Texture* tex, int vertexCount, const int* indices, int indexCount) {
  if (indexCount <= 0) return;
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
  if (copies_) copies_->EndFrame();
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

CopyCacheStats SoftwareCopyStats(const RenderDevice& renderer) {
  const auto* sdl = dynamic_cast<const SdlRenderer*>(&renderer);
  return sdl && sdl->copies() ? sdl->copies()->stats() : CopyCacheStats{};
}

void SetSoftwareCopyBudget(RenderDevice& renderer, size_t bytes) {
  auto* sdl = dynamic_cast<SdlRenderer*>(&renderer);
  if (sdl && sdl->copies()) sdl->copies()->SetBudget(bytes);
}

}  // namespace engine::sdl
