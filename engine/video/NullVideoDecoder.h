#pragma once
// A decoder that decodes nothing: it opens any path at once (or after a
// scripted delay on the engine's unscaled clock), reports a scripted size
// and length, never hands out a frame or a sound, and records what it was
// asked. Headless tests use it to run a player's states on a stepped clock.
#include <string>
#include <vector>

#include "engine/video/VideoDecoder.h"

namespace engine {

struct NullVideoScript {
  VideoInfo info{64, 36, 30.0, 30.0, 1};
  double prepareSeconds = 0.0;  // engine unscaled seconds from Open to Ready
  bool fail = false;            // Open ends Failed with `error`
  std::string error = "scripted failure";
};

class NullVideoBackend {
 public:
  // Makes null decoders from now on with this script, and clears the record.
  static void Install(NullVideoScript script = {});
  static NullVideoScript& script();
  // "open <path>", "loop 0|1", "output <w>x<h> <mode>", "close", in order,
  // from every null decoder since Install or Clear.
  static const std::vector<std::string>& calls();
  static void Clear();
};

}  // namespace engine
