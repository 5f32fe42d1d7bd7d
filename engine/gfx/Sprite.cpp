/*
 * Finds sprites by reference and loads the atlases that hold them. Sprite::Find splits a reference
 * into atlas and sprite name, SpriteAtlas::Load reads the atlas file and its texture once and
 * caches the result, and FromJson turns the entries into sprites that share that texture.
 * GetSprite then looks a name up. Bad input is mostly logged and skipped, so one faulty entry does
 * not cost the whole atlas.
 */
#include "engine/gfx/Sprite.h"

#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Resources.h"

namespace engine {

// The sprite's rectangle as fractions of its texture: x 64 in a texture 256 wide gives 0.25.
// Without a texture, or with an empty one, the early return avoids dividing by zero.
Vector4 Sprite::TexelSize() const {
  float w = texture ? static_cast<float>(texture->width()) : 0.f;
  float h = texture ? static_cast<float>(texture->height()) : 0.f;
  if (w <= 0.f || h <= 0.f) return {};
  return {rect.x / w, rect.y / h, rect.width / w, rect.height / h};
}

// The last colon separates the two parts: "ui/icons:star" is sprite "star" of atlas "ui/icons".
// Without a colon the whole reference is a name in the kGame atlas.
std::shared_ptr<const Sprite> Sprite::Find(std::string_view ref) {
  std::string_view atlasPath = SpriteAtlas::kGame;
  std::string_view name = ref;
  if (size_t colon = ref.rfind(':'); colon != std::string_view::npos) {
    atlasPath = ref.substr(0, colon);
    name = ref.substr(colon + 1);
  }
  auto atlas = SpriteAtlas::Load(atlasPath);
  return atlas ? atlas->GetSprite(name) : nullptr;
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(std::string_view path) {
  static std::map<std::string, std::shared_ptr<SpriteAtlas>> cache;  // by file; a missing one maps to null
  auto file = Resources::Resolve(path, {".atlas.json"}, false);
  // The root is part of a missing atlas's key, so after a change of root the path is tried afresh.
  // A file that turns up later gets a different key and is loaded.
  std::string key = file ? file->string() : "missing:" + Resources::Root().string() + "/" + std::string(path);
  // A cached null returns here too, so a failed atlas is logged once and not read again.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<SpriteAtlas> atlas;
  if (!file) {
    Log::Warning("sprite atlas '", path, "' not found");
  } else if (auto text = Resources::ReadFile(*file); !text) {
    Log::Warning("sprite atlas '", path, "' cannot be read");
  } else if (auto j = ParseJson(*text); !j || !j->is_object()) {
    Log::Warning("sprite atlas '", path, "' is not a JSON object");
  } else {
    std::string textureName;
    if (auto t = j->find("texture"); t != j->end()) {
      if (t->is_string()) textureName = t->get<std::string>();
      else Log::Warning("sprite atlas '", path, "': 'texture' is not a file name");
    }
    std::string dir;
    // Keeps the slash, so the texture is looked for beside the atlas: "ui/icons" gives "ui/".
    if (size_t slash = path.rfind('/'); slash != std::string_view::npos) dir = std::string(path.substr(0, slash + 1));
    std::string stem = textureName.size() > 4 && textureName.ends_with(".png")
                           ? textureName.substr(0, textureName.size() - 4)
                           : textureName;
    std::shared_ptr<Texture> tex = stem.empty() ? nullptr : Texture::Load(dir + stem);
    // The atlas is still built without its texture, so its sprites can be found but carry a null
    // texture.
    if (!tex) Log::Warning("sprite atlas '", path, "': its texture '", textureName, "' is missing");
    atlas = FromJson(*j, tex, std::string(path));
  }
  cache[key] = atlas;
  return atlas;
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::FromJson(const Json& j, std::shared_ptr<Texture> texture, std::string where) {
  auto atlas = std::make_shared<SpriteAtlas>();
  atlas->where_ = std::move(where);
  atlas->texture_ = texture;
  auto list = j.find("sprites");
  if (list == j.end() || !list->is_array()) {
    Log::Warning("sprite atlas '", atlas->where_, "' has no sprite list");
    return atlas;
  }
  const float tw = texture ? static_cast<float>(texture->width()) : 0.f;
  const float th = texture ? static_cast<float>(texture->height()) : 0.f;
  for (const Json& e : *list) {
    auto s = std::make_shared<Sprite>();
    // Each test guards the next, since indexing a const object needs the key to exist. The
    // engine:: prefix is needed because plain FromJson would find this class's own function.
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("rect") ||
        !engine::FromJson(e["rect"], s->rect)) {
      Log::Warning("sprite atlas '", atlas->where_, "': an entry without name or rect; skipped");
      continue;
    }
    s->name = e["name"].get<std::string>();
    // The far edges can be checked only when there is a texture: x 200 with width 64 ends at 264
    // and is refused in a texture 256 wide.
    if (s->rect.width <= 0 || s->rect.height <= 0 || s->rect.x < 0 || s->rect.y < 0 ||
        (texture && (s->rect.xMax() > tw || s->rect.yMax() > th))) {
      Log::Warning("sprite atlas '", atlas->where_, "': sprite '", s->name, "' lies outside its texture; skipped");
      continue;
    }
    if (auto b = e.find("border"); b != e.end() && !engine::FromJson(*b, s->border))
      Log::Warning("sprite atlas '", atlas->where_, "': bad border of '", s->name, "'");
    // Negative border sides become 0, and a sprite with an unreadable border is kept.
    s->border = {std::max(0.f, s->border.x), std::max(0.f, s->border.y), std::max(0.f, s->border.z),
                 std::max(0.f, s->border.w)};
    if (auto p = e.find("pivot"); p != e.end()) engine::FromJson(*p, s->pivot);
    s->texture = texture;
    // When a name occurs twice, the later entry replaces the earlier one.
    atlas->sprites_[s->name] = s;
  }
  return atlas;
}

std::shared_ptr<const Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
  if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
  // insert reports true only for a name not seen before, so a sprite asked for every frame is
  // logged once per atlas.
  if (missing_.insert(std::string(name)).second)
    Log::Warning("sprite '", name, "' is not in atlas '", where_, "'");
  return nullptr;
}

std::vector<std::string> SpriteAtlas::names() const {
  std::vector<std::string> out;
  for (auto& [n, s] : sprites_) out.push_back(n);
  return out;
}

}  // namespace engine
