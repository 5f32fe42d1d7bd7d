#include "app/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace app {
namespace {
constexpr auto kStopGrace = std::chrono::seconds(1);
constexpr auto kEndGrace = std::chrono::seconds(2);

volatile std::sig_atomic_t g_requested = 0;
std::atomic<bool> g_framesStopped{false};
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

// Ends the process at once. It touches nothing the program's own end
// releases (the process may be running its exit handlers by then) and
// writes straight to the file (the main thread may hold stdio's locks).
template <size_t N>
[[noreturn]] void ForceEnd(const char (&line)[N]) {
  if (write(STDERR_FILENO, line, N - 1) < 0) {
    // Nowhere left to tell.
  }
  _exit(kForcedEndStatus);
}

// Sleeps until the first signal, then gives the frames and the program's
// own end their time.
void Watch() {
  char byte = 0;
  ssize_t n;
  do n = read(g_wake[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return;
  std::this_thread::sleep_for(kStopGrace);
  if (!g_framesStopped) ForceEnd("[error] the game's frames did not stop within a second of the signal; it ends now\n");
  std::this_thread::sleep_for(kEndGrace);
  ForceEnd("[error] the game did not end within three seconds of the signal; it ends now\n");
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

void FramesStopped() { g_framesStopped = true; }

}  // namespace app
