/*
 * Keeps one process-wide table of atlases, each with named pixel rectangles, and turns a sprite
 * reference into a texture id and texture coordinates. Atlases and sprites are registered up
 * front, or a lookup that misses loads the atlas from the interface's files and registers it
 * through the same calls. Each successful registration and each clear raises the generation, so a
 * cached frame can be checked for staleness.
 */
#include "engine/world/WorldSprite.h"

#include <set>

#include "engine/gfx/Sprite.h"
#include "engine/gfx/Texture.h"

#include <map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/res/FromJson.h"

namespace engine {
namespace {
struct Atlas {
  std::string name;
  int width = 0, height = 0;
  std::map<std::string, Rect, std::less<>> sprites;
};
struct Table {
  // An id is the index plus one, so entries are only appended and ids hold until Clear, after
  // which numbering starts at 1 again.
  std::vector<Atlas> atlases;  // id - 1
  uint32_t generation = 1;
};
Table& T() {
  static Table t;
  return t;
}
// The pointer goes stale when an atlas is added, since the vector may then reallocate.
Atlas* FindAtlas(std::string_view name, TextureId* id = nullptr) {
  auto& a = T().atlases;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name == name) {
      if (id) *id = static_cast<TextureId>(i + 1);
      return &a[i];
    }
  return nullptr;
}
}  // namespace

bool FromJson(const Json& j, SpriteRef& out) {
  if (!j.is_object()) return false;
  SpriteRef r;
  auto a = j.find("atlas");
  auto n = j.find("name");
  // Parsing goes into a local first, so a missing or malformed field leaves `out` untouched.
  if (a == j.end() || n == j.end() || !FromJson(*a, r.atlas) || !FromJson(*n, r.name)) return false;
  out = std::move(r);
  return true;
}

TextureId SpriteAtlases::AddAtlas(std::string_view atlas, int width, int height) {
  if (atlas.empty() || width <= 0 || height <= 0) {
    Log::Warning("atlas '", atlas, "' of size ", width, "x", height, " refused");
    return 0;
  }
  TextureId id = 0;
  if (Atlas* a = FindAtlas(atlas, &id)) {
    // A known name keeps its id and its sprites; only the size changes.
    a->width = width;
    a->height = height;
  } else {
    T().atlases.push_back(Atlas{std::string(atlas), width, height, {}});
    id = static_cast<TextureId>(T().atlases.size());
  }
  ++T().generation;
  return id;
}

bool SpriteAtlases::AddSprite(std::string_view atlas, std::string_view sprite, Rect r) {
  Atlas* a = FindAtlas(atlas);
  if (!a) {
    Log::Warning("sprite '", sprite, "': atlas '", atlas, "' is not loaded");
    return false;
  }
  // Written as a negated condition so that a NaN coordinate is refused too. A rectangle may touch
  // the atlas edges.
  if (!(r.width > 0.f && r.height > 0.f && r.x >= 0.f && r.y >= 0.f && r.xMax() <= float(a->width) &&
        r.yMax() <= float(a->height))) {
    Log::Warning("sprite '", sprite, "' lies outside atlas '", atlas, "'; refused");
    return false;
  }
  a->sprites[std::string(sprite)] = r;
  ++T().generation;
  return true;
}

// An atlas not registered yet is read from the interface's atlas files
// ("UI/game" is UI/game.atlas.json beside UI/game.png), once.
static std::set<std::string, std::less<>>& TriedInterfaceAtlases() {
  static std::set<std::string, std::less<>> tried;
  return tried;
}

static Atlas* LoadInterfaceAtlas(std::string_view name, TextureId* id) {
  auto& tried = TriedInterfaceAtlases();
  if (name.empty() || tried.count(name)) return nullptr;
  // Marked before loading, so a failed load is not repeated on every lookup; Clear allows another
  // try.
  tried.emplace(name);
  auto atlas = SpriteAtlas::Load(name);
  if (!atlas || !atlas->texture()) return nullptr;
  SpriteAtlases::AddAtlas(name, atlas->texture()->width(), atlas->texture()->height());
  for (const std::string& sprite : atlas->names())
    if (auto sp = atlas->GetSprite(sprite)) SpriteAtlases::AddSprite(name, sprite, sp->rect);
  return FindAtlas(name, id);
}

bool SpriteAtlases::Find(const SpriteRef& ref, SpriteFrame& out) {
  TextureId id = 0;
  Atlas* a = FindAtlas(ref.atlas, &id);
  if (!a) a = LoadInterfaceAtlas(ref.atlas, &id);
  if (!a) return false;
  auto it = a->sprites.find(ref.name);
  if (it == a->sprites.end()) return false;
  const Rect& r = it->second;
  out.texture = id;
  // Pixels become fractions of the atlas: 64x32 at (128, 0) in a 256x256 atlas gives u 0.5, v 0,
  // width 0.25, height 0.125.
  out.uv = Rect{r.x / float(a->width), r.y / float(a->height), r.width / float(a->width), r.height / float(a->height)};
  out.pixelSize = {r.width, r.height};
  return true;
}

const std::string& SpriteAtlases::AtlasName(TextureId id) {
  static const std::string none;
  auto& a = T().atlases;
  return id >= 1 && id <= a.size() ? a[id - 1].name : none;
}

uint32_t SpriteAtlases::generation() { return T().generation; }

void SpriteAtlases::Clear() {
  T().atlases.clear();
  TriedInterfaceAtlases().clear();
  ++T().generation;
}

}  // namespace engine
