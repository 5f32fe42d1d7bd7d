#pragma once
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/HttpRequest.h"

namespace engine {

class Engine;
struct HttpTransfer;

// The one HTTP client. Requests are made, checked, started and finished on
// the main thread, which polls once per frame in the engine's Input phase;
// libcurl's multi interface runs on a network thread of the client's own,
// which moves the bytes and hands completed transfers over. A poll never
// waits on the network, and finishes what completed only within a small
// share of the frame, the rest on later frames. TLS peer and host checks
// are always on.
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

  // The network thread's side. A transfer handed over is added to curl
  // there; when it completes it is removed from curl and queued as done.
  struct Done {
    HttpTransfer* transfer;
    int curlCode;
  };
  void NetworkLoop();
  // Gives a transfer to the network thread (starting it on first use).
  void Hand(HttpTransfer& t);
  // Takes a handed transfer back: once this returns, curl on the network
  // thread holds it no more and nothing queued names it.
  void TakeBack(HttpTransfer& t);
  void StopNetworkThread();

  void* multi_ = nullptr;  // CURLM*, made on first use; used by the network thread only
  std::thread network_;
  std::mutex mutex_;                  // guards the queues and counters below
  std::condition_variable work_;      // the network thread waits here when curl holds nothing
  std::condition_variable removed_;   // TakeBack waits here
  std::vector<HttpTransfer*> toAdd_;
  std::vector<HttpTransfer*> toRemove_;
  std::deque<Done> done_;
  uint64_t removeAsked_ = 0, removeDone_ = 0;
  bool stopping_ = false;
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
