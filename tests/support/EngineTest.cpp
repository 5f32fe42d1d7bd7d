/*
 * Gives each test its own engine with controlled surroundings and undoes them afterwards. SetUp
 * puts the log capture, temporary folder and platform replacements in place before creating the
 * engine; TearDown destroys the engine first, then resets the global services. Tests advance
 * frames through Step or PumpUntil.
 */
#include "tests/support/EngineTest.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "engine/net/HttpClient.h"
#include "engine/platform/Browser.h"
#include "engine/platform/Clipboard.h"
#include "engine/platform/NativeBridge.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/prefs/Prefs.h"
#include "engine/res/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"

namespace testing_support {

LogCapture::LogCapture() {
  // The sink captures this, so the object must stay at its address until the destructor restores
  // the previous sink. Nested captures must end in reverse order.
  previous_ = engine::Log::SetSink([this](engine::LogLevel l, const std::string& s) {
    lines.emplace_back(l, s);
    if (std::getenv("SKARNOTH_TEST_LOG")) std::fprintf(stderr, "[log] %s\n", s.c_str());
  });
}
LogCapture::~LogCapture() { engine::Log::SetSink(std::move(previous_)); }
size_t LogCapture::Count(engine::LogLevel level) const {
  size_t n = 0;
  for (auto& l : lines) n += l.first == level;
  return n;
}
size_t LogCapture::Count(const std::string& needle) const {
  size_t n = 0;
  // A line counts once, even when it holds the needle several times.
  for (auto& l : lines) n += l.second.find(needle) != std::string::npos;
  return n;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "skarnoth-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
  // buffer.
  char* p = mkdtemp(tmpl.data());
  path_ = p ? std::filesystem::path(p) : std::filesystem::temp_directory_path();
}
TempDir::~TempDir() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path FixturesDir() { return SKARNOTH_TEST_FIXTURES; }
std::filesystem::path AssetsDir() { return SKARNOTH_ASSETS; }

void EngineTest::SetUp() {
  // Created first so that log lines from the rest of the set-up are captured too.
  logs = std::make_unique<LogCapture>();
  data = std::make_unique<TempDir>();
  engine::Platform::Reset();
  // Must come before the recorder below is installed, because it clears the browser opener.
  ResetPlatformServices();
  // Tests never start a real browser; they record what would have opened.
  engine::Browser::SetOpener([this](const std::string& url) {
    openedUrls.push_back(url);
    return true;
  });
  clock = std::make_shared<engine::FixedWallClock>();
  random = std::make_shared<engine::SeededRandom>(12345);
  engine::Platform::SetClock(clock);
  engine::Platform::SetRandom(random);
  engine::Platform::SetPersistentDataPath(data->path());
  engine::Platform::SetLanguageOverride("en");
  engine::Resources::SetRoot(AssetsDir());
  engine = std::make_unique<engine::Engine>();
  engine::Prefs::Open(data->path());
  engine::SceneManager::Install();
}

void EngineTest::ResetPlatformServices() {
  engine::NativeBridge::Set(nullptr);
  engine::Clipboard::SetBackend(nullptr);
  engine::Browser::SetOpener(nullptr);
  engine::ServiceSettings::Reset();
}

void EngineTest::TearDown() {
  // The engine goes while the services, stored settings and data folder still exist. The folder is
  // removed only after Prefs is closed, and the log capture ends last so it still receives lines
  // from the teardown.
  engine.reset();
  engine::HttpClient::Instance().Reset();
  ResetPlatformServices();
  engine::Prefs::Close();
  engine::Time::Reset();
  engine::Resources::ClearCache();
  engine::Platform::Reset();
  data.reset();
  logs.reset();
}

void EngineTest::Step(int n, float dt) {
  for (int i = 0; i < n; ++i) engine->Step(dt);
}

void EngineTest::UseResourcesRoot(const std::filesystem::path& root) { engine::Resources::SetRoot(root); }

}  // namespace testing_support

namespace testing_support {

// Checks done before each frame, so a condition that already holds costs no frame, and one met by
// the last frame still succeeds even if that frame passed the time limit.
bool EngineTest::PumpUntil(const std::function<bool()>& done, float dt, double maxGameSeconds) {
  const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const double start = engine::Time::timeAsDouble();
  while (!done()) {
    if (engine::Time::timeAsDouble() - start > maxGameSeconds) return false;
    // Zero-length frames do not advance game time, so this real-time limit is what ends the wait
    // when a request never finishes.
    if (std::chrono::steady_clock::now() > realLimit) return false;
    if (engine::HttpClient::Instance().inFlight() > 0) {
      engine->Step(0.f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      engine->Step(dt);
    }
  }
  return true;
}

}  // namespace testing_support
