#pragma once
// Shared set-up of the engine-side fuzz targets: quiet logs, a data folder
// and a resources root of their own under the system's temporary folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/res/Resources.h"

namespace fuzzing {

inline std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

// Makes the folders and points the platform and the resources at them.
inline void Setup(const char* name) {
  engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
  Folder() = std::filesystem::temp_directory_path() / (std::string("skarnoth-fuzz-") + name + "-" +
                                                       std::to_string(::getpid()));
  std::filesystem::create_directories(Folder() / "data");
  std::filesystem::create_directories(Folder() / "assets");
  engine::Platform::SetPersistentDataPath(Folder() / "data");
  engine::Resources::SetRoot(Folder() / "assets");
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  });
}

inline void WriteFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string_view Text(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] inline void Fail() { __builtin_trap(); }

}  // namespace fuzzing
