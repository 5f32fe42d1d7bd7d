#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/HttpRequest.h"

namespace engine {

class Engine;
struct HttpTransfer;

// The one HTTP client: libcurl's multi interface driven from the main thread.
// It polls once per frame in the engine's Input phase; a poll never waits on
// the network. TLS peer and host checks are always on.
//
// Only a few transfers run at once, per host and in all; requests sent
// beyond that wait their turn in the order sent (their deadlines start when
// they run), so a burst of requests never opens a connection and a TLS
// handshake each in one frame.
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
  // Sent and not done: running, waiting their turn, or refused.
  size_t inFlight() const { return active_.size() + finishing_.size() + waiting_.size(); }
  // Transfers running now (at most maxTransfers(), and maxPerHost() per host).
  size_t running() const { return active_.size(); }
  size_t waiting() const { return waiting_.size(); }
  static constexpr size_t kMaxPerHost = 4;
  static constexpr size_t kMaxTransfers = 8;
  size_t maxPerHost() const { return maxPerHost_; }
  size_t maxTransfers() const { return maxTransfers_; }
  // Bounds of the transfers that run at once (at least 1 each).
  void SetTransferLimits(size_t perHost, size_t total);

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
  // Hands the transfer to curl now when the bounds allow it.
  bool TryRun(const std::shared_ptr<HttpRequest>& r);
  // Runs waiting requests, in order, while the bounds allow it.
  void RunWaiting();
  std::unique_ptr<HttpTransfer> MakeTransfer(HttpRequest& r, std::string* why);
  bool IsLivePart(const std::filesystem::path& p) const;
  void RemoveStaleParts(const std::filesystem::path& path);
  void* multi();

  void* multi_ = nullptr;  // CURLM*, made on first use
  std::vector<std::shared_ptr<HttpRequest>> active_;     // handed to curl
  std::vector<std::shared_ptr<HttpRequest>> finishing_;  // refused at Send, done at the next poll
  std::deque<std::shared_ptr<HttpRequest>> waiting_;     // ready, waiting for room
  std::unordered_map<std::string, size_t> perHost_;     // running transfers by host
  size_t maxPerHost_ = kMaxPerHost;
  size_t maxTransfers_ = kMaxTransfers;
  uint64_t partSerial_ = 0;  // names each download's own partial file
  std::unordered_set<std::string> cleanedFolders_;  // folders whose old partial files are gone
  HttpOptions defaults_;
  bool allowLoopbackHttp_ = false;
  Engine* installedOn_ = nullptr;
};

}  // namespace engine
