// Counting heap allocations. A program that links
// tests/support/AllocationCounter.cpp replaces the global operator new (every
// form) with one that counts each allocation of the program, on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport {

// Allocations made since the program started.
int64_t AllocationCount();

// Size of the newest allocation.
std::size_t LastAllocationSize();

// While armed and the environment has ALLOC_TRAP set, the next allocation
// stops the program, so a debugger shows where it came from.
void ArmAllocationTrap(bool armed);

}  // namespace testsupport
