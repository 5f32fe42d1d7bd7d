#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/world/DrawList.h"

namespace engine {

// Pixels, four bytes each (r, g, b, a), rows from the top.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  RgbaImage() = default;
  RgbaImage(int w, int h) { Resize(w, h); }
  void Resize(int w, int h);
  void Fill(Color c);
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Fills a draw list's triangles into an image without any graphics device:
// for headless pictures of the world and for tests. Pixels whose centres lie
// inside a triangle (top-left rule on the edges) get its interpolated colour,
// times the nearest texel of its texture when it has one, moved toward white
// by the highlight, and blended (alpha or additive) over what is there.
class SoftwareRasterizer {
 public:
  // Images for texture ids; not owned, they must outlive the drawing.
  void SetTexture(TextureId id, const RgbaImage* image);
  // Clears `target` to the list's size and background, then draws it.
  void Draw(const WorldDrawList& list, RgbaImage& target) const;

 private:
  void Triangle(const DrawVertex& a, const DrawVertex& b, const DrawVertex& c, const DrawCommand& cmd,
                const RgbaImage* texture, RgbaImage& target) const;
  std::vector<const RgbaImage*> textures_;
};

}  // namespace engine
