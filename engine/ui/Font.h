#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// A font file by name: "DejaVuSans" (the default, Latin), "DejaVuSans-Bold",
// "WenQuanYiMicroHei" (Chinese), or a resource path of a .ttf/.otf/.ttc file
// under the assets root. Text that holds Chinese characters is drawn with
// the Chinese font whatever its font names.
struct Font {
  std::string name;
  std::string file;
  std::string boldFile;  // a real bold face, when one is known

  static constexpr const char* kDefault = "DejaVuSans";
  static constexpr const char* kChinese = "WenQuanYiMicroHei";

  // Null and one log line per name when the font file is missing.
  static std::shared_ptr<const Font> Find(std::string_view name);
  static std::shared_ptr<const Font> Chinese();
};

}  // namespace engine
