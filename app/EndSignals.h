#pragma once

namespace app {

// SIGTERM and SIGINT ask the game to end: the main loop reads
// EndRequested() before every frame and ends as on a quit. Should the
// frames not have stopped a second after the first signal (a frame that
// hangs), or the program's own end not be over two seconds after that (a
// release that hangs), the process is ended there and then with one log
// line and kForcedEndStatus. The stored settings are written as they
// change, so nothing is lost either way.
constexpr int kForcedEndStatus = 1;

void InstallEndSignals();
bool EndRequested();
// Called once the main loop has stopped, whatever stopped it.
void FramesStopped();

}  // namespace app
