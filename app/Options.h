#pragma once
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool headless = false;
  bool help = false;
  int frames = -1;       // -1: run until quit
  float dt = 1.f / 60.f;  // seconds per headless frame
  std::string dataDir;
  std::string assetsDir;
  std::string screenshot;  // write the last frame as a PNG
};

// Parses the command line; nothing (and the reason) when it is malformed.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);
std::string HelpText();

}  // namespace app
