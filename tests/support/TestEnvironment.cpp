// Compiled into every test program: tests run with no display and no sound
// card, whatever the machine has.
#include <cstdlib>

namespace {
struct HeadlessEnvironment {
  HeadlessEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
} const kHeadlessEnvironment;
}  // namespace
