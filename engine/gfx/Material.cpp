/*
 * Builds materials and keeps their named properties. Load turns a path into a JSON file, makes a
 * material through Create and fills its maps section by section, then stores it in a process-wide
 * cache so that later loads share the instance. Clone gives a separate material to change without
 * touching the shared one. The setters go through SetProperty, which moves the version on when a
 * value differs, while the getters return a fallback for names that were not set.
 */
#include "engine/gfx/Material.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Resources.h"

namespace engine {

// Counts up from 1, so 0 is not handed out before the counter wraps.
uint64_t Material::Serial::Next() {
  static uint64_t next = 1;
  return next++;
}

// The first match wins, so the order of the tests matters: a name holding both "gray" and
// "highlight" gives Gray. Matching is by lower-cased substring, and a name with no known word
// gives None.
MaterialEffect Material::EffectOfShader(std::string_view shader) {
  std::string s(shader);
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char may hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (s.find("multitex") != std::string::npos) return MaterialEffect::MultiTex;
  if (s.find("gray") != std::string::npos || s.find("grey") != std::string::npos) return MaterialEffect::Gray;
  if (s.find("highlight") != std::string::npos) return MaterialEffect::Highlight;
  if (s.find("solid") != std::string::npos) return MaterialEffect::Solid;
  if (s.find("fluxay") != std::string::npos || s.find("flowing") != std::string::npos) return MaterialEffect::Fluxay;
  if (s.find("hue") != std::string::npos) return MaterialEffect::Hue;
  return MaterialEffect::None;
}

std::shared_ptr<Material> Material::Create(std::string shader) {
  auto m = std::make_shared<Material>();
  m->SetShader(std::move(shader));
  return m;
}

// Bumps the version even when the name is the same, unlike the property setters. The effect is
// worked out here so that effect() needs no string search.
void Material::SetShader(std::string s) {
  ++version_;
  shader_ = std::move(s);
  effect_ = EffectOfShader(shader_);
}

namespace {
std::map<std::string, std::shared_ptr<Material>>& LoadedMaterials() {
  static std::map<std::string, std::shared_ptr<Material>> cache;
  return cache;
}
}  // namespace

// Drops only the cache's references. Materials held elsewhere live on, but the next Load of the
// same path makes a new instance that no longer shares their properties.
void Material::ClearCache() { LoadedMaterials().clear(); }

std::shared_ptr<Material> Material::Load(std::string_view path) {
  auto& cache = LoadedMaterials();
  auto file = Resources::Resolve(path, {".material.json"});
  if (!file) return nullptr;
  // The key is the resolved file, so different paths that resolve to one file share a material,
  // which keeps the name of the path that loaded it first.
  if (auto it = cache.find(file->string()); it != cache.end()) return it->second;
  auto text = Resources::ReadFile(*file);
  auto j = text ? ParseJson(*text) : std::nullopt;
  if (!j || !j->is_object()) {
    Log::Warning("material '", path, "' is not a JSON object");
    return nullptr;
  }
  std::string shader = "UI/Default";
  if (auto s = j->find("shader"); s != j->end()) {
    if (s->is_string()) shader = s->get<std::string>();
    else Log::Warning("material '", path, "': 'shader' is not a name");
  }
  auto m = Create(shader);
  m->name_ = std::string(path);
  auto section = [&](const char* key, auto&& each) {
    auto it = j->find(key);
    if (it == j->end()) return;
    if (!it->is_object()) {
      Log::Warning("material '", path, "': '", key, "' is not an object");
      return;
    }
    // A bad value costs only its own property; the remaining entries are still read.
    for (auto p = it->begin(); p != it->end(); ++p)
      if (!each(p.key(), p.value())) Log::Warning("material '", path, "': bad value of '", p.key(), "'");
  };
  section("floats", [&](const std::string& k, const Json& v) {
    float f = 0.f;
    if (!FromJson(v, f)) return false;
    // Written straight to the map, without a version bump: nobody else holds the material yet.
    m->floats_[k] = f;
    return true;
  });
  section("colors", [&](const std::string& k, const Json& v) {
    Color c;
    if (!FromJson(v, c)) return false;
    m->colors_[k] = c;
    return true;
  });
  section("vectors", [&](const std::string& k, const Json& v) {
    Vector4 c;
    if (!FromJson(v, c)) return false;
    m->vectors_[k] = c;
    return true;
  });
  cache[file->string()] = m;
  return m;
}

// Textures are shared with the source, not duplicated. The copy has its own serial, starts again
// at version 0 and is not put in the cache.
std::shared_ptr<Material> Material::Clone() const {
  auto m = std::make_shared<Material>();
  m->shader_ = shader_;
  m->name_ = name_;
  m->effect_ = effect_;
  m->floats_ = floats_;
  m->colors_ = colors_;
  m->vectors_ = vectors_;
  m->textures_ = textures_;
  return m;
}

bool Material::HasProperty(std::string_view n) const {
  return floats_.find(n) != floats_.end() || colors_.find(n) != colors_.end() || vectors_.find(n) != vectors_.end() ||
         textures_.find(n) != textures_.end();
}
float Material::GetFloat(std::string_view n, float fallback) const {
  auto it = floats_.find(n);
  return it == floats_.end() ? fallback : it->second;
}
void Material::SetFloat(std::string_view n, float v) { SetProperty(floats_, n, v); }
Color Material::GetColor(std::string_view n, Color fallback) const {
  auto it = colors_.find(n);
  return it == colors_.end() ? fallback : it->second;
}
void Material::SetColor(std::string_view n, Color c) { SetProperty(colors_, n, c); }
Vector4 Material::GetVector(std::string_view n, Vector4 fallback) const {
  auto it = vectors_.find(n);
  return it == vectors_.end() ? fallback : it->second;
}
void Material::SetVector(std::string_view n, Vector4 v) { SetProperty(vectors_, n, v); }
std::shared_ptr<Texture> Material::GetTexture(std::string_view n) const {
  auto it = textures_.find(n);
  return it == textures_.end() ? nullptr : it->second;
}
// Compared by pointer, not by content. A null texture is stored like any other value, so
// HasProperty then reports the name although GetTexture returns null.
void Material::SetTexture(std::string_view n, std::shared_ptr<Texture> t) { SetProperty(textures_, n, std::move(t)); }

}  // namespace engine
