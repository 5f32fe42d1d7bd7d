#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Opens web addresses in the system's browser. Only http and https
// addresses with a host and no blanks or control characters are opened;
// anything else is refused with a log line. No shell is involved: the
// default opener starts `xdg-open` with the address as its one argument.
class Browser {
 public:
  // False when the address is refused or the browser cannot be started.
  static bool OpenUrl(std::string_view url);
  static bool IsOpenableUrl(std::string_view url);

  // What starts the browser for an address already checked. Tests put a
  // recorder here so that nothing is spawned; null brings back xdg-open.
  using Opener = std::function<bool(const std::string& url)>;
  static void SetOpener(Opener opener);
  // The default opener: posix_spawnp of "xdg-open" with an argument vector.
  static bool SpawnXdgOpen(const std::string& url);
};

}  // namespace engine
