/*
 * Checks web addresses and hands accepted ones to a replaceable opener. OpenUrl runs IsOpenableUrl
 * first, then calls the function stored by SetOpener, or SpawnXdgOpen when that slot is empty. A
 * true result from SpawnXdgOpen means only that the process started, since its exit status is
 * dropped.
 */
#include "engine/platform/Browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {
namespace {

Browser::Opener& CurrentOpener() {
  static Browser::Opener opener;
  return opener;
}

// Only `s` is lowered, so `prefix` must already be lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool Browser::IsOpenableUrl(std::string_view url) {
  size_t rest;
  if (StartsWithNoCase(url, "https://")) rest = 8;
  else if (StartsWithNoCase(url, "http://")) rest = 7;
  else return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  // The host: everything up to the first '/', '?' or '#', which must not be empty.
  size_t end = url.find_first_of("/?#", rest);
  return (end == std::string_view::npos ? url.size() : end) > rest;
}

bool Browser::OpenUrl(std::string_view url) {
  if (!IsOpenableUrl(url)) {
    Log::Warning("OpenUrl refused: only http and https addresses are opened");
    return false;
  }
  const std::string u(url);
  Opener& o = CurrentOpener();
  return o ? o(u) : SpawnXdgOpen(u);
}

void Browser::SetOpener(Opener opener) { CurrentOpener() = std::move(opener); }

bool Browser::SpawnXdgOpen(const std::string& url) {
  // argv wants writable char pointers, hence the local copies, which outlive the spawn call.
  std::string program = "xdg-open";
  std::string arg = url;
  char* argv[] = {program.data(), arg.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The game may ignore SIGPIPE; the browser starts with the default.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so rc and not errno goes to strerror.
  if (rc != 0) {
    Log::Warning("the browser cannot be started: xdg-open: ", std::strerror(rc));
    return false;
  }
  // xdg-open hands the address to the browser and exits; reap it off the main thread.
  std::thread([pid] {
    // waitpid is repeated when a signal interrupts it; otherwise the ended child could stay a
    // zombie.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace engine
