#pragma once
#include <cstddef>

namespace engine {

// Asks for every 64-byte cache line of the `bytes` from `at` ahead of use: a
// hint only, never a read, so `at` need not point at anything live. kWrite
// says the lines are about to be written.
template <bool kWrite = false>
inline void PrefetchLines(const void* at, size_t bytes) {
  const char* p = static_cast<const char*>(at);
  for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(p + offset, kWrite ? 1 : 0, 3);
}

}  // namespace engine
