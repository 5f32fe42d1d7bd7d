#pragma once
// One advert of the cross-promotion service as the client reads it: its
// creative (MoreGameMaterial) with the media files it caches (FileRes), and
// its display settings (MoreGameAdFormatInfo).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/core/Json.h"
#include "engine/video/VideoDecoder.h"
#include "promotion/MoreGameProtocol.h"

// One cached media file: where it comes from and where it lies in the cache
// folder ("<folder><hash><extension of url>").
class FileRes {
 public:
  // What a file of each kind may weigh: a picture what a 4096 x 4096 one
  // can (its raw pixels and some room for the format), a video what the
  // player opens.
  static constexpr int64_t kMaxPictureBytes = int64_t(4096) * 4096 * 4 + (int64_t(1) << 20);
  static constexpr int64_t kMaxVideoBytes = engine::VideoLimits{}.maxFileBytes;

  // The file for `url` named by `hash` in `folder` (made when missing).
  // Throws moregame::ReadError when the name would not be a plain file name
  // inside the folder: an empty hash, ".", "..", a path separator or a
  // control character, in the hash or in the address's extension.
  FileRes(std::string url, const std::string& hash, const std::filesystem::path& folder);

  // The part of `url` from the last "." after its last "/", dot included;
  // "" when there is no such dot or the dot ends the address.
  static std::string Extension(std::string_view url);
  // Whether `name` is a plain file name: not empty, not "." or "..", and
  // without "/", "\" or control characters.
  static bool IsPlainFileName(std::string_view name);

  // Whether a file lies at diskPath.
  bool Exist() const;
  // Whether a file lies at diskPath and is whole as far as its format tells
  // from its first and last bytes (a picture that ends before its end
  // marker, or whose size field disagrees with its size). A file cut short
  // is removed, with a log line, so that it is fetched again.
  bool Ready() const;
  // The picture at diskPath, decoded. A file over the picture cap, or whose
  // header is unreadable or declares too many pixels, is refused before it
  // is read whole; one that cannot be decoded is removed (logged), so that
  // the next fetch brings it again.
  std::optional<engine::PixelBuffer> DecodePicture() const;

  // DecodePicture in two halves: ReadPicture reads and decodes the file and
  // touches nothing else, so it may run off the main thread; Settle, on the
  // main thread, removes a refused file (logged) and gives the pixels.
  struct PictureRead {
    std::optional<engine::PixelBuffer> pixels;
    std::string refusal;  // why the file is removed; empty when it is not
  };
  static PictureRead ReadPicture(const std::string& path);
  static std::optional<engine::PixelBuffer> Settle(const std::string& path, PictureRead read);

  std::string url;
  std::string diskPath;
  // The download cap of this file's kind.
  int64_t maxBytes = kMaxPictureBytes;
};

// Texts longer than this are cut (at a character boundary, logged): no view
// shows more.
inline constexpr size_t kMaxAdvertTextBytes = 1024;

// The creative of an advert, read from its "material".
class MoreGameMaterial {
 public:
  MoreGameMaterial() = default;
  // Throws moregame::ReadError when the object breaks the reading rules.
  MoreGameMaterial(const engine::Json& json, const std::filesystem::path& folder);

  // The next file not yet on disk whole (FileRes::Ready), in download order:
  // the video, the images in order, the ending background, the icon. Null
  // when all are.
  const FileRes* GetMissingRes() const;

  std::vector<FileRes> images;
  std::optional<FileRes> endingBackground;
  std::optional<FileRes> video;
  std::optional<FileRes> icon;
  int64_t adId = 0;
  std::string title;
  std::string description;
  double endingStar = 0;
  std::string endingComments;
  std::string buttonTextInitial;
  std::string buttonTextDownloading;
  std::string buttonTextCompleted;
};

// The display settings of an advert, read from its "adFormatInfo"; every
// setting is optional and a default-made one has them all at their defaults.
class MoreGameAdFormatInfo {
 public:
  enum class CreativeType : int32_t { fullScreen = 1, halfScreen = 2 };

  MoreGameAdFormatInfo() = default;
  // Throws moregame::ReadError when a present key breaks its rule.
  explicit MoreGameAdFormatInfo(const engine::Json& json);

  CreativeType creativeType = static_cast<CreativeType>(0);
  int32_t duration = 0;
  int32_t autoCloseDelay = 0;
  int32_t closableDelay = 0;
  int32_t rewardDelay = 0;
  int32_t cardDelay = 0;
  std::string closeTips;
  std::string skipTips;
  std::string completeTips;
  std::string jumpTips;
  std::string adTitle;
  MoreGameAspectRatio aspectRatio = MoreGameAspectRatio::FitInside;
};

// Everything a placement group reads from one advert object.
struct MoreGameAdvert {
  int64_t siteId = 0;
  MoreGameFormat adFormat = MoreGameFormat::Native;
  MoreGameTargetType targetType = MoreGameTargetType::Url;
  std::string appid;
  std::string url;
  MoreGameMaterial material;
  MoreGameAdFormatInfo adFormatInfo;

  // The advert in `json`, its files placed in `folder`; nothing (and the
  // reason in `error`) when it breaks the reading rules.
  static std::optional<MoreGameAdvert> Read(const engine::Json& json, const std::filesystem::path& folder,
                                            std::string* error = nullptr);
};
