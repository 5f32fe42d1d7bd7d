#pragma once

namespace engine::sdl {

// When SDL's video driver is X11: a broken connection to the X server ends
// the process at once with one log line and kDisplayLostStatus, with no
// further call into the dead connection and no exit handler run. Called
// once the window and its renderer are made, so that nothing made on the
// way puts its own handler in place of this one.
void EndOnDisplayLoss();

}  // namespace engine::sdl
