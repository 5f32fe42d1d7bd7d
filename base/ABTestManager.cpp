/*
 * Keeps this process's test groups in a list, and stores the drawn ones in the settings as well. A
 * draw reuses the stored group while it is in range; otherwise it picks one by weight and saves it
 * at once. Get reads the list alone, so a test has to be set or fixed in this run before its group
 * can be read.
 */
#include "base/ABTestManager.h"

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"



std::vector<std::pair<std::string, int>>& ABTestManager::functions() {
  static std::vector<std::pair<std::string, int>> f;
  return f;
}

namespace {
// Replaces in place, so a name appears once and keeps its position in ToString.
void Put(std::vector<std::pair<std::string, int>>& f, const std::string& name, int value) {
  for (auto& e : f)
    if (e.first == name) {
      e.second = value;
      return;
    }
  f.emplace_back(name, value);
}
}  // namespace

std::string ABTestManager::autoName() {
  // Built by appending: GCC 12 warns wrongly about "literal" + string at -O2.
  std::string name = "v";
  name += engine::Platform::Version();
  return name;
}

void ABTestManager::SetWithWeights(const std::string& name, const std::vector<int>& weights) {
  const std::string key = "abtest_" + name;
  if (engine::Prefs::HasKey(key)) {
    int stored = engine::Prefs::GetInt(key, 0);
    Put(functions(), name, stored);
    if (stored >= 0 && stored < static_cast<int>(weights.size())) return;
  }
  int64_t total = 0;
  // Negative weights count as zero, and the 64-bit sum keeps large weights from overflowing.
  for (int w : weights) total += w > 0 ? w : 0;
  int64_t r = total > 0 ? engine::Platform::Random().Range(0, static_cast<int>(std::min<int64_t>(total, INT32_MAX))) : 0;
  int group = static_cast<int>(weights.size());
  int64_t running = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    running += weights[i] > 0 ? weights[i] : 0;
    // With weights 1, 0, 3, an r of 0 picks group 0 and an r of 1 to 3 picks group 2.
    if (running > r) {
      group = static_cast<int>(i);
      break;
    }
  }
  if (weights.empty()) group = 0;
  Put(functions(), name, group);
  engine::Prefs::SetInt(key, group);
  engine::Prefs::Save();
}

void ABTestManager::Set(const std::string& name, int variantCount) {
  SetWithWeights(name, std::vector<int>(static_cast<size_t>(variantCount > 0 ? variantCount : 0), 1));
}

void ABTestManager::Fixed(const std::string& name, int value) { Put(functions(), name, value); }

int ABTestManager::Get(const std::string& name) {
  for (auto& e : functions())
    if (e.first == name) return e.second;
  // An unknown test reads the same as group 0.
  return 0;
}

std::string ABTestManager::abtValue() { return autoName() + "." + std::to_string(Get()); }

std::string ABTestManager::ToString() {
  std::string out;
  for (auto& e : functions()) out += e.first + "-" + std::to_string(e.second) + ",";
  if (!out.empty()) out.pop_back();
  return out;
}

void ABTestManager::Log(const std::string& text) { engine::Log::Info("<color=#FFFF00>", text, "</color>"); }

void ABTestManager::ResetForTests() { functions().clear(); }


