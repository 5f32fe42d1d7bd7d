/*
 * Decides whether a URL may be requested, from the scheme and host that curl's own URL parser
 * finds in it. CheckHttpAddress turns away empty text and control characters before parsing, and
 * each refusal carries a reason for the caller to log or show.
 */
#include "engine/net/HttpAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// One part of a parsed address, or "" when it has none.
std::string Part(CURLU* u, CURLUPart part) {
  // curl allocates the text, so it is copied and then released with curl_free.
  char* p = nullptr;
  if (curl_url_get(u, part, &p, 0) != CURLUE_OK || !p) return {};
  std::string s = p;
  curl_free(p);
  return s;
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  std::string h = Lower(host);
  return h == "127.0.0.1" || h == "localhost" || h == "::1" || h == "[::1]";
}

AddressCheck CheckHttpAddress(std::string_view url, bool allowLoopbackHttp) {
  if (url.empty()) return {false, "no address (the service is not configured)"};
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return {false, "the address holds blanks or control characters"};

  // The same parser that curl connects with, so what is checked is what is used.
  CURLU* u = curl_url();
  if (!u) return {false, "out of memory"};
  const std::string text(url);
  // Without a flag to guess the scheme, "example.com/a" is malformed here and not taken as http.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, text.c_str(), 0);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(u);
    return {false, std::string("malformed address: ") + curl_url_strerror(rc)};
  }
  const std::string scheme = Lower(Part(u, CURLUPART_SCHEME));
  const std::string host = Part(u, CURLUPART_HOST);
  curl_url_cleanup(u);

  if (host.empty()) return {false, "the address names no host"};
  if (scheme == "https") return {true, {}};
  if (scheme == "http") {
    if (IsLoopbackHost(host) && allowLoopbackHttp) return {true, {}};
    return {false, "plain http to " + host + " is refused; use https"};
  }
  return {false, "scheme '" + scheme + "' is refused; use https"};
}

}  // namespace engine
