/*
 * Finds the base address of each remote service and hands out request addresses built on it. The
 * first request for a host runs Load, which takes each address from its environment variable or
 * from the settings file, checks it and keeps the result in one shared State. Later requests use
 * that result until the data folder changes or a setter or Reload clears the loaded flag. A
 * rejected address ends up as an empty string, so a misconfigured service is off rather than
 * contacted.
 */
#include "engine/platform/ServiceSettings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

struct State {
  bool loaded = false;
  fs::path loadedFor;
  std::string hosts[2];
  bool allowLoopbackHttp = false;
};
State& S() {
  static State s;
  return s;
}

int Index(ServiceHost h) { return h == ServiceHost::RemoteConfig ? 0 : 1; }
// Held outside State, so the names outlast Reset. Slot 0 is RemoteConfig and slot 1 Promotion, the
// numbering that Index, KeyName and hosts share.
std::string& EnvName(int i) {
  static std::string names[2];
  return names[i];
}
const char* KeyName(int i) { return i == 0 ? ServiceSettings::kRemoteConfigKey : ServiceSettings::kPromotionKey; }

std::string_view DropTrailingSlash(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool IsLoopback(std::string_view host) {
  std::string h(host);
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return h == "127.0.0.1" || h == "localhost" || h == "[::1]";
}

// "host[:port][/path]" after the scheme: a DNS name, an IPv4 address or a
// bracketed IPv6 address; a port of 1 to 5 digits; a path of plain URL
// characters with no query, fragment or user name.
bool ParseAuthority(std::string_view rest, std::string_view* host) {
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  for (unsigned char c : path)
    if (!(std::isalnum(c) || (c != '\0' && std::strchr("/-._~%!$&'()*+,;=:", c)))) return false;

  std::string_view h = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    // At least two characters must stand between the brackets: "[::]" closes at 3 and passes,
    // "[a]" closes at 2 and fails.
    if (close == std::string_view::npos || close < 3) return false;
    h = authority.substr(0, close + 1);
    for (unsigned char c : h.substr(1, h.size() - 2))
      if (!(std::isxdigit(c) || c == ':' || c == '.')) return false;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
  } else {
    size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      h = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (h.empty() || h.front() == '.' || h.front() == '-') return false;
    for (unsigned char c : h)
      if (!(std::isalnum(c) || c == '.' || c == '-')) return false;
  }
  if (port.size() > 5) return false;
  for (unsigned char c : port)
    if (!std::isdigit(c)) return false;
  // The five-digit cap above keeps atoi within int: 65535 passes, 65536 and 99999 do not.
  if (!port.empty() && std::atoi(std::string(port).c_str()) > 65535) return false;
  *host = h;
  return true;
}

bool Acceptable(std::string_view value, bool allowLoopbackHttp) {
  value = DropTrailingSlash(value);
  std::string_view host;
  if (StartsWithNoCase(value, "https://")) return ParseAuthority(value.substr(8), &host);
  if (StartsWithNoCase(value, "http://"))
    return allowLoopbackHttp && ParseAuthority(value.substr(7), &host) && IsLoopback(host);
  return false;
}

// An empty value returns without a warning, as it just means no service. `from` names the source
// in the warning, which leaves the rejected address out.
std::string Checked(std::string_view value, const std::string& from) {
  if (value.empty()) return {};
  if (!Acceptable(value, S().allowLoopbackHttp)) {
    Log::Warning("service host from ", from, " is not an https address; that service is off");
    return {};
  }
  return std::string(DropTrailingSlash(value));
}

std::optional<Json> ReadFile(const fs::path& file) {
  std::error_code ec;
  // A missing file is normal and gives no warning, unlike one that is there but cannot be used.
  if (!fs::exists(file, ec)) return std::nullopt;
  auto size = fs::file_size(file, ec);
  // The limit of 1 << 20 is 1048576 bytes: a file of that size is still read, one byte more is
  // not.
  if (ec || size > kMaxFileBytes) {
    Log::Warning(file.string(), " is unreadable or too large; service hosts are not read from it");
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto json = ParseJson(text.str(), &error);
  if (!json || !json->is_object()) {
    Log::Warning(file.string(), " is not a JSON object", error.empty() ? "" : ": ", error,
                 "; service hosts are not read from it");
    return std::nullopt;
  }
  return json;
}

void Load() {
  State& s = S();
  s.loadedFor = Platform::PersistentDataPath();
  // Set even when reading fails below, so a bad file is logged once and not read again at each
  // Host call.
  s.loaded = true;
  const fs::path file = s.loadedFor / ServiceSettings::kFileName;
  std::optional<Json> json;
  bool fileRead = false;
  for (int i = 0; i < 2; ++i) {
    s.hosts[i].clear();
    const char* env = EnvName(i).empty() ? nullptr : std::getenv(EnvName(i).c_str());
    if (env) {
      s.hosts[i] = Checked(env, EnvName(i));
      continue;
    }
    // The file is read at most once per Load, and not at all when both variables are set.
    if (!fileRead) {
      json = ReadFile(file);
      fileRead = true;
    }
    if (!json || !json->contains(KeyName(i))) continue;
    const Json& v = (*json)[KeyName(i)];
    if (!v.is_string()) {
      Log::Warning("\"", KeyName(i), "\" in ", file.string(), " is not a string; that service is off");
      continue;
    }
    s.hosts[i] = Checked(v.get<std::string>(), std::string("\"") + KeyName(i) + "\" in " + file.string());
  }
}

}  // namespace

void ServiceSettings::SetEnvironmentNames(std::string remoteConfig, std::string promotion) {
  EnvName(0) = std::move(remoteConfig);
  EnvName(1) = std::move(promotion);
  S().loaded = false;
}

const std::string& ServiceSettings::EnvironmentName(ServiceHost service) { return EnvName(Index(service)); }

std::string ServiceSettings::Host(ServiceHost service) {
  State& s = S();
  // The folder is compared too, since the settings file lives in it: moving the data folder makes
  // the old hosts stale.
  if (!s.loaded || s.loadedFor != Platform::PersistentDataPath()) Load();
  return s.hosts[Index(service)];
}

std::string ServiceSettings::Url(ServiceHost service, std::string_view path) {
  std::string host = Host(service);
  if (host.empty()) return {};
  return host + std::string(path);
}

bool ServiceSettings::IsAcceptableHost(std::string_view host) { return Acceptable(host, S().allowLoopbackHttp); }

void ServiceSettings::SetAllowLoopbackHttp(bool allow) {
  S().allowLoopbackHttp = allow;
  // The hosts kept so far were judged under the old setting, so they must be loaded and checked
  // again.
  S().loaded = false;
}

void ServiceSettings::Reload() { S().loaded = false; }

void ServiceSettings::Reset() { S() = State{}; }

}  // namespace engine
