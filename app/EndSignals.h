#pragma once

namespace app {

// SIGTERM and SIGINT ask the game to end: the main loop reads
// EndRequested() before every frame and ends as on a quit. Should the
// process still be running a second after the first signal (a frame or a
// release that hangs), it is ended there and then with one log line and
// kForcedEndStatus; the stored settings are written as they change, so
// nothing is lost either way.
constexpr int kForcedEndStatus = 1;

void InstallEndSignals();
bool EndRequested();

}  // namespace app
