#pragma once
#include <SDL.h>

#include <unordered_map>
#include <vector>

#include "engine/backend/Backend.h"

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

 private:
  SDL_Renderer* renderer_;
  SDL_Surface* surface_;
  std::unordered_map<TextureId, SDL_Texture*> textures_;
  TextureId next_ = 1;
  std::vector<SDL_Vertex> scratch_;
  std::vector<SDL_Vertex> split_;
  SDL_Texture* white_ = nullptr;
  bool software_ = false;
};

}  // namespace engine::sdl
