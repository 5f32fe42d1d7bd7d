#include "engine/backend/sdl/SdlDisplayLoss.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Log.h"

#ifdef SKARNOTH_XLIB
#include <X11/Xlib.h>
#endif

namespace engine::sdl {

#ifdef SKARNOTH_XLIB
namespace {
// Xlib's own handler calls exit(), whose exit handlers then wait for ever
// on the dead connection. The stored settings are written as they change,
// so nothing waits to be saved.
int OnDisplayLost(Display*) {
  Log::Error("the connection to the display is lost; the game ends");
  std::fflush(nullptr);
  _exit(kDisplayLostStatus);
}
}  // namespace

void EndOnDisplayLoss() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  XSetIOErrorHandler(OnDisplayLost);
  // A write to a connection the server has closed raises SIGPIPE, whose
  // default action ends the process before Xlib sees the error: ignored,
  // the write fails and Xlib calls the handler above.
  std::signal(SIGPIPE, SIG_IGN);
}
#else
void EndOnDisplayLoss() {}
#endif

}  // namespace engine::sdl
