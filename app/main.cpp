#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/EndSignals.h"
#include "app/Options.h"
#include "base/GameIdentity.h"
#include "engine/backend/Backend.h"
#include "engine/backend/Graphics.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/Input.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/SdlMessageBox.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/DataFolderLock.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "engine/res/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/video/FfmpegVideoDecoder.h"
#include "frame/GameApplication.h"

#ifndef SKARNOTH_ASSETS
#define SKARNOTH_ASSETS "assets"
#endif

namespace {
// The scene the build starts in: the start-up splash, which makes the
// application object and goes on to the home scene.
constexpr const char* kFirstScene = "SplashScene";
// The canvas's reference resolution: the size of an offscreen frame.
constexpr int kOffscreenWidth = 720;
constexpr int kOffscreenHeight = 1280;

bool DisplayLikely() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* s = std::getenv(v); s && *s) return true;
  return false;
}

// Picks the backend: a window when asked for and possible, else headless
// (offscreen software drawing when a screenshot is wanted). False when the
// screenshot cannot be drawn.
bool InstallBackend(const app::Options& opts, bool& headless) {
  headless = opts.headless;
  if (!headless) {
    std::string error = "no DISPLAY";
    std::optional<engine::BackendParts> parts;
    engine::sdl::WindowOptions window;
    window.title = GameIdentity::kWindowTitle;
    if (DisplayLikely()) parts = engine::sdl::OpenWindow(window, &error);
    if (parts) {
      engine::Backend::Install(std::move(*parts));
    } else {
      engine::Log::Info("no display (", error, "); running headless");
      headless = true;
    }
  }
  if (headless) {
    if (!opts.screenshot.empty()) {
      auto parts = engine::sdl::CreateOffscreen(kOffscreenWidth, kOffscreenHeight);
      if (!parts.renderer) {
        engine::Log::Error("offscreen drawing is not available; no screenshot can be made");
        return false;
      }
      engine::Backend::Install(std::move(parts));
    } else {
      engine::Backend::Reset();
    }
  }
  engine::Platform::SetScreenSize(engine::Backend::renderer().width(), engine::Backend::renderer().height());
  // Videos decode with the system's FFmpeg, in a window and headless alike.
  engine::InstallFfmpegVideoBackend();
  return true;
}
// The scripted finger's events due at the start of this frame (a tap's
// release comes one frame after its press).
void InjectFinger(const std::vector<app::FingerStep>& steps, int frame) {
  using Kind = app::FingerStep::Kind;
  const float height = static_cast<float>(engine::Backend::renderer().height());
  for (const app::FingerStep& s : steps) {
    const engine::Vector2 at{s.x, height - s.y};
    if (s.frame == frame) {
      switch (s.kind) {
        case Kind::down:
        case Kind::tap: engine::Input::InjectPointerDown(at); break;
        case Kind::move: engine::Input::InjectPointerMove(at); break;
        case Kind::up: engine::Input::InjectPointerUp(at); break;
      }
    } else if (s.kind == Kind::tap && s.frame + 1 == frame) {
      engine::Input::InjectPointerUp(at);
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  GameIdentity::Install();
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
  app::InstallEndSignals();

  if (!opts->dataDir.empty()) engine::Platform::SetPersistentDataPath(opts->dataDir);
  // One game per data folder: a second one would write its own copy of the
  // settings over the first one's. It says so and quits having written nothing.
  engine::DataFolderLock folderLock(engine::Platform::PersistentDataPath());
  if (folderLock.state() != engine::DataFolderLock::State::Held) engine::Log::Error(folderLock.message());
  if (folderLock.state() == engine::DataFolderLock::State::InUse) {
    if (!opts->headless && DisplayLikely()) engine::sdl::ShowErrorBox(GameIdentity::kWindowTitle, folderLock.message());
    return 3;
  }
  const char* envAssets = std::getenv("SKARNOTH_ASSETS");
  engine::Resources::SetRoot(!opts->assetsDir.empty() ? opts->assetsDir
                                                      : (envAssets && *envAssets ? envAssets : SKARNOTH_ASSETS));
  bool headless = true;
  if (!InstallBackend(*opts, headless)) return 1;

  int code = 0;
  {
    engine::Engine engine;
    engine::Prefs::Open();
    engine::SceneManager::Install();
    engine::Input::Install();
    engine::Graphics::Install();

    // The screenshot is the last frame drawn: frame N of --frames N, or the
    // frame in which the game was asked to quit.
    engine::PixelBuffer shot;
    bool shotTaken = false;
    int frame = 0;
    const bool wantShot = !opts->screenshot.empty();
    if (wantShot) {
      engine::Graphics::onFrameDrawn().Add([&](engine::RenderDevice& r) {
        bool last = (opts->frames >= 0 && frame == opts->frames - 1) || engine.quitRequested() || app::EndRequested();
        if (last) shotTaken = r.ReadPixels(shot);
      });
    }

    if (!engine::SceneManager::LoadSceneNow(kFirstScene)) {
      engine::Log::Error("the first scene is missing; nothing to run");
      code = 1;
    } else {
      GameApplication* app = GameApplication::Instance();
      engine::Input::onApplicationFocus().Add(app, [app](bool focus) { app->OnApplicationFocus(focus); });
      using Clock = std::chrono::steady_clock;
      auto last = Clock::now();
      for (frame = 0; !engine.quitRequested() && !app::EndRequested(); ++frame) {
        if (opts->frames >= 0 && frame >= opts->frames) break;
        float dt = opts->dt;
        if (!headless) {
          // Real time, at most 60 frames a second, and no huge step after a stall.
          auto next = last + std::chrono::microseconds(16667);
          std::this_thread::sleep_until(next);
          auto now = Clock::now();
          dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
          last = now;
        }
        InjectFinger(opts->finger, frame);
        engine.Step(dt);
      }
      app::FramesStopped();
      app->OnApplicationQuit();
    }
    if (wantShot && code == 0) {
      if (!shotTaken) shotTaken = engine::Backend::renderer().ReadPixels(shot);
      if (!shotTaken || !engine::ImageCodec::WritePng(shot, opts->screenshot)) {
        engine::Log::Error("the screenshot could not be written to '", opts->screenshot, "'");
        code = 1;
      } else {
        engine::Log::Info("screenshot written to '", opts->screenshot, "'");
      }
    }
    engine::Prefs::Save();
    engine::Prefs::Close();
  }
  engine::Backend::Reset();
  return code;
}
