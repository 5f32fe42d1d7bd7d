#pragma once
// Shared set-up of the application object's tests: a scripted native layer,
// clean frame statics, remote-configuration hosts on the loopback server and
// a frame pump that lets real time pass while a web request is in flight.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/GameIdentity.h"
#include "data/ConfigManager.h"
#include "engine/core/GameObject.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/NativeBridge.h"
#include "engine/platform/ScriptedNativeBridge.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/time/Time.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "base/ABTestManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/backend/Input.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskApplication.h"
#include "frame/VoskApplicationImp.h"
#include "tests/support/EngineTest.h"

namespace apptest {

// The scripted native layer, with a look at every call as it is made.
class ProbeBridge : public engine::ScriptedNativeBridge {
 public:
  std::function<void(const engine::BridgeCall&)> onCall;
  engine::BridgeValue Call(const engine::BridgeCall& call) override {
    if (onCall) onCall(call);
    return ScriptedNativeBridge::Call(call);
  }
  // The calls' method names, in order.
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.method);
    return out;
  }
};

class AppTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    ::unsetenv(GameIdentity::kRemoteConfigHostEnv);
    EngineTest::SetUp();
    ABTestManager::ResetForTests();
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    engine::AudioListener::SetVolume(1.f);
    engine::Input::SetMultiTouchEnabled(true);
    SampleSound2D::OnKey2Audio = nullptr;
    SampleSound2D::OnKey2AudioNoParam = nullptr;
    ConfigManager::onLanguageConvert = nullptr;
    savedOptions = VoskApplication::RemoteParamsHttpOptions();
    engine::HttpClient::Instance().Reset();
    engine::HttpClient::Instance().SetAllowLoopbackHttp(true);
    engine::ServiceSettings::SetAllowLoopbackHttp(true);
    bridge = std::make_shared<ProbeBridge>();
    engine::NativeBridge::Set(bridge);
  }
  void TearDown() override {
    engine.reset();
    VoskApplication::RemoteParamsHttpOptions() = savedOptions;
    ConfigManager::onLanguageConvert = nullptr;
    SampleSound2D::OnKey2Audio = nullptr;
    SampleSound2D::OnKey2AudioNoParam = nullptr;
    engine::AudioListener::SetVolume(1.f);
    engine::Input::SetMultiTouchEnabled(true);
    ABTestManager::ResetForTests();
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    engine::NativeAnswers::Clear();
    EngineTest::TearDown();
  }

  // Points the remote configuration at `baseUrl` ("" for none).
  void SetRemoteHost(const std::string& baseUrl) {
    std::ofstream(data->path() / engine::ServiceSettings::kFileName)
        << "{\"" << engine::ServiceSettings::kRemoteConfigKey << "\": \"" << baseUrl << "\"}";
    engine::ServiceSettings::Reload();
  }

  // The phone's implementation on an object of its own.
  VoskApplicationImp* MakeAndroidApp() {
    auto* go = engine::GameObject::Create("app");
    return go->AddComponent<VoskApplicationImp>();
  }

  std::shared_ptr<ProbeBridge> bridge;
  engine::HttpOptions savedOptions;
};

}  // namespace apptest
