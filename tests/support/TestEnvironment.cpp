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

// Under AddressSanitizer a handler that outlives the test whose locals it
// captured fails where it is called, instead of writing into a later test's
// stack. A program may add options of its own (SKARNOTH_TEST_ASAN_OPTIONS);
// ASAN_OPTIONS in the environment still overrides both.
#if defined(__SANITIZE_ADDRESS__)
#define SKARNOTH_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARNOTH_TEST_ASAN 1
#endif
#endif

#ifdef SKARNOTH_TEST_ASAN
#ifndef SKARNOTH_TEST_ASAN_OPTIONS
#define SKARNOTH_TEST_ASAN_OPTIONS ""
#endif
extern "C" const char* __asan_default_options() {
  return "detect_stack_use_after_return=1:" SKARNOTH_TEST_ASAN_OPTIONS;
}
#endif
