/*
 * Does arithmetic on counts held as a value and a power-of-1000 step. Add and subtract bring the
 * smaller operand to the larger one's step by integer division, while multiply and divide go
 * through double; their results pass through Normalize. Comparison looks at step first, so it is
 * right only for operands in normal form, which the constructors and FromFloat do not ensure.
 */
#include "frame/MegaNumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"

namespace {
template <class T>
T ParseUnsigned(std::string_view s) {
  T v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : T{0};
}
}  // namespace

MegaNumber::MegaNumber(std::string_view text) {
  size_t us = text.find('_');
  value = ParseUnsigned<uint64_t>(text.substr(0, us));
  // The npos case needs its own branch: npos + 1 wraps to 0 and the whole text would be read as
  // the step.
  step = us == std::string_view::npos ? 0 : ParseUnsigned<uint16_t>(text.substr(us + 1));
}

MegaNumber MegaNumber::FromFloat(float v, uint16_t s) {
  float m = std::fabs(v);
  if (m > 999.999f) m = 999.999f;
  float scaled = m * 1e9f;
  return MegaNumber(static_cast<uint64_t>(scaled), s);
}

std::string MegaNumber::ToString() const { return std::to_string(value) + "_" + std::to_string(step); }

float MegaNumber::floatValue() const {
  // Keeps three decimals and cuts the rest: 1,234,567,890 gives 1 + 234 / 1000 = 1.234.
  return static_cast<float>(value / pow1000[3]) +
         static_cast<float>((value % pow1000[3]) / pow1000[2]) / 1000.f;
}

void MegaNumber::Normalize() {
  if (value == 0) {
    step = 0;
    return;
  }
  int g = 0;
  for (;;) {
    // Must come before the next test, which would read pow1000[7], past the table's end.
    if (g == 6) return;  // 10^18 or more: left as it is
    if (pow1000[g + 1] > value) break;
    ++g;
  }
  // 5 x 10^12 at step 0 has g = 4 and d = 1, and becomes 5 x 10^9 at step 1. With d below 0 the
  // step is lowered instead, and a step too small for that turns the number into zero.
  int d = g - precision;
  if (d == 0) return;
  if (d > 0) {
    step = static_cast<uint16_t>(step + d);
    value /= pow1000[d];
  } else if (step < -d) {
    value = 0;
    step = 0;
  } else {
    step = static_cast<uint16_t>(step - (-d));
    value *= pow1000[-d];
  }
}

MegaNumber& MegaNumber::Add(const MegaNumber& b) {
  const MegaNumber& big = *this < b ? b : *this;
  const MegaNumber& small = *this < b ? *this : b;
  int k = big.step - small.step;
  // 5 x 10^9 at step 2 plus 3 x 10^9 at step 1: k = 1, so 3 x 10^6 is added. From k = 7 on the
  // table has no entry and the small part is dropped.
  MegaNumber r(k < 7 ? big.value + small.value / pow1000[k] : big.value, big.step);
  r.Normalize();
  *this = r;
  return *this;
}

MegaNumber& MegaNumber::subtract(const MegaNumber& b) {
  // An equal or larger b gives zero, as value is unsigned and cannot go below it.
  if (b < *this) {
    int k = step - b.step;
    if (k >= 7) return *this;
    value = value - b.value / pow1000[k];
  } else {
    value = 0;
    step = 0;
  }
  Normalize();
  return *this;
}

MegaNumber& MegaNumber::multiply(float v) {
  double f = std::fabs(static_cast<double>(v));
  while (f > 1000.0) {
    ++step;
    f /= 1000.0;
  }
  double r = static_cast<double>(value) * f;
  // The cap lies just under 2^64, beyond which the cast from double is undefined.
  value = r >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(r);
  Normalize();
  return *this;
}

MegaNumber& MegaNumber::divide(float v) {
  double f = std::fabs(static_cast<double>(v));
  if (f == 0.0) {
    engine::Log::Warning("MegaNumber divided by zero; left unchanged");
    return *this;
  }
  double r = static_cast<double>(value) / f;
  value = r >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(r);
  Normalize();
  return *this;
}
