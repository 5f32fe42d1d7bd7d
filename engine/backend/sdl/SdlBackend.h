#pragma once
#include <memory>
#include <optional>
#include <string>

#include "engine/backend/Backend.h"

namespace engine::sdl {

struct WindowOptions {
  std::string title;
  int width = 405;   // window size in screen points
  int height = 720;
  bool vsync = true;
};

// A desktop window with its renderer (hardware when present, software
// otherwise), SDL_ttf text and SDL_mixer audio (null audio when no sound
// device opens). Nothing, and the reason, when no display can be had.
std::optional<BackendParts> OpenWindow(const WindowOptions& options, std::string* error);

// Drawing without any display: a software renderer on a width x height
// RGBA surface, with SDL_ttf text. Window and audio are left null.
BackendParts CreateOffscreen(int width, int height);

std::unique_ptr<RenderDevice> CreateSurfaceRenderer(int width, int height);
std::unique_ptr<TextRasterizer> CreateTextRasterizer();
// SDL_mixer on the default device (SDL_AUDIODRIVER=dummy gives a silent
// one); null when no device opens.
std::unique_ptr<AudioDevice> OpenAudio(std::string* error);

}  // namespace engine::sdl
