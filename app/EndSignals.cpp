#include "app/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace app {
namespace {
constexpr auto kGrace = std::chrono::seconds(1);

volatile std::sig_atomic_t g_requested = 0;
// The signal handler's one way to wake the watchdog: a byte down a pipe.
int g_wake[2] = {-1, -1};

void OnEndSignal(int) {
  const int saved = errno;
  g_requested = 1;
  const char byte = 1;
  if (g_wake[1] >= 0 && write(g_wake[1], &byte, 1) < 0) {
    // Full pipe: an earlier signal already woke the watchdog.
  }
  errno = saved;
}

// Sleeps until the first signal, gives the program its grace to end, then
// ends the process. It touches nothing the program's own end releases: the
// process may be running its exit handlers by then.
void Watch() {
  char byte = 0;
  ssize_t n;
  do n = read(g_wake[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return;
  std::this_thread::sleep_for(kGrace);
  // Straight to the file: the main thread may hold stdio's locks.
  static const char kLine[] = "[error] the game did not end within a second of the signal; it ends now\n";
  if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    // Nowhere left to tell.
  }
  _exit(kForcedEndStatus);
}
}  // namespace

void InstallEndSignals() {
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    // The reading end blocks; only the handler's write must never wait.
    fcntl(g_wake[0], F_SETFL, 0);
    std::thread(Watch).detach();
  }
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool EndRequested() { return g_requested != 0; }

}  // namespace app
