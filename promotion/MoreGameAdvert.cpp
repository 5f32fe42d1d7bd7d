/*
 * Turns an advert's JSON into typed values and looks after the media files it names.
 * MoreGameAdvert::Read builds the material and the display settings; their constructors throw
 * ReadError on a broken rule, and Read turns that into an empty result with a reason. Each media
 * object becomes a FileRes, whose disk path is fixed at construction without fetching anything.
 * Later, GetMissingRes names the next file to fetch, and Ready and Settle delete cached files that
 * fail their checks, so the same file is reported missing again.
 */
#include "promotion/MoreGameAdvert.h"

#include <array>
#include <fstream>
#include <system_error>

#include "engine/backend/ImageCodec.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;
using moregame::ReadError;

namespace {

// The bytes are read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and count
// as control characters.
bool HasUnsafeChar(std::string_view s) {
  for (unsigned char c : s)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return true;
  return false;
}

// The dotted names, such as "icon.url", go to the readers as the key's name. stringsOnly picks the
// reader: the icon and the ending background pass true, the images false.
FileRes ReadFileObject(const engine::Json& j, std::string_view key, const fs::path& folder, bool stringsOnly) {
  if (!j.is_object()) throw ReadError("\"" + std::string(key) + "\" is not an object");
  const std::string keyUrl = std::string(key) + ".url", keyHash = std::string(key) + ".hash";
  const engine::Json& u = moregame::Required(j, "url");
  const engine::Json& h = moregame::Required(j, "hash");
  std::string url = stringsOnly ? moregame::ReadString(u, keyUrl) : moregame::ReadText(u, keyUrl);
  std::string hash = stringsOnly ? moregame::ReadString(h, keyHash) : moregame::ReadText(h, keyHash);
  return FileRes(std::move(url), hash, folder);
}

// `text` cut to kMaxAdvertTextBytes, at the start of a UTF-8 character.
std::string Bounded(std::string text, std::string_view key) {
  if (text.size() <= kMaxAdvertTextBytes) return text;
  // The text is longer than the cap, so text[end] exists. The loop steps back over continuation
  // bytes: a three-byte character at 1022 to 1024 moves the cut from 1024 to 1022 and is dropped
  // whole.
  size_t end = kMaxAdvertTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  engine::Log::Warning("cross-promotion: the advert's \"", std::string(key), "\" is ", text.size(), " bytes; cut to ",
                       end);
  text.resize(end);
  return text;
}

// Lowest byte first: 0x24, 0x01, 0, 0 gives 292. The top byte is widened before its shift because
// a value from 0x80 up would not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Whether a picture file's first and last bytes show it whole; true for
// what is not a picture format known here (videos are checked by their
// player).
bool LooksWhole(const std::string& path, int64_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Both arrays start zeroed, so the bytes a short file does not fill cannot match a signature.
  std::array<uint8_t, 16> head{}, tail{};
  if (size < static_cast<int64_t>(head.size())) {
    // Too short for any picture's header and end: whole unless it starts like one.
    in.read(reinterpret_cast<char*>(head.data()), size);
    return !(head[0] == 0x89 && head[1] == 'P') && !(head[0] == 0xFF && head[1] == 0xD8) &&
           !(head[0] == 'G' && head[1] == 'I' && head[2] == 'F');
  }
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  in.seekg(size - static_cast<int64_t>(tail.size()));
  in.read(reinterpret_cast<char*>(tail.data()), tail.size());
  if (!in) return false;
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  // The end marker takes the last 12 of the 16 tail bytes, hence the offset of 4.
  if (std::equal(kPng, kPng + 8, head.begin())) return std::equal(kIend, kIend + 12, tail.begin() + 4);
  if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    // The marker is searched for through the whole tail, so up to 14 bytes after it are tolerated.
    for (size_t i = 0; i + 1 < tail.size(); ++i)
      if (tail[i] == 0xFF && tail[i + 1] == 0xD9) return true;
    return false;
  }
  if (head[0] == 'G' && head[1] == 'I' && head[2] == 'F') return tail.back() == 0x3B;
  // The size field leaves out the first 8 bytes of the file, so a file of 1000 bytes must declare
  // 992.
  if (std::equal(head.begin(), head.begin() + 4, "RIFF") && std::equal(head.begin() + 8, head.begin() + 12, "WEBP"))
    return static_cast<int64_t>(Le32(head.data() + 4)) + 8 == size;
  if (head[0] == 'B' && head[1] == 'M') {
    // A declared size of 0 is accepted as not stated; any other must equal the file's size.
    const uint32_t declared = Le32(head.data() + 2);
    return declared == 0 || static_cast<int64_t>(declared) == size;
  }
  return true;
}

