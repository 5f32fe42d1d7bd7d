#pragma once
#include <cstddef>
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

// The status the process ends with when its X display goes away.
constexpr int kDisplayLostStatus = 1;

// A desktop window with its renderer (hardware when present, software
// otherwise), SDL_ttf text and SDL_mixer audio (null audio when no sound
// device opens). Nothing, and the reason, when no display can be had.
// On X11 a lost connection to the display ends the process at once with one
// log line and kDisplayLostStatus: nothing calls into the dead connection
// again, and no exit handler runs. SDL installs no signal handlers.
std::optional<BackendParts> OpenWindow(const WindowOptions& options, std::string* error);

// Drawing without any display: a software renderer on a width x height
// RGBA surface, with SDL_ttf text. Window and audio are left null.
BackendParts CreateOffscreen(int width, int height);

std::unique_ptr<RenderDevice> CreateSurfaceRenderer(int width, int height);

// The software renderer's pre-scaled, pre-tinted copies of large
// rectangles: how many are kept and their bytes, how many were made and
// dropped so far. Zeros for any other renderer.
struct CopyCacheStats {
  int entries = 0;
  size_t bytes = 0;
  int made = 0;
  int dropped = 0;
};
CopyCacheStats SoftwareCopyStats(const RenderDevice& renderer);
// Bytes the copies may take together (64 MB unless set); none is kept with 0.
void SetSoftwareCopyBudget(RenderDevice& renderer, size_t bytes);
std::unique_ptr<TextRasterizer> CreateTextRasterizer();
// SDL_mixer on the default device (SDL_AUDIODRIVER=dummy gives a silent
// one); null when no device opens.
std::unique_ptr<AudioDevice> OpenAudio(std::string* error);

}  // namespace engine::sdl
