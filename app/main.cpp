#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/Options.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "engine/res/Resources.h"
#include "engine/scene/SceneManager.h"
#include "frame/GameApplication.h"

#ifndef SKARNOTH_ASSETS
#define SKARNOTH_ASSETS "assets"
#endif

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

// The scene the build starts in.
constexpr const char* kFirstScene = "Empty";
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto opts = app::ParseOptions(args, &error);
  if (!opts) {
    std::fprintf(stderr, "skarnoth: %s\n%s", error.c_str(), app::HelpText().c_str());
    return 2;
  }
  if (opts->help) {
    std::fputs(app::HelpText().c_str(), stdout);
    return 0;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  if (!opts->dataDir.empty()) engine::Platform::SetPersistentDataPath(opts->dataDir);
  const char* envAssets = std::getenv("SKARNOTH_ASSETS");
  engine::Resources::SetRoot(!opts->assetsDir.empty() ? opts->assetsDir
                                                      : (envAssets && *envAssets ? envAssets : SKARNOTH_ASSETS));

  int code = 0;
  {
    engine::Engine engine;
    engine::Prefs::Open();
    engine::SceneManager::Install();
    if (!engine::SceneManager::LoadSceneNow(kFirstScene)) {
      engine::Log::Error("the first scene is missing; nothing to run");
      code = 1;
    } else {
      GameApplication* app = GameApplication::Instance();
      const float dt = opts->dt;
      for (int frame = 0; !engine.quitRequested() && !g_interrupted; ++frame) {
        if (opts->frames >= 0 && frame >= opts->frames) break;
        engine.Step(dt);
        if (!opts->headless) std::this_thread::sleep_for(std::chrono::duration<float>(dt));
      }
      app->OnApplicationQuit();
    }
    engine::Prefs::Save();
    engine::Prefs::Close();
  }
  return code;
}
