#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/time/Routine.h"

namespace engine {

enum class HttpMethod { Get, Post };

// How a request ended. Everything but Success is a failure with an error text.
enum class HttpResult {
  InProgress,       // not finished yet (or not sent)
  Success,          // a 2xx reply, whole
  ConnectionError,  // no connection, a timeout, a TLS failure, a cut or garbled reply
  HttpError,        // the server answered with a status outside 2xx
  DataError,        // the body is over the cap, shorter than announced, or its file cannot be written
  Refused,          // not sent: the address or a header is not allowed, or no service is configured
  Aborted,          // stopped by Abort or by the engine shutting down
};
const char* HttpResultName(HttpResult r);

// Limits of one request. A stalled server ends in a failure: either the
// connection is not made within `connectTimeoutMs`, or fewer than
// `lowSpeedBytesPerSecond` arrive per second for `lowSpeedSeconds`. A server
// that trickles just fast enough still ends at the overall deadline, counted
// from Send across redirects. A reply read into memory and a download to
// disk each have their own size cap and deadline; a body over its cap ends
// the request as DataError, a deadline passed as ConnectionError.
struct HttpOptions {
  int connectTimeoutMs = 15000;
  int lowSpeedBytesPerSecond = 1;
  int lowSpeedSeconds = 30;
  int64_t maxBodyBytes = int64_t(4) << 20;        // 4 MiB: a reply held in memory
  int64_t maxDownloadBytes = int64_t(1) << 30;    // 1 GiB: a download's file
  int deadlineMs = 60000;                         // a reply held in memory
  int downloadDeadlineMs = 30 * 60 * 1000;        // a download
  // Certificates (PEM) trusted instead of the system's, such as a test
  // server's own; "" for the system's. Checks stay on either way.
  std::string caFile;
};

class HttpRequest;
struct HttpTransfer;

// What a routine waits on: `co_await request->Send();` goes on once the
// request is done, at the earliest in the next frame.
struct HttpWait {
  std::shared_ptr<HttpRequest> request;
  bool await_ready() const noexcept;
  void await_suspend(Routine::Handle h) const;
  HttpRequest& await_resume() const noexcept { return *request; }
};

// One HTTP exchange, sent and finished by the HttpClient on the main thread
// (the bytes move on the client's network thread).
// Requests are made by the factories and shared: the client keeps a sent
// request alive until it is done, so a reply nobody reads can be dropped.
//
// A GET follows redirects (at most 5), each hop checked like the first
// address; a POST never does. A download streams a 2xx body into a file of
// its own beside `path` ("<path>.<n>.part") and renames it to `path` only
// when it is whole (every byte its length announced), so a file under its
// final name is always complete; nothing else is written. A download removes
// the old "<path>.part" of its target, and the first download into a folder
// in a run the partial files that cut downloads of earlier runs left there.
class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
 public:
  static std::shared_ptr<HttpRequest> Get(std::string url);
  // A POST of `body` as it is; `contentType` becomes the first header ("" for none).
  static std::shared_ptr<HttpRequest> Post(std::string url, std::string body, std::string contentType = "application/json");
  // A GET whose body goes to the file `path` (its folder is made when missing).
  static std::shared_ptr<HttpRequest> Download(std::string url, std::filesystem::path path);

  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Before Send: a header sent in the order given; a second one with the same
  // name (letter case ignored) replaces the first in its place.
  void SetRequestHeader(std::string name, std::string value);
  const std::vector<std::pair<std::string, std::string>>& requestHeaders() const { return headers_; }
  // Before Send. Starts as the client's default options.
  HttpOptions& options() { return options_; }
  const HttpOptions& options() const { return options_; }

  // Hands the request to the client. Nothing blocks: the exchange runs while
  // the engine polls, and a refused request is done at the next poll. A
  // second Send does nothing.
  HttpWait Send();
  // Stops the request now: it is done as Aborted and a partial download is removed.
  void Abort();
  // Waiting on a request sends it first when it was not sent.
  HttpWait operator co_await();

  const std::string& url() const { return url_; }
  HttpMethod method() const { return method_; }
  const std::filesystem::path& downloadPath() const { return downloadPath_; }
  bool isDownload() const { return download_; }

  bool isSent() const { return state_ != State::Created; }
  bool isDone() const { return state_ == State::Done; }
  bool succeeded() const { return state_ == State::Done && result_ == HttpResult::Success; }
  bool failed() const { return state_ == State::Done && result_ != HttpResult::Success; }
  HttpResult result() const { return state_ == State::Done ? result_ : HttpResult::InProgress; }
  // The final HTTP status, 0 when no reply came.
  long responseCode() const { return responseCode_; }
  // The reply body (for a download, the body of a reply that was not saved),
  // once done: while the request runs it is being written on the client's
  // network thread.
  const std::string& text() const { return text_; }
  // Why the request failed; empty on success.
  const std::string& error() const { return error_; }
  // 0..1 of the announced length; 1 once succeeded; 0 while the length is unknown.
  float downloadProgress() const;
  int64_t downloadedBytes() const { return received_; }

 private:
  friend class HttpClient;
  friend struct HttpTransfer;
  enum class State { Created, Sending, Done };
  struct Key {};

 public:
  HttpRequest(Key, HttpMethod m, std::string url);

 private:
  std::string url_;
  HttpMethod method_;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::filesystem::path downloadPath_;
  bool download_ = false;
  HttpOptions options_;

  State state_ = State::Created;
  HttpResult result_ = HttpResult::InProgress;
  long responseCode_ = 0;
  std::string text_;
  std::string error_;
  // Written by the client's network thread while the body arrives.
  std::atomic<int64_t> received_{0};
  std::atomic<int64_t> contentLength_{-1};

  std::string hostKey_;                     // "host:port" of the address, for the per-host bound
  std::unique_ptr<HttpTransfer> transfer_;  // curl's side, while running
};

inline bool HttpWait::await_ready() const noexcept { return !request || request->isDone(); }

}  // namespace engine
