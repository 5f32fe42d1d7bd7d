/*
 * Shows a modal SDL error box without a parent window, reporting success as true.
 */
#include "engine/backend/sdl/SdlMessageBox.h"

#include <SDL.h>

namespace engine::sdl {

bool ShowErrorBox(const std::string& title, const std::string& text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace engine::sdl
