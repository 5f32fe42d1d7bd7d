/*
 * Replaces the program's global operator new and delete so that tests can see how often the heap
 * is used. The throwing and nothrow forms of new pass through Allocate or AllocateAligned, which
 * record the request in Count before asking the C library for memory. The functions in testsupport
 * read or set the same atomics.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// These atomics are constant-initialised, so allocations made by static constructors in other
// files are already counted correctly.
std::atomic<int64_t> gAllocations{0};
std::atomic<std::size_t> gLastSize{0};
std::atomic<bool> gTrapArmed{false};
// Read once during start-up; changing the variable later has no effect. Allocations before that
// see the zero-initialised false and cannot trap.
const bool gTrapWanted = std::getenv("ALLOC_TRAP") != nullptr;

void Count(std::size_t size) {
  // Relaxed order keeps each counter exact but does not tie the two together: another thread may
  // see the new count with the old size.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gLastSize.store(size, std::memory_order_relaxed);
  if (gTrapWanted && gTrapArmed.load(std::memory_order_relaxed)) __builtin_trap();
}

void* Allocate(std::size_t size) {
  Count(size);
  // malloc(0) may return null, which operator new would report as out of memory, so a zero request
  // takes one byte.
  return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  Count(size);
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc traditionally wants a multiple of the alignment, so the size is rounded up: 100
  // bytes at alignment 64 gives 163 / 64 * 64 = 128. Size 0 stays 0 and then takes one whole
  // alignment unit.
  const std::size_t rounded = (size + a - 1) / a * a;
  return std::aligned_alloc(a, rounded ? rounded : a);
}

}  // namespace

namespace testsupport {
int64_t AllocationCount() { return gAllocations.load(std::memory_order_relaxed); }
std::size_t LastAllocationSize() { return gLastSize.load(std::memory_order_relaxed); }
void ArmAllocationTrap(bool armed) { gTrapArmed.store(armed, std::memory_order_relaxed); }
}  // namespace testsupport

// Every form of operator new counts; the matching deletes free with free().
// (GCC takes the replaced operators' free() for a mismatch once inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
  if (void* p = AllocateAligned(size, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) {
  if (void* p = AllocateAligned(size, a)) return p;
  throw std::bad_alloc();
}
// Memory from malloc and aligned_alloc is both released by free, so the size and alignment
// arguments can be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
