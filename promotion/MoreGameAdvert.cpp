#include "promotion/MoreGameAdvert.h"

#include <system_error>

namespace fs = std::filesystem;
using moregame::ReadError;

namespace {

bool HasUnsafeChar(std::string_view s) {
  for (unsigned char c : s)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return true;
  return false;
}

FileRes ReadFileObject(const engine::Json& j, std::string_view key, const fs::path& folder, bool stringsOnly) {
  if (!j.is_object()) throw ReadError("\"" + std::string(key) + "\" is not an object");
  const std::string keyUrl = std::string(key) + ".url", keyHash = std::string(key) + ".hash";
  const engine::Json& u = moregame::Required(j, "url");
  const engine::Json& h = moregame::Required(j, "hash");
  std::string url = stringsOnly ? moregame::ReadString(u, keyUrl) : moregame::ReadText(u, keyUrl);
  std::string hash = stringsOnly ? moregame::ReadString(h, keyHash) : moregame::ReadText(h, keyHash);
  return FileRes(std::move(url), hash, folder);
}

}  // namespace

// ---- FileRes ---------------------------------------------------------------------------

std::string FileRes::Extension(std::string_view url) {
  const size_t slash = url.rfind('/');
  const size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = url.rfind('.');
  if (dot == std::string_view::npos || dot < from || dot + 1 == url.size()) return {};
  return std::string(url.substr(dot));
}

bool FileRes::IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && !HasUnsafeChar(name);
}

FileRes::FileRes(std::string u, const std::string& hash, const fs::path& folder) : url(std::move(u)) {
  const std::string ext = Extension(url);
  const std::string name = hash + ext;
  // The service names the file; the name must stay a plain name inside the
  // cache folder, whatever the hash or the address hold.
  if (!IsPlainFileName(hash) || HasUnsafeChar(ext) || !IsPlainFileName(name))
    throw ReadError("file name \"" + name + "\" is not a plain file name");
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string base = folder.string();
  if (!base.empty() && base.back() != '/') base += '/';
  diskPath = base + name;
}

bool FileRes::Exist() const {
  std::error_code ec;
  return !diskPath.empty() && fs::is_regular_file(diskPath, ec);
}

// ---- MoreGameMaterial ----------------------------------------------------------------------

MoreGameMaterial::MoreGameMaterial(const engine::Json& json, const fs::path& folder) {
  using namespace moregame;
  if (!json.is_object()) throw ReadError("\"material\" is not an object");
  adId = ReadId64(Required(json, "adId"), "adId");
  title = ReadText(Required(json, "title"), "title");
  description = ReadText(Required(json, "description"), "description");

  if (const engine::Json* b = Optional(json, "buttonText")) {
    if (!b->is_object()) throw ReadError("\"buttonText\" is not an object");
    buttonTextInitial = ReadString(Required(*b, "initial"), "buttonText.initial");
    buttonTextDownloading = ReadString(Required(*b, "downloading"), "buttonText.downloading");
    buttonTextCompleted = ReadString(Required(*b, "completed"), "buttonText.completed");
  }
  if (const engine::Json* e = Optional(json, "ending")) {
    if (!e->is_object()) throw ReadError("\"ending\" is not an object");
    endingBackground = ReadFileObject(Required(*e, "background"), "ending.background", folder, true);
    if (const engine::Json* s = Optional(*e, "star")) endingStar = ReadNumber(*s, "ending.star");
    if (const engine::Json* c = Optional(*e, "comments")) endingComments = ReadString(*c, "ending.comments");
  }
  if (const engine::Json* i = Optional(json, "icon")) icon = ReadFileObject(*i, "icon", folder, true);
  std::string videoHash;
  if (const engine::Json* v = Optional(json, "videoHash")) videoHash = ReadText(*v, "videoHash");
  if (!videoHash.empty()) {
    std::string videoUrl = ReadText(Required(json, "videoUrl"), "videoUrl");
    video = FileRes(std::move(videoUrl), videoHash, folder);
  }
  if (const engine::Json* list = Optional(json, "images")) {
    if (!list->is_array()) throw ReadError("\"images\" is not an array");
    for (const engine::Json& img : *list) images.push_back(ReadFileObject(img, "images[]", folder, false));
  }
}

const FileRes* MoreGameMaterial::GetMissingRes() const {
  if (video && !video->Exist()) return &*video;
  for (const FileRes& f : images)
    if (!f.Exist()) return &f;
  if (endingBackground && !endingBackground->Exist()) return &*endingBackground;
  if (icon && !icon->Exist()) return &*icon;
  return nullptr;
}

// ---- MoreGameAdFormatInfo ----------------------------------------------------------------------

MoreGameAdFormatInfo::MoreGameAdFormatInfo(const engine::Json& json) {
  using namespace moregame;
  if (!json.is_object()) throw ReadError("\"adFormatInfo\" is not an object");
  auto readInt = [&](const char* key, int32_t& out) {
    if (const engine::Json* v = Optional(json, key)) out = ReadInt32(*v, key);
  };
  auto readString = [&](const char* key, std::string& out) {
    if (const engine::Json* v = Optional(json, key)) out = ReadString(*v, key);
  };
  int32_t creative = 0;
  readInt("creativeType", creative);
  creativeType = static_cast<CreativeType>(creative);
  readInt("duration", duration);
  readInt("autoCloseDelay", autoCloseDelay);
  readInt("closableDelay", closableDelay);
  readInt("rewardDelay", rewardDelay);
  readInt("cardDelay", cardDelay);
  readString("closeTips", closeTips);
  readString("skipTips", skipTips);
  readString("completeTips", completeTips);
  readString("jumpTips", jumpTips);
  readString("adTitle", adTitle);
  if (const engine::Json* a = Optional(json, "aspectRatio")) {
    const std::string name = ReadText(*a, "aspectRatio");
    auto mode = ParseMoreGameAspectRatio(name);
    if (!mode) throw ReadError("\"aspectRatio\" names no aspect-ratio mode: " + name);
    aspectRatio = *mode;
  }
}

// ---- MoreGameAdvert ----------------------------------------------------------------------

std::optional<MoreGameAdvert> MoreGameAdvert::Read(const engine::Json& json, const fs::path& folder, std::string* error) {
  using namespace moregame;
  try {
    if (!json.is_object()) throw ReadError("the advert is not an object");
    MoreGameAdvert a;
    a.siteId = ReadId64(Required(json, "siteId"), "siteId");
    const std::string format = ReadText(Required(json, "adFormat"), "adFormat");
    auto f = ParseMoreGameFormat(format);
    if (!f) throw ReadError("\"adFormat\" names no advert format: " + format);
    a.adFormat = *f;
    const std::string target = ReadText(Required(json, "targetType"), "targetType");
    auto t = ParseMoreGameTargetType(target);
    if (!t) throw ReadError("\"targetType\" names no target type: " + target);
    a.targetType = *t;
    if (const engine::Json* v = Optional(json, "appId")) a.appid = ReadText(*v, "appId");
    if (const engine::Json* v = Optional(json, "url")) a.url = ReadText(*v, "url");
    a.material = MoreGameMaterial(Required(json, "material"), folder);
    if (const engine::Json* info = Optional(json, "adFormatInfo")) a.adFormatInfo = MoreGameAdFormatInfo(*info);
    return a;
  } catch (const ReadError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}
