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
    if (g == 6) return;  // 10^18 or more: left as it is
    if (pow1000[g + 1] > value) break;
    ++g;
  }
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
  MegaNumber r(k < 7 ? big.value + small.value / pow1000[k] : big.value, big.step);
  r.Normalize();
  *this = r;
  return *this;
}

MegaNumber& MegaNumber::subtract(const MegaNumber& b) {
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

void DoubleExtension::Setup(std::vector<std::string> stepCodes, int stepDigits, int startStep, int decimalDigits,
                            int lowStepDecimalDigits) {
  sStepCodesCount = static_cast<int>(stepCodes.size());
  sStepCodes = std::move(stepCodes);
  sDecimalDigits = std::max(0, decimalDigits);
  sLowStepDecimalDigits = std::max(0, lowStepDecimalDigits);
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

float VoskPlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  auto it = sJsonRoot.find(key);
  if (it == sJsonRoot.end() || !it->is_number_float()) return defaultValue;
  return it->get<float>();
}

int VoskPlayerPrefs::GetInt(const std::string& key, int defaultValue) {
  auto it = sJsonRoot.find(key);
  if (it == sJsonRoot.end() || !it->is_number_integer()) return defaultValue;
  int64_t v = it->get<int64_t>();
  return v < INT32_MIN || v > INT32_MAX ? defaultValue : static_cast<int>(v);
}

std::string VoskPlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  auto it = sJsonRoot.find(key);
  if (it == sJsonRoot.end() || !it->is_string()) return defaultValue;
  return it->get<std::string>();
}

void VoskPlayerPrefs::DeleteKey(const std::string& key) {
  auto it = sJsonRoot.find(key);
  if (it != sJsonRoot.end()) *it = nullptr;
}

void VoskPlayerPrefs::Serialize(const std::string& json) {
  auto j = engine::ParseJson(json);
  if (!j || !j->is_object()) {
    engine::Log::Warning("settings text is not a JSON object; the store is left empty");
    sJsonRoot = engine::Json::object();
    return;
  }
  sJsonRoot = std::move(*j);
}

void VoskPlayerPrefs::Serialize(const engine::Json& jsonData) {
  sJsonRoot = jsonData.is_object() ? jsonData : engine::Json::object();
}
