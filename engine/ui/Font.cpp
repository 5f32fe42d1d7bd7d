/*
 * Turns a font name into a shared record of file paths, looking first in a short table of system
 * fonts and then among the resources.
 */
#include "engine/ui/Font.h"

#include <filesystem>
#include <map>

#include "engine/core/Log.h"
#include "engine/res/Resources.h"

namespace engine {
namespace {
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
struct Known {
  const char* name;
  const char* file;
  const char* bold;
};
const Known kKnown[] = {
    {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"DejaVuSans-Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", ""},
    {"WenQuanYiMicroHei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", ""},
};
bool Exists(const std::string& f) {
  // With an error code the check returns false on a file system error instead of throwing.
  std::error_code ec;
  return !f.empty() && std::filesystem::is_regular_file(f, ec);
}
}  // namespace

std::shared_ptr<const Font> Font::Find(std::string_view name) {
  // The transparent comparison lets a string_view be looked up without building a string.
  static std::map<std::string, std::shared_ptr<const Font>, std::less<>> cache;
  if (name.empty()) name = kDefault;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::shared_ptr<Font> f;
  for (const Known& k : kKnown) {
    if (name != k.name) continue;
    if (Exists(k.file)) {
      f = std::make_shared<Font>();
      f->name = k.name;
      f->file = k.file;
      if (Exists(k.bold)) f->boldFile = k.bold;
    }
    break;
  }
  // A known name whose system file is missing gets here as well, so a resource of that name can
  // serve instead.
  if (!f && !std::string_view(name).starts_with(kDejaVu)) {
    if (auto file = Resources::Resolve(name, {".ttf", ".otf", ".ttc"}, false)) {
      f = std::make_shared<Font>();
      f->name = std::string(name);
      f->file = file->string();
    }
  }
  if (!f) Log::Warning("font '", name, "' not found; its texts draw nothing");
  // Null is stored too, which limits the warning to once per name; a file that appears later is
  // not noticed.
  cache[std::string(name)] = f;
  return f;
}

std::shared_ptr<const Font> Font::Chinese() { return Find(kChinese); }

}  // namespace engine
