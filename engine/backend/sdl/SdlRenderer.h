#pragma once
#include <SDL.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/backend/sdl/SdlCopyCache.h"

namespace engine::sdl {

// SDL_Renderer behind the engine's renderer interface: a window's renderer,
// or a software renderer drawing into a surface it owns.
class SdlRenderer : public RenderDevice {
 public:
  // Takes ownership of the renderer (and of the surface when given).
  SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface);
  ~SdlRenderer() override;
  bool drawsPixels() const override { return true; }
  int width() const override;
  int height() const override;
  TextureId CreateTexture(const PixelBuffer& pixels) override;
  void DestroyTexture(TextureId id) override;
  void Clear(Color c) override;
  void SetClip(const IntRect* clip) override;
  void DrawTriangles(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                     int indexCount, BlendMode blend) override;
  void Present() override;
  bool ReadPixels(PixelBuffer& out) override;
  CopyCache* copies() { return copies_.get(); }
  const CopyCache* copies() const { return copies_.get(); }

 private:
  struct Texture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };
  // An axis-aligned, evenly coloured rectangle made of two triangles, as
  // SDL's software renderer copies it.
  struct Rect {
    SDL_Rect source;
    SDL_FRect target;
    SDL_Color colour;
  };
  bool PairIsRect(const int* first, const int* second, const Texture& t, Rect& out) const;
  // What becomes of a rectangle: left to SDL's geometry, left out (it
  // shows nothing), or copied 1:1 from its cached copy.
  enum class RectPlan { Leave, Skip, Copy };
  struct RectCopy {
    SDL_Texture* texture = nullptr;
    SDL_Rect from{}, to{};
  };
  RectPlan PlanRect(TextureId id, const Texture& t, const Rect& r, BlendMode blend, RectCopy& out);
  void DrawGeometry(SDL_Texture* tex, int vertexCount, const int* indices, int indexCount);

  SDL_Renderer* renderer_;
  SDL_Surface* surface_;
  std::unordered_map<TextureId, Texture> textures_;
  TextureId next_ = 1;
  std::vector<SDL_Vertex> scratch_;
  int scratchCount_ = 0;  // vertices of the current call; scratch_ may hold more
  std::vector<SDL_Vertex> split_;
  SDL_Texture* white_ = nullptr;
  bool software_ = false;
  std::unique_ptr<CopyCache> copies_;  // software renderers only
  bool hasClip_ = false;
  SDL_Rect clip_{};
};

}  // namespace engine::sdl