void Discard(const std::string& path, const std::string& why) {
  engine::Log::Warning("cross-promotion: the cached file ", path, " ", why, "; it is removed and fetched again");
  // With an error code, a removal that fails does not throw.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

// ---- FileRes ---------------------------------------------------------------------------

std::string FileRes::Extension(std::string_view url) {
  const size_t slash = url.rfind('/');
  const size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = url.rfind('.');
  // A dot before the last slash belongs to a folder or host: "pics/cover.png" gives ".png", while
  // "v1.2/cover" gives nothing.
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
  // A failure here is not reported; the file then simply does not exist for Exist.
  fs::create_directories(folder, ec);
  std::string base = folder.string();
  // The separator is added only when missing: "cache", "abc" and ".png" give "cache/abc.png".
  if (!base.empty() && base.back() != '/') base += '/';
  diskPath = base + name;
}

bool FileRes::Exist() const {
  std::error_code ec;
  return !diskPath.empty() && fs::is_regular_file(diskPath, ec);
}

bool FileRes::Ready() const {
  if (!Exist()) return false;
  std::error_code ec;
  const auto size = static_cast<int64_t>(fs::file_size(diskPath, ec));
  if (ec) return false;
  // The cap is tested before the file is opened, and against maxBytes, which differs for videos.
  if (size > maxBytes) {
    Discard(diskPath, "is over the cap of " + std::to_string(maxBytes) + " bytes");
    return false;
  }
  if (!LooksWhole(diskPath, size)) {
    Discard(diskPath, "is cut short (" + std::to_string(size) + " bytes)");
    return false;
  }
  return true;
}

// There are three outcomes: pixels, a refusal, or neither when the file cannot be sized or read,
// in which case Settle leaves it on disk.
FileRes::PictureRead FileRes::ReadPicture(const std::string& path) {
  PictureRead read;
  std::error_code ec;
  const auto size = static_cast<int64_t>(fs::file_size(path, ec));
  if (ec) return read;
  // This is static and sees only a path, so it uses the fixed picture cap of 68157440 bytes, not
  // maxBytes.
  if (size > kMaxPictureBytes) {
    read.refusal = "is over the cap of " + std::to_string(kMaxPictureBytes) + " bytes for a picture";
    return read;
  }
  // The header first, from the file's first bytes: a picture declaring too
  // many pixels is refused before the rest is read.
  {
    std::ifstream in(path, std::ios::binary);
    // At most the first 262144 bytes are read, or the whole file when it is smaller. The enclosing
    // block closes the stream before DecodeFile opens the path again.
    std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size, 256 << 10)));
    if (!in || !in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) {
      return read;
    }
    if (!engine::ImageCodec::CheckHeader(head)) {
      read.refusal = "cannot be decoded: its header is unreadable or claims too many pixels";
      return read;
    }
  }
  auto pixels = engine::ImageCodec::DecodeFile(path);
  if (!pixels || pixels->width <= 0 || pixels->height <= 0) {
    read.refusal = "cannot be decoded";
    return read;
  }
  read.pixels = std::move(pixels);
  return read;
}

// The read is taken by value so that the pixels can be moved out; a refused read has none and
// gives an empty result.
std::optional<engine::PixelBuffer> FileRes::Settle(const std::string& path, PictureRead read) {
  if (!read.refusal.empty()) Discard(path, read.refusal);
  return std::move(read.pixels);
}

std::optional<engine::PixelBuffer> FileRes::DecodePicture() const { return Settle(diskPath, ReadPicture(diskPath)); }

// ---- MoreGameMaterial ----------------------------------------------------------------------

