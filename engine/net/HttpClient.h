#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/HttpRequest.h"

namespace engine {

class Engine;

// The one HTTP client: libcurl's multi interface driven from the main thread.
// It polls once per frame in the engine's Input phase; a poll never waits on
// the network. TLS peer and host checks are always on.
class HttpClient {
 public:
  static HttpClient& Instance();

  // Polls in the current engine's Input phase from now on. The first Send
  // does this by itself; when the engine shuts down every request in flight
  // is aborted.
  void Install();
  // One non-blocking step: moves data and finishes what has completed.
  void Poll();
  // Aborts every request in flight.
  void AbortAll();
  size_t inFlight() const { return active_.size() + finishing_.size(); }

  // The options new requests start with.
  HttpOptions& defaultOptions() { return defaults_; }
  // Plain http to the loopback host, for tests against a local server.
  void SetAllowLoopbackHttp(bool allow) { allowLoopbackHttp_ = allow; }
  bool allowLoopbackHttp() const { return allowLoopbackHttp_; }
  // Aborts everything and restores the defaults (tests).
  void Reset();

  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

 private:
  friend class HttpRequest;
  HttpClient();
  void Start(const std::shared_ptr<HttpRequest>& r);
  void Abort(HttpRequest* r);
  void Finish(HttpRequest* r, int curlCode);
  bool FollowRedirect(HttpRequest* r, const std::string& to);
  void Release(HttpRequest* r);
  void* multi();

  void* multi_ = nullptr;  // CURLM*, made on first use
  std::vector<std::shared_ptr<HttpRequest>> active_;     // handed to curl
  std::vector<std::shared_ptr<HttpRequest>> finishing_;  // refused at Send, done at the next poll
  HttpOptions defaults_;
  bool allowLoopbackHttp_ = false;
  Engine* installedOn_ = nullptr;
};

}  // namespace engine
