#pragma once
#include <string>
#include <string_view>

namespace engine {

// The remote services the game talks to.
enum class ServiceHost { RemoteConfig, Promotion };

// Where the services live: a base address such as "https://cfg.example.net"
// (a port and a leading path are allowed; a trailing "/" is dropped).
//
// Each comes from its environment variable (named by the game with
// SetEnvironmentNames; none by default) when that is set, even to "", else
// from the settings file "settings.json" in the persistent data folder:
//   { "remoteConfigHost": "https://...", "promotionHost": "https://..." }
// Only https addresses are accepted (plain http to the loopback host only
// after SetAllowLoopbackHttp, for tests); anything else is logged and
// treated as empty. Empty means no service: its addresses are "" and a
// request to "" fails at once.
class ServiceSettings {
 public:
  static constexpr const char* kFileName = "settings.json";
  // The environment variables of the two hosts; empty: not read.
  static void SetEnvironmentNames(std::string remoteConfig, std::string promotion);
  static const std::string& EnvironmentName(ServiceHost service);
  static constexpr const char* kRemoteConfigKey = "remoteConfigHost";
  static constexpr const char* kPromotionKey = "promotionHost";

  // The base address, or "" when the service is not configured.
  static std::string Host(ServiceHost service);
  // The base address followed by `path` ("/api/..."), or "" without a host.
  static std::string Url(ServiceHost service, std::string_view path);

  // Whether `host` is a base address this build accepts.
  static bool IsAcceptableHost(std::string_view host);
  static void SetAllowLoopbackHttp(bool allow);

  // Reads the settings again at the next use (they are read once per data folder).
  static void Reload();
  // Forgets everything, including SetAllowLoopbackHttp (tests).
  static void Reset();
};

}  // namespace engine
