#pragma once
// The settings panel's tests run on the game's own application object: the
// panel reads the remote flag and the haptics switch from it. The remote
// configuration comes from a loopback server, the channel row from a copy of
// the tables with extra rows, and the game services record their events.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/ConfigManager.h"
#include "dialogs/CheatingBox.h"
#include "dialogs/PopupPanel.h"
#include "engine/backend/Backend.h"
#include "engine/backend/Input.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/res/Resources.h"
#include "engine/ui/Canvas.h"
#include "frame/GameApplication.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/VoskUtils.h"
#include "tests/engine/net/RawServer.h"
#include "tests/frame/AppTestSupport.h"
#include "tests/frame/PressButton.h"
#include "tests/frame/ServicesFake.h"

namespace settings_test {

// One channel row's switches and addresses.
struct Channel {
  std::string key;
  bool privacy = false, user = false, health = false, fenwyn = false;
  std::string privacyUrl = "https://www.example.com/skarnoth/privacy";
  std::string userUrl = "https://www.example.com/skarnoth/terms";
};

inline std::string ChannelRow(const Channel& c) {
  const auto b = [](bool v) { return std::string(v ? "True" : "False"); };
  std::vector<std::string> f = {c.key,      "main_default", "False",        "False",    "False", "False",
                                "False",    "False",        "False",        "False",    "False", b(c.privacy),
                                c.privacyUrl, b(c.user),    c.userUrl,      b(c.health), "False", "",
                                b(c.fenwyn), "False",       "False",        "False"};
  std::string row;
  for (size_t i = 0; i < f.size(); ++i) row += (i ? "%^%" : "") + f[i];
  return row;
}

// The game services on a channel of the test's choosing.
class ChannelServices : public frame_test::ServicesFake {
 public:
  explicit ChannelServices(std::string channel) { tag = std::move(channel); }
};

inline std::string HttpReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class SettingsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    engine::Backend::Reset();
    engine::Platform::SetScreenSize(720, 1280);
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
    CheatingBox::enableCameraViewAdjust = false;
    PopupPanel::onPopupChanged = nullptr;
    namespace fs = std::filesystem;
    root = std::make_unique<testing_support::TempDir>();
    for (const char* folder : {"Tables", "UI", "Settings", "Sounds"})
      fs::copy(testing_support::AssetsDir() / folder, root->path() / folder, fs::copy_options::recursive);
    UseResourcesRoot(root->path());
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    layer = engine::GameObject::Create("popupLayer", canvas->transform(), true)->transform();
  }
  void TearDown() override {
    frame_test::ServicesFake::Stop();
    PopupPanel::onPopupChanged = nullptr;
    engine::Time::SetTimeScale(1.f);
    AppTest::TearDown();
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
    CheatingBox::enableCameraViewAdjust = false;
    engine::Backend::Reset();
    server.reset();
  }

  // Adds channel rows to the shipped ones; call before Start.
  void AddChannels(const std::vector<Channel>& channels) {
    const auto path = root->path() / "Tables" / "DifferenceTemplate.txt";
    std::string text = *engine::Resources::ReadFile(path);
    for (const Channel& c : channels) text += "%-%\n" + ChannelRow(c);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ConfigManager::Reset();
  }

  // The application object, with the remote configuration `remoteBody` (none
  // arrives when it is null), and the game services on `channel`.
  void Start(const std::string& channel, const char* remoteBody = nullptr) {
    if (remoteBody) {
      server = std::make_unique<testing_support::RawServer>(HttpReply(remoteBody));
      SetRemoteHost(server->Url(""));
    }
    app = GameApplication::Instance();
    if (remoteBody) {
      ASSERT_TRUE(PumpUntil([this] { return app->GetRemoteOriginalJsonData() != nullptr; }));
    }
    UseChannel(channel);
  }
  // Fresh game services on another channel row.
  void UseChannel(const std::string& channel) {
    frame_test::ServicesFake::Stop();
    services = std::make_shared<ChannelServices>(channel);
    GameManager::Init(services);
    services->events.clear();
  }

  engine::GameObject* Top() const {
    return PopupPanel::popups().empty() ? nullptr : PopupPanel::popups().back()->gameObject();
  }
  engine::GameObject* Node(engine::GameObject* from, const char* name) const {
    return VoskUtils::FindGameObjectByNameInAllChildren(from, name);
  }
  // A finger tap on the middle of the object's rectangle (canvas units are
  // screen pixels here).
  void Tap(engine::GameObject* go) {
    ASSERT_NE(go, nullptr);
    engine::Vector3 c[4];
    go->rectTransform()->GetWorldCorners(c);
    const engine::Vector2 p{(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
    engine::Input::InjectPointerDown(p);
    Step();
    engine::Input::InjectPointerUp(p);
    Step();
  }
  void Tap(engine::GameObject* from, const char* name) {
    if (engine::GameObject* go = frame_test::NamedNode(from, name)) Tap(go);
  }
  // Lets the opening animation finish so that taps land where the parts are drawn.
  void Settle() { Step(40); }

  std::unique_ptr<testing_support::TempDir> root;
  std::unique_ptr<testing_support::RawServer> server;
  std::shared_ptr<ChannelServices> services;
  GameApplication* app = nullptr;
  engine::GameObject* canvas = nullptr;
  engine::Transform* layer = nullptr;
};

}  // namespace settings_test
