#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>



// The install's group in each A/B test, kept across launches in the stored
// settings under "abtest_" + test name. The default test is named after the
// application version, so each new version draws afresh.
class ABTestManager {
 public:
  static std::string autoName();  // "v" + application version
  static void SetWithWeights(const std::string& name, const std::vector<int>& weights);
  static void SetWithWeights(const std::vector<int>& weights) { SetWithWeights(autoName(), weights); }
  static void Set(const std::string& name, int variantCount);
  static void Set(int variantCount) { Set(autoName(), variantCount); }
  // Forces a group in memory only.
  static void Fixed(const std::string& name, int value);
  static void Fixed(int value) { Fixed(autoName(), value); }
  static int Get(const std::string& name);
  static int Get() { return Get(autoName()); }
  // autoName, a point and the default test's group, e.g. "v1.0.3".
  static std::string abtValue();
  // Every test in memory as "name-group", comma separated.
  static std::string ToString();
  static void Log(const std::string& text);
  // Forgets the in-memory groups (a new process).
  static void ResetForTests();

 private:
  static std::vector<std::pair<std::string, int>>& functions();
};