MoreGameMaterial::MoreGameMaterial(const engine::Json& json, const fs::path& folder) {
  using namespace moregame;
  if (!json.is_object()) throw ReadError("\"material\" is not an object");
  adId = ReadId64(Required(json, "adId"), "adId");
  title = Bounded(ReadText(Required(json, "title"), "title"), "title");
  description = Bounded(ReadText(Required(json, "description"), "description"), "description");

  // The group may be absent, which leaves the three texts empty, but once present it must hold all
  // three.
  if (const engine::Json* b = Optional(json, "buttonText")) {
    if (!b->is_object()) throw ReadError("\"buttonText\" is not an object");
    buttonTextInitial = Bounded(ReadString(Required(*b, "initial"), "buttonText.initial"), "buttonText.initial");
    buttonTextDownloading =
        Bounded(ReadString(Required(*b, "downloading"), "buttonText.downloading"), "buttonText.downloading");
    buttonTextCompleted =
        Bounded(ReadString(Required(*b, "completed"), "buttonText.completed"), "buttonText.completed");
  }
  if (const engine::Json* e = Optional(json, "ending")) {
    if (!e->is_object()) throw ReadError("\"ending\" is not an object");
    // An ending must bring its background; the star and the comments may be missing.
    endingBackground = ReadFileObject(Required(*e, "background"), "ending.background", folder, true);
    if (const engine::Json* s = Optional(*e, "star")) endingStar = ReadNumber(*s, "ending.star");
    if (const engine::Json* c = Optional(*e, "comments"))
      endingComments = Bounded(ReadString(*c, "ending.comments"), "ending.comments");
  }
  if (const engine::Json* i = Optional(json, "icon")) icon = ReadFileObject(*i, "icon", folder, true);
  std::string videoHash;
  if (const engine::Json* v = Optional(json, "videoHash")) videoHash = ReadText(*v, "videoHash");
  // The hash decides whether there is a video: when it is absent or empty, videoUrl is not looked
  // at; otherwise videoUrl is required.
  if (!videoHash.empty()) {
    std::string videoUrl = ReadText(Required(json, "videoUrl"), "videoUrl");
    video = FileRes(std::move(videoUrl), videoHash, folder);
    // A FileRes starts with the picture cap, so the video cap must be set before Ready first
    // measures the file.
    video->maxBytes = FileRes::kMaxVideoBytes;
  }
  if (const engine::Json* list = Optional(json, "images")) {
    if (!list->is_array()) throw ReadError("\"images\" is not an array");
    for (const engine::Json& img : *list) images.push_back(ReadFileObject(img, "images[]", folder, false));
  }
}

// The pointer leads into this material and lasts only while its files stay unchanged. Although
// const, a call can delete rejected files through Ready, and it checks the disk anew each time.
const FileRes* MoreGameMaterial::GetMissingRes() const {
  if (video && !video->Ready()) return &*video;
  for (const FileRes& f : images)
    if (!f.Ready()) return &f;
  if (endingBackground && !endingBackground->Ready()) return &*endingBackground;
  if (icon && !icon->Ready()) return &*icon;
  return nullptr;
}

// ---- MoreGameAdFormatInfo ----------------------------------------------------------------------

MoreGameAdFormatInfo::MoreGameAdFormatInfo(const engine::Json& json) {
  using namespace moregame;
  if (!json.is_object()) throw ReadError("\"adFormatInfo\" is not an object");
  auto readInt = [&](const char* key, int32_t& out) {
    // An absent key leaves the field at its default.
    if (const engine::Json* v = Optional(json, key)) out = ReadInt32(*v, key);
  };
  auto readString = [&](const char* key, std::string& out) {
    if (const engine::Json* v = Optional(json, key)) out = Bounded(ReadString(*v, key), key);
  };
  int32_t creative = 0;
  readInt("creativeType", creative);
  // The number is kept without a range check, so the value may be neither enumerator; an absent
  // key gives 0, which has no name.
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
    // An unknown mode is not replaced by the default: the error leaves this constructor and
    // rejects the whole advert in Read.
    if (!mode) throw ReadError("\"aspectRatio\" names no aspect-ratio mode: " + name);
    aspectRatio = *mode;
  }
}

// ---- MoreGameAdvert ----------------------------------------------------------------------

std::optional<MoreGameAdvert> MoreGameAdvert::Read(const engine::Json& json, const fs::path& folder, std::string* error) {
  using namespace moregame;
  // A ReadError from any depth drops the half-filled advert, though the cache folder may already
  // have been made. Other exceptions pass through, and error is left untouched on success.
  try {
    if (!json.is_object()) throw ReadError("the advert is not an object");
    MoreGameAdvert a;
    a.siteId = ReadId64(Required(json, "siteId"), "siteId");
    const std::string format = ReadText(Required(json, "adFormat"), "adFormat");
    auto f = ParseMoreGameFormat(format);
    // Unknown names are refused, so the struct's default format and target never stand in for
    // them.
    if (!f) throw ReadError("\"adFormat\" names no advert format: " + format);
    a.adFormat = *f;
    const std::string target = ReadText(Required(json, "targetType"), "targetType");
    auto t = ParseMoreGameTargetType(target);
    if (!t) throw ReadError("\"targetType\" names no target type: " + target);
    a.targetType = *t;
    // Both stay empty when absent, whatever the target type.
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
