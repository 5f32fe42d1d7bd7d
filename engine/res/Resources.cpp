/*
 * Finds files under one root folder and reads them as text, JSON, bytes or parsed templates. The
 * loaders go through Resolve, which checks the path text, tries the extensions and confirms that
 * the real location is inside the root, before ReadFile opens the result; a template already
 * cached skips both steps. The root, the template cache and the generation counter sit in one
 * process-wide State, and setting the root or clearing the cache empties the cache and raises the
 * counter.
 */
#include "engine/res/Resources.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/res/Template.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
struct State {
  fs::path root = "assets";
  // The form of root that Within compares against. It is empty until SetRoot runs, and Resolve
  // takes that as the sign to run it.
  fs::path canonicalRoot;
  std::unordered_map<std::string, std::shared_ptr<const Template>> templates;
  uint64_t generation = 1;
};
State& S() {
  static State s;
  return s;
}
// Compares whole path elements: "/game/assets2/a.txt" is not inside "/game/assets", though a plain
// text prefix test would match.
bool Within(const fs::path& file, const fs::path& root) {
  auto f = file.begin(), r = root.begin();
  for (; r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // trailing separator
    if (f == file.end() || *f != *r) return false;
  }
  return true;
}
}  // namespace

void Resources::SetRoot(const fs::path& root) {
  State& s = S();
  s.root = root;
  std::error_code ec;
  s.canonicalRoot = fs::canonical(root, ec);
  if (ec) {
    Log::Error("resources root '", root.string(), "' cannot be opened: ", ec.message());
    // With this fallback filled in, Resolve does not repeat SetRoot on each lookup.
    s.canonicalRoot = fs::absolute(root, ec);
  }
  s.templates.clear();
  ++s.generation;
}

const fs::path& Resources::Root() { return S().root; }

bool Resources::IsSafePath(std::string_view path) {
  if (path.empty()) return false;
  if (path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  // Only a whole element equal to ".." is refused: "a/../b" fails, "a..b/c" passes. This looks at
  // the text alone; links are followed and checked in Resolve.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::optional<fs::path> Resources::Resolve(std::string_view path, std::initializer_list<std::string_view> extensions,
                                           bool logMissing) {
  State& s = S();
  if (s.canonicalRoot.empty()) SetRoot(s.root);
  if (!IsSafePath(path)) {
    Log::Warning("resource path refused: '", path, "'");
    return std::nullopt;
  }
  // Extensions are appended, not substituted: "a.b" with ".txt" becomes "a.b.txt". The first
  // regular file found decides, so if it leads outside the root, later extensions are not tried.
  for (std::string_view ext : extensions) {
    fs::path candidate = s.root / (std::string(path) + std::string(ext));
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    // is_regular_file follows links, so the candidate may really live elsewhere; the root check
    // needs the resolved location.
    fs::path real = fs::canonical(candidate, ec);
    if (ec || !Within(real, s.canonicalRoot)) {
      Log::Warning("resource '", path, "' leads out of the resources root; refused");
      return std::nullopt;
    }
    return real;
  }
  if (logMissing) Log::Warning("resource not found: '", path, "'");
  return std::nullopt;
}

std::optional<std::string> Resources::ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // For an empty file this sets failbit on ss, not on in, so the result is an empty string rather
  // than none.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  auto file = Resolve(path, {".txt", ".json", ".csv", ".bytes"});
  if (!file) return std::nullopt;
  auto text = ReadFile(*file);
  if (!text) Log::Warning("resource '", path, "' cannot be read");
  return text;
}

std::optional<Json> Resources::LoadJson(std::string_view path) {
  auto file = Resolve(path, {".json"});
  if (!file) return std::nullopt;
  auto text = ReadFile(*file);
  if (!text) return std::nullopt;
  std::string err;
  auto j = ParseJson(*text, &err);
  if (!j) Log::Warning("resource '", path, "' is not valid JSON: ", err);
  return j;
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(std::string_view path,
                                                         std::initializer_list<std::string_view> extensions) {
  auto file = Resolve(path, extensions);
  if (!file) return std::nullopt;
  auto text = ReadFile(*file);
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}

bool Resources::Exists(std::string_view path, std::initializer_list<std::string_view> extensions) {
  // The path test comes first so that a refused path gives false without Resolve's warning.
  return IsSafePath(path) && Resolve(path, extensions, false).has_value();
}

std::shared_ptr<const Template> Resources::LoadTemplate(std::string_view path) {
  State& s = S();
  std::string key(path);
  // The key is the path text as given. Only successful loads are stored, so a failed one is tried
  // again on the next call.
  if (auto it = s.templates.find(key); it != s.templates.end()) return it->second;
  auto file = Resolve(path, {".prefab.json", ".scene.json"});
  if (!file) return nullptr;
  auto text = ReadFile(*file);
  if (!text) return nullptr;
  std::string err;
  auto j = ParseJson(*text, &err);
  if (!j) {
    Log::Warning("template '", path, "' is not valid JSON: ", err);
    return nullptr;
  }
  auto t = std::make_shared<Template>();
  t->path = key;
  t->root = std::make_shared<const Json>(std::move(*j));
  s.templates[key] = t;
  return t;
}

void Resources::ClearCache() {
  // Templates that callers still hold stay alive through their shared_ptr; only the cache's own
  // references go.
  S().templates.clear();
  ++S().generation;
}

uint64_t Resources::Generation() { return S().generation; }

}  // namespace engine
