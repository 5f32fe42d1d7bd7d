#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/JsonFwd.h"
#include "engine/core/Math.h"

namespace engine {

// A texture as the world knows it: a small number the drawing backend maps
// to its own texture. 0 is no texture (untextured, coloured triangles).
using TextureId = uint32_t;

// A sprite named by its atlas and its name in that atlas, as plain data.
struct SpriteRef {
  std::string atlas;
  std::string name;
  bool empty() const { return atlas.empty() || name.empty(); }
  bool operator==(const SpriteRef&) const = default;
};
// {"atlas": "...", "name": "..."}
bool FromJson(const Json& j, SpriteRef& out);

// Where a sprite lies in its atlas texture: texture coordinates with the
// origin at the top left (v grows downwards).
struct SpriteFrame {
  TextureId texture = 0;
  Rect uv{0.f, 0.f, 1.f, 1.f};
  Vector2 pixelSize;
};

// The atlases that world sprites come from. Whoever loads an atlas (one
// image plus named rectangles) registers it here; renderers look their
// sprites up by name and keep the answer until something changes.
class SpriteAtlases {
 public:
  // The id of an atlas texture of the given size; the same name keeps its id.
  static TextureId AddAtlas(std::string_view atlas, int width, int height);
  // A named rectangle in pixels, origin at the image's top left.
  static bool AddSprite(std::string_view atlas, std::string_view sprite, Rect pixelRect);
  static bool Find(const SpriteRef& ref, SpriteFrame& out);
  // The atlas name of a texture id ("" when unknown).
  static const std::string& AtlasName(TextureId id);
  // Changes whenever atlases or sprites are added or cleared.
  static uint32_t generation();
  static void Clear();
};

}  // namespace engine
