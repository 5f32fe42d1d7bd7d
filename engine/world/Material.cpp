/*
 * Keeps named floats and colours in two vectors searched from the front, and builds materials from
 * JSON. Load turns a path into a file, looks that file up in a process-wide cache, and on a miss
 * reads and parses it and hands the JSON to FromJson, which fills the properties through the same
 * setters that callers use. The setters replace an existing name or append a new one, so a name
 * occurs at most once in each vector.
 */
#include "engine/world/Material.h"

#include <cmath>
#include <map>

#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Resources.h"

namespace engine {
namespace {
std::map<std::string, std::shared_ptr<Material>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<Material>, std::less<>> cache;
  return cache;
}
}  // namespace

Material::Material(std::string name) : name_(std::move(name)) {}

bool Material::HasProperty(std::string_view name) const {
  for (auto& f : floats_)
    if (f.name == name) return true;
  for (auto& c : colors_)
    if (c.name == name) return true;
  return false;
}

float Material::GetFloat(std::string_view name) const {
  for (auto& f : floats_)
    if (f.name == name) return f.value;
  return 0.f;
}

void Material::SetFloat(std::string_view name, float value) {
  // An infinite or NaN value is refused before the search, so an existing property keeps its
  // former value and a new one is not created.
  if (!std::isfinite(value)) {
    Log::Warning("material '", name_, "': ", name, " = ", value, " refused");
    return;
  }
  for (auto& f : floats_)
    if (f.name == name) {
      f.value = value;
      return;
    }
  floats_.push_back(FloatProperty{std::string(name), value});
}

Color Material::GetColor(std::string_view name) const {
  for (auto& c : colors_)
    if (c.name == name) return c.value;
  return Color::white();
}

void Material::SetColor(std::string_view name, Color value) {
  for (auto& c : colors_)
    if (c.name == name) {
      c.value = value;
      return;
    }
  colors_.push_back(ColorProperty{std::string(name), value});
}

std::shared_ptr<Material> Material::FromJson(const Json& j, std::string_view name) {
  if (!j.is_object()) {
    Log::Warning("material '", name, "' is not a JSON object");
    return nullptr;
  }
  auto m = std::make_shared<Material>(std::string(name));
  if (auto s = j.find("shader"); s != j.end()) {
    // Read into a local first, so that a failed conversion leaves the material's shader empty.
    std::string shader;
    if (engine::FromJson(*s, shader)) m->shader_ = std::move(shader);
    else Log::Warning("material '", name, "': shader is not a string");
  }
  if (auto f = j.find("floats"); f != j.end() && f->is_object()) {
    for (auto it = f->begin(); it != f->end(); ++it) {
      float v = 0.f;
      if (engine::FromJson(it.value(), v)) m->SetFloat(it.key(), v);
      else Log::Warning("material '", name, "': float '", it.key(), "' is not a number");
    }
  }
  if (auto c = j.find("colors"); c != j.end() && c->is_object()) {
    for (auto it = c->begin(); it != c->end(); ++it) {
      Color v;
      if (engine::FromJson(it.value(), v)) m->SetColor(it.key(), v);
      else Log::Warning("material '", name, "': colour '", it.key(), "' is not a colour");
    }
  }
  return m;
}

std::shared_ptr<Material> Material::Load(std::string_view path) {
  auto file = Resources::Resolve(path, {".mat.json"});
  if (!file) return nullptr;
  // The resolved file is the key, so different paths that lead to the same file share one
  // material.
  std::string key = file->string();
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto text = Resources::ReadFile(*file);
  if (!text) {
    Log::Warning("material '", path, "' cannot be read");
    return nullptr;
  }
  std::string err;
  auto j = ParseJson(*text, &err);
  if (!j) {
    Log::Warning("material '", path, "' is not valid JSON: ", err);
    return nullptr;
  }
  auto m = FromJson(*j, path);
  // Failures are not cached: the next Load of the path tries the file again.
  if (m) cache[key] = m;
  return m;
}

// Holders of a material keep it alive through their own pointer; a later Load makes a separate
// object.
void Material::ClearCache() { Cache().clear(); }

}  // namespace engine
