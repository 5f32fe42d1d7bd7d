#pragma once
#include <optional>
#include <string>
#include <vector>

namespace app {

// One scripted finger event of a run: at the start of frame `frame`, at
// screen pixel (x, y) counted from the top-left corner. A tap is a press
// there and a release one frame later.
struct FingerStep {
  enum class Kind { down, move, up, tap };
  int frame = 0;
  Kind kind = Kind::tap;
  float x = 0.f;
  float y = 0.f;
};

struct Options {
  bool headless = false;
  bool help = false;
  int frames = -1;       // -1: run until quit
  float dt = 1.f / 60.f;  // seconds per headless frame
  std::string dataDir;
  std::string assetsDir;
  std::string screenshot;  // write the last frame as a PNG
  std::vector<FingerStep> finger;  // in the order given
};

// "FRAME:down|move|up|tap:X,Y"; nothing when malformed.
std::optional<FingerStep> ParseFingerStep(const std::string& text);

// Parses the command line; nothing (and the reason) when it is malformed.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);
std::string HelpText();

}  // namespace app
