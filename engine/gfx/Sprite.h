#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/JsonFwd.h"
#include "engine/core/Math.h"
#include "engine/gfx/Texture.h"

namespace engine {

// A named rectangle of an atlas texture, with slicing borders.
struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  Rect rect;       // texels, origin at the texture's top-left corner
  Vector4 border;  // left, bottom, right, top, in texels
  Vector2 pivot{0.5f, 0.5f};

  // (x / W, y / H, width / W, height / H) of the rectangle in its texture.
  Vector4 TexelSize() const;
  bool hasBorder() const { return border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0; }

  // "UI/game:coin" or "coin" (the game atlas); null and a log line (once per
  // name) when the atlas or the sprite is missing.
  static std::shared_ptr<const Sprite> Find(std::string_view ref);
};

// One PNG with a JSON of named rectangles ("UI/game" is "UI/game.atlas.json"
// beside "UI/game.png"):
//   {"texture": "game.png", "sprites": [{"name": "coin", "rect": [x, y, w, h],
//     "border": [left, bottom, right, top], "pivot": [0.5, 0.5]}, ...]}
class SpriteAtlas {
 public:
  static constexpr const char* kGame = "UI/game";

  // Loaded once per file and kept; null and one log line when missing.
  static std::shared_ptr<SpriteAtlas> Load(std::string_view path);
  // Reads an atlas description; bad entries are logged and skipped.
  static std::shared_ptr<SpriteAtlas> FromJson(const Json& j, std::shared_ptr<Texture> texture, std::string where);

  // Null (and one log line per name) when the atlas has no such sprite.
  std::shared_ptr<const Sprite> GetSprite(std::string_view name) const;
  bool Has(std::string_view name) const { return sprites_.find(name) != sprites_.end(); }
  size_t spriteCount() const { return sprites_.size(); }
  std::vector<std::string> names() const;
  const std::shared_ptr<Texture>& texture() const { return texture_; }

 private:
  std::string where_;
  std::shared_ptr<Texture> texture_;
  std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> sprites_;
  mutable std::set<std::string, std::less<>> missing_;
};

}  // namespace engine
