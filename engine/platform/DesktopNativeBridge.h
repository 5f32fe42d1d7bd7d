#pragma once
#include <map>
#include <string>

#include "engine/platform/NativeBridge.h"

namespace engine {

// The native layer simulated on a desktop. It knows the one bridge class,
// bridgeClass() (the game hands its name in), answers its getters with facts of this machine and answers
// its actions the way a phone would, by NativeAnswers to
// kNativeAnswerTarget on later frames: adverts are available, show, grant
// their reward and close after a short while; purchases succeed; login
// succeeds; a restore finds nothing. Every action is logged.
class DesktopNativeBridge : public NativeBridge {
 public:
  static const std::string& bridgeClass();
  static void SetBridgeClass(std::string className);
  // When a simulated full-screen advert reports its reward and its close.
  static constexpr float kAdvertRewardSeconds = 0.5f;
  static constexpr float kAdvertCloseSeconds = 0.6f;
  static constexpr float kPurchaseSeconds = 0.2f;

  BridgeValue Call(const BridgeCall& call) override;

 private:
  BridgeValue CallBridgeClass(const BridgeCall& call);
  std::map<std::string, std::string> keyValues_;  // SetKeyValue2NativeCode
};

}  // namespace engine
