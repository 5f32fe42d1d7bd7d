#pragma once
#include <string>

namespace engine::sdl {

// A plain error box on the display, for a game that must stop before its
// window opens; it returns when the player closes it. False when no box
// can be shown (no display), so the caller's log line is all there is.
bool ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace engine::sdl
