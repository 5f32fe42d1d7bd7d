/*
 * Writes a double with grouped digits and a suffix for its power-of-ten step. Setup stores the
 * shared settings; MegaString picks the step from the logarithm, scales the value down, cuts spare
 * decimals and adds the commas.
 */
#include "frame/DoubleExtension.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

void DoubleExtension::Setup(std::vector<std::string> stepCodes, int stepDigits, int startStep, int decimalDigits,
                            int lowStepDecimalDigits) {
  // The size is read before the move, which leaves the argument's contents unspecified.
  sStepCodesCount = static_cast<int>(stepCodes.size());
  sStepCodes = std::move(stepCodes);
  sDecimalDigits = std::max(0, decimalDigits);
  sLowStepDecimalDigits = std::max(0, lowStepDecimalDigits);
  // At least 1, because MegaString divides by it; the start step's minimum of 1 keeps the index s
  // - 1 from going negative.
  sStepDigits = std::max(1, stepDigits);
  sStartStep = std::max(1, startStep);
}

void DoubleExtension::ResetForTests() { Setup({}, 1, 1, 1, 1); }

std::string DoubleExtension::MegaString(double input) {
  double a = std::fabs(input);
  if (!std::isfinite(a)) return input < 0 ? "-inf" : (std::isnan(input) ? "NaN" : "inf");
  // log10(0) has no value: zero is written as it is, with no step.
  int s = a > 0.0 ? static_cast<int>(std::floor(std::log10(a) / sStepDigits)) : 0;
  std::string suffix;
  int decimals;
  if (s < sStartStep) {
    decimals = sLowStepDecimalDigits;
  } else {
    // With three digits per step, 1234567 has s = 2 and becomes 1.234567, which two decimals cut
    // to 1.23 before the second code is added.
    a = a / std::pow(10.0, static_cast<double>(sStepDigits) * s);
    suffix = s <= sStepCodesCount ? sStepCodes[static_cast<size_t>(s - 1)] : " [" + std::to_string(s) + "]";
    decimals = sDecimalDigits;
  }
  double p = std::pow(10.0, decimals);
  a = std::floor(a * p) / p;
  // The shortest form that reads back as the same double, always with a point.
  char buf[64];
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, a);
    double back = 0;
    std::from_chars(buf, buf + std::char_traits<char>::length(buf), back);
    if (back == a) break;
  }
  std::string num = buf;
  // %g may choose exponent form: 200 already reads back from "2e+02", so it is rewritten in fixed
  // form before grouping.
  if (num.find('e') != std::string::npos) {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, a);
    num = buf;
  }
  size_t point = num.find('.');
  size_t intEnd = point == std::string::npos ? num.size() : point;
  std::string grouped;
  for (size_t i = 0; i < intEnd; ++i) {
    grouped += num[i];
    size_t left = intEnd - i - 1;
    if (left > 0 && left % 3 == 0) grouped += ',';
  }
  grouped += num.substr(intEnd);
  return (input < 0 ? "-" : "") + grouped + suffix;
}
