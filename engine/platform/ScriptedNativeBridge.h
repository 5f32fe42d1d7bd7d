#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/NativeBridge.h"

namespace engine {

// An answer a test scripts: sent to `target` on a later frame, once
// `delaySeconds` of unscaled time have passed.
struct ScriptedAnswer {
  std::string method;
  std::optional<std::string> arg;
  float delaySeconds = 0.f;
  std::string target = kNativeAnswerTarget;
};

// A native layer for tests: it records every call (class, method, arguments)
// and answers as scripted. A method returns what SetResult gave it, else the
// default of the kind asked for (false, 0, "", the null object).
class ScriptedNativeBridge : public NativeBridge {
 public:
  BridgeValue Call(const BridgeCall& call) override;

  const std::vector<BridgeCall>& calls() const { return calls_; }
  // The calls of one method, in order.
  std::vector<BridgeCall> CallsTo(std::string_view method) const;
  size_t CountCalls(std::string_view method) const;
  void ClearCalls() { calls_.clear(); }

  // What `method` returns from now on.
  void SetResult(std::string method, BridgeValue value) { results_[std::move(method)] = std::move(value); }
  // Answers posted each time `method` is called, replacing earlier ones; an
  // empty list removes them.
  void AnswerOn(std::string method, std::vector<ScriptedAnswer> answers);
  // Posts an answer now; it arrives on a later frame.
  void Answer(ScriptedAnswer answer);

 private:
  std::vector<BridgeCall> calls_;
  std::map<std::string, BridgeValue, std::less<>> results_;
  std::map<std::string, std::vector<ScriptedAnswer>, std::less<>> reactions_;
};

}  // namespace engine
