/*
 * Opens the SDL window and builds the backend parts around it, or builds an offscreen set that
 * draws into a surface. While running, SdlWindow drains SDL's queue into InputEvents, with
 * positions and sizes converted from window units to drawable pixels. Window creation falls back
 * to software drawing when there is no hardware renderer, and goes on without sound when audio
 * fails; only the lack of video, a window or any renderer makes it fail.
 */
#include "engine/backend/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>

#include "engine/backend/sdl/SdlDisplayLoss.h"
#include "engine/backend/sdl/SdlRenderer.h"
#include "engine/core/Log.h"

namespace engine::sdl {
namespace {

// Android's back button and Escape become one key. Keys not listed share None, and their events
// are still queued.
KeyCode MapKey(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_ESCAPE: case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_RETURN: return KeyCode::Return;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LEFT: return KeyCode::Left;
    case SDLK_RIGHT: return KeyCode::Right;
    case SDLK_UP: return KeyCode::Up;
    case SDLK_DOWN: return KeyCode::Down;
    default: return KeyCode::None;
  }
}

// An SDL window. Mouse events are the finger; SDL turns touches into mouse
// events too, so finger events themselves are ignored.
class SdlWindow : public Window {
 public:
  explicit SdlWindow(SDL_Window* w) : window_(w) {}
  // Owns the window and one count of the video subsystem, so destroying this object also undoes
  // OpenWindow's SDL_InitSubSystem.
  ~SdlWindow() override {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* handle() const { return window_; }
  // The renderer must be gone before the window.
  void SetRenderer(SDL_Renderer* r) { renderer_ = r; }

  int drawableWidth() const override { return Drawable().first; }
  int drawableHeight() const override { return Drawable().second; }

  void PollEvents(std::vector<InputEvent>& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: out.push_back({InputEvent::Type::Quit}); break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button == SDL_BUTTON_LEFT) out.push_back({InputEvent::Type::PointerDown, ToScreen(e.button.x, e.button.y)});
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.button == SDL_BUTTON_LEFT) out.push_back({InputEvent::Type::PointerUp, ToScreen(e.button.x, e.button.y)});
          break;
        case SDL_MOUSEMOTION: out.push_back({InputEvent::Type::PointerMove, ToScreen(e.motion.x, e.motion.y)}); break;
        case SDL_KEYDOWN:
          // SDL repeats KEYDOWN while a key is held; only the first press is passed on.
          if (!e.key.repeat) out.push_back({InputEvent::Type::KeyDown, {}, MapKey(e.key.keysym)});
          break;
        case SDL_KEYUP: out.push_back({InputEvent::Type::KeyUp, {}, MapKey(e.key.keysym)}); break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.push_back({InputEvent::Type::FocusGained});
          else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.push_back({InputEvent::Type::FocusLost});
          else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // The size is asked for again because the event carries window units, which differ
            // from drawable pixels on high-DPI displays.
            InputEvent r{InputEvent::Type::Resized};
            r.width = drawableWidth();
            r.height = drawableHeight();
            out.push_back(r);
          }
          break;
        default: break;
      }
    }
  }

 private:
  // Before SetRenderer, the window's own size is the best answer there is.
  std::pair<int, int> Drawable() const {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    else SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
  }
  // Scales window units to drawable pixels and flips y, as SDL's origin is at the top-left. The
  // 0.5 aims at the middle of the unit: in a 360x640 window with a 720x1280 drawable, (0, 0)
  // becomes (1, 1279).
  Vector2 ToScreen(int x, int y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    auto [dw, dh] = Drawable();
    float sx = ww > 0 ? static_cast<float>(dw) / ww : 1.f;
    float sy = wh > 0 ? static_cast<float>(dh) / wh : 1.f;
    return {(static_cast<float>(x) + 0.5f) * sx, static_cast<float>(dh) - (static_cast<float>(y) + 0.5f) * sy};
  }
  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace

std::optional<BackendParts> OpenWindow(const WindowOptions& o, std::string* error) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  // Signals belong to the program, which ends on SIGTERM and SIGINT by
  // itself: SDL must not turn them into a quit event a stuck loop never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return std::nullopt;
  }
  int w = o.width, h = o.height;
  SDL_Rect usable;
  // Keeps the window within nine tenths of the first display's usable height, but at least 320
  // high, and scales the width to match. For 720x1280 with 1000 usable, h is 900 and w is 900 *
  // 720 / 1280 = 506. If the bounds are unknown, the asked size stands.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && h > usable.h * 9 / 10) {
    h = std::max(320, usable.h * 9 / 10);
    w = h * o.width / std::max(1, o.height);
  }
  SDL_Window* win = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!win) {
    // The message is copied before the cleanup, since later SDL calls may replace it.
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return std::nullopt;
  }
  // From here on the SdlWindow cleans up, so the failure return below needs no destroy or quit
  // calls of its own.
  auto window = std::make_unique<SdlWindow>(win);
  Uint32 flags = SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  SDL_Renderer* r = SDL_CreateRenderer(win, -1, flags);
  if (!r) {
    Log::Info("no hardware renderer (", SDL_GetError(), "); drawing in software");
    r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!r) {
    if (error) *error = SDL_GetError();
    return std::nullopt;
  }
  // Needed before events are polled, so that sizes and positions follow the renderer's output
  // size.
  window->SetRenderer(r);
  EndOnDisplayLoss();
  BackendParts parts;
  parts.renderer = std::make_unique<SdlRenderer>(r, nullptr);
  parts.window = std::move(window);
  parts.text = CreateTextRasterizer();
  std::string audioError;
  parts.audio = OpenAudio(&audioError);
  if (!parts.audio) Log::Warning("no sound device (", audioError, "); running silent");
  return parts;
}

// The renderer draws into the surface, so both go to SdlRenderer together. Sizes below 1 are
// raised to 1, so 0x0 gives a single pixel. Returns null on failure, after freeing a surface that
// got no renderer.
std::unique_ptr<RenderDevice> CreateSurfaceRenderer(int width, int height) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    Log::Error("offscreen surface cannot be made: ", SDL_GetError());
    return nullptr;
  }
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  if (!r) {
    Log::Error("software renderer cannot be made: ", SDL_GetError());
    SDL_FreeSurface(s);
    return nullptr;
  }
  return std::make_unique<SdlRenderer>(r, s);
}

// Sets no window or audio, and the renderer is null when the surface or its renderer could not be
// made, so callers must check it.
BackendParts CreateOffscreen(int width, int height) {
  BackendParts parts;
  parts.renderer = CreateSurfaceRenderer(width, height);
  parts.text = CreateTextRasterizer();
  return parts;
}

}  // namespace engine::sdl
