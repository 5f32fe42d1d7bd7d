#pragma once
// Four lanes of a float test at once (GCC/Clang vector extensions), for the
// crowd queries that test many small circles: load, test, then pack the
// passing lanes' indices onto a list without branches.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace engine::lanes4 {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
inline F4 Splat(float v) { return F4{v, v, v, v}; }
inline I4 Splat(int32_t v) { return I4{v, v, v, v}; }
inline F4 Load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline I4 Load4(const uint32_t* p) {
  I4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline I4 Load4(const int32_t* p) {
  I4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The larger and the smaller of each pair of lanes. For numbers that are
// not NaN they equal std::max and std::min, but for the sign of a zero
// between equal lanes.
inline F4 Max4(F4 a, F4 b) {
#if defined(__SSE2__)
  return reinterpret_cast<F4>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
  return a < b ? b : a;
#endif
}
inline F4 Min4(F4 a, F4 b) {
#if defined(__SSE2__)
  return reinterpret_cast<F4>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
  return b < a ? b : a;
#endif
}

// The floor of each lane, held within a billion either way (as a cell
// coordinate is): the same as flooring each one apart, without branches.
inline I4 FloorClamped(F4 t) {
  t = Min4(Max4(t, Splat(-1.0e9f)), Splat(1.0e9f));
  const I4 i = __builtin_convertvector(t, I4);
  return i + (__builtin_convertvector(i, F4) > t);
}

// One bit per lane that passed (lane k: bit k).
inline uint32_t LaneBits(I4 in) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(in)));
#else
  return (static_cast<uint32_t>(in[0]) & 1u) | (static_cast<uint32_t>(in[1]) & 2u) |
         (static_cast<uint32_t>(in[2]) & 4u) | (static_cast<uint32_t>(in[3]) & 8u);
#endif
}
// For each set of passing lanes: the lanes in order (then anything), and how many.
inline constexpr I4 kLanePick[16] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0},
                                     {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0},
                                     {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0},
                                     {0, 1, 2, 3}};
inline constexpr uint32_t kWidth = 4;
inline constexpr uint32_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Appends first + k for each passing lane k of `in` to list[n...] (`first`
// in every lane of its vector); always writes four entries, so the list
// needs three spare ones. Returns the new n. kPopcount counts the lanes with
// the processor's population count instead of a table: only in code built
// for processors that have one.
template <bool kPopcount = false>
inline uint32_t PackLanes(I4 in, I4 first, uint32_t* list, uint32_t n) {
  const uint32_t m = LaneBits(in);
  const I4 picked = first + kLanePick[m];
  std::memcpy(list + n, &picked, sizeof picked);
  if constexpr (kPopcount) return n + static_cast<uint32_t>(__builtin_popcount(m));
  return n + kLaneCount[m];
}
// The same with `first` as one number.
inline uint32_t PackLanes(I4 in, int32_t first, uint32_t* list, uint32_t n) { return PackLanes(in, Splat(first), list, n); }

}  // namespace engine::lanes4
