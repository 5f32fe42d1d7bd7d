#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/backend/Backend.h"
#include "engine/backend/Input.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "tests/support/EngineTest.h"

namespace frame_test {

// An engine whose resources root is a copy of the game's interface assets,
// tables and loading scene, plus two small stand-in scenes "HomeScene" and
// "GameScene" (each a root object of that name with a canvas named "Canvas").
// The frame's static state starts fresh in every test.
class FrameTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Backend::Reset();
    engine::Platform::SetScreenSize(720, 1280);
    ResetFrameState();
    root_ = std::make_unique<testing_support::TempDir>();
    namespace fs = std::filesystem;
    const fs::path assets = testing_support::AssetsDir();
    fs::create_directories(root_->path() / "Scenes");
    fs::copy(assets / "Scenes" / "LoadingScene.scene.json", root_->path() / "Scenes");
    fs::copy(assets / "UI", root_->path() / "UI", fs::copy_options::recursive);
    fs::copy(assets / "Tables", root_->path() / "Tables", fs::copy_options::recursive);
    WriteScene("HomeScene", "");
    WriteScene("GameScene", "");
    UseResourcesRoot(root_->path());
  }
  void TearDown() override {
    ResetFrameState();
    EngineTest::TearDown();
    engine::Backend::Reset();
  }
  static void ResetFrameState() {
    LoadingScene::ResetForTests();
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
  }

  // A stand-in scene: a root object named after the scene carrying the
  // given component JSON (may be empty), and a "Canvas".
  void WriteScene(const std::string& name, const std::string& rootComponents) {
    std::ofstream out(root_->path() / "Scenes" / (name + ".scene.json"));
    out << R"({"name": ")" << name << R"(", "objects": [{"name": ")" << name << R"(", "components": [)"
        << rootComponents << R"(]}, {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}]}]})";
  }
  void WriteFile(const std::string& relative, const std::string& text) {
    auto path = root_->path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    out << text;
  }
  void CopyAssets(const std::string& folder) {
    std::filesystem::copy(testing_support::AssetsDir() / folder, root_->path() / folder,
                          std::filesystem::copy_options::recursive);
  }

  // Steps frames of dt until pred holds or `seconds` of real time passed;
  // returns the real time it took (or a negative value when it never held).
  template <class P>
  double StepUntil(P pred, double seconds, float dt = 1.f / 60.f) {
    double start = engine::Time::realtimeAsDouble();
    while (engine::Time::realtimeAsDouble() - start < seconds) {
      if (pred()) return engine::Time::realtimeAsDouble() - start;
      Step(1, dt);
    }
    return pred() ? engine::Time::realtimeAsDouble() - start : -1.0;
  }

  std::unique_ptr<testing_support::TempDir> root_;
};

}  // namespace frame_test
