#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SeededRandom.h"

namespace testing_support {

// Collects log lines while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  size_t Count(engine::LogLevel level) const;
  size_t Count() const { return lines.size(); }
  // Lines containing `needle`.
  size_t Count(const std::string& needle) const;
  std::vector<std::pair<engine::LogLevel, std::string>> lines;

 private:
  engine::Log::Sink previous_;
};

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path FixturesDir();  // tests/fixtures
std::filesystem::path AssetsDir();    // the game's assets

// A fresh engine per test: a fixed wall clock, a seeded random source, a
// temporary data folder with its own stored settings, and a resources root
// (the game's assets unless the test picks another).
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs n frames of dt seconds.
  void Step(int n = 1, float dt = 1.f / 60.f);
  // Steps frames of `dt` seconds until `done` holds; false after
  // maxGameSeconds of game time or 20 s of real time. Frames taken while a
  // web request is in flight add no game time and wait a moment of real
  // time, so game time measures only the code's own waits.
  bool PumpUntil(const std::function<bool()>& done, float dt = 0.05f, double maxGameSeconds = 60.0);
  void UseResourcesRoot(const std::filesystem::path& root);
  static void ResetPlatformServices();

  std::vector<std::string> openedUrls;
  std::unique_ptr<TempDir> data;
  std::shared_ptr<engine::FixedWallClock> clock;
  std::shared_ptr<engine::SeededRandom> random;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<LogCapture> logs;
};

}  // namespace testing_support
