#pragma once
#include <string>
#include <string_view>

namespace engine {

// Whether the HTTP client may reach an address. Only https is allowed, and
// plain http only to this machine's loopback host (127.0.0.1, ::1,
// localhost) when `allowLoopbackHttp` is set, which only tests do.
struct AddressCheck {
  bool allowed = false;
  std::string reason;  // why it was refused; names the scheme and host, never the path or query
};

AddressCheck CheckHttpAddress(std::string_view url, bool allowLoopbackHttp);

// 127.0.0.1, ::1 (bracketed or not) and localhost, in any letter case.
bool IsLoopbackHost(std::string_view host);

}  // namespace engine
