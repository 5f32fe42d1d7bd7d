/*
 * Stands in for the native layer: a call is recorded, the answers scripted for its method are
 * posted to NativeAnswers, and the scripted result is returned. Posted answers arrive on a later
 * frame, so the caller has the return value first.
 */
#include "engine/platform/ScriptedNativeBridge.h"

namespace engine {

BridgeValue ScriptedNativeBridge::Call(const BridgeCall& call) {
  calls_.push_back(call);
  if (auto r = reactions_.find(call.method); r != reactions_.end())
    for (const ScriptedAnswer& a : r->second) Answer(a);
  if (auto it = results_.find(call.method); it != results_.end()) return it->second;
  return {};
}

std::vector<BridgeCall> ScriptedNativeBridge::CallsTo(std::string_view method) const {
  std::vector<BridgeCall> out;
  for (const BridgeCall& c : calls_)
    if (c.method == method) out.push_back(c);
  return out;
}

size_t ScriptedNativeBridge::CountCalls(std::string_view method) const {
  size_t n = 0;
  // The comparison counts as 1 or 0, so no call is copied, unlike CallsTo.
  for (const BridgeCall& c : calls_) n += c.method == method;
  return n;
}

void ScriptedNativeBridge::AnswerOn(std::string method, std::vector<ScriptedAnswer> answers) {
  if (answers.empty()) reactions_.erase(method);
  else reactions_[std::move(method)] = std::move(answers);
}

void ScriptedNativeBridge::Answer(ScriptedAnswer a) {
  NativeAnswers::Post(NativeAnswer{std::move(a.target), std::move(a.method), std::move(a.arg)}, a.delaySeconds);
}

}  // namespace engine
