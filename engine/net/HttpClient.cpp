/*
 * Runs HTTP requests on one background thread while their results are settled on the thread that
 * calls Poll. Start checks a request and either runs it through TryRun or queues it in waiting_.
 * MakeTransfer builds curl's side, Hand passes it to NetworkLoop, and completions come back
 * through done_ to Poll and Finish. Finish follows a redirect, or settles the result and calls
 * Release, which frees the slot and starts waiting requests. The mutex guards the queues between
 * the threads; the request lists are touched only by the calling side, and a transfer belongs to
 * the network thread while it is handed over.
 */
#include "engine/net/HttpClient.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/HttpAddress.h"
#include "engine/net/HttpTransfer.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Five hops are followed; a sixth redirect reply ends the request as a connection error.
constexpr int kMaxRedirects = 5;
// A poll finishes completed transfers (status, checks, the file moved into
// place, curl's handle released) until this much of the frame has gone, at
// least one each time; the rest stay queued in curl for the next frames.
constexpr std::chrono::microseconds kFinishBudget{600};
const HttpOptions kDefaultOptions{};

CURLM* AsMulti(void* m) { return static_cast<CURLM*>(m); }

bool IsTokenChar(unsigned char c) {
  // strchr would also find the terminator, so NUL is ruled out first.
  return std::isalnum(c) || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// A header name must be an HTTP token and a value must not hold a line
// break or NUL, so no header can smuggle in another.
bool HeaderIsWellFormed(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!IsTokenChar(c)) return false;
  for (unsigned char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

bool Is2xx(long s) { return s >= 200 && s < 300; }

std::string CapText(int64_t cap) { return "the reply body is over the cap of " + std::to_string(cap) + " bytes"; }

// The cap and deadline that apply to a request's body.
int64_t BodyCap(const HttpRequest& r, bool toFile) {
  // Only a 2xx reply to a download goes to the file. An error page sent in answer to a download is
  // kept as text and held to the smaller body's option, maxBodyBytes.
  return toFile ? r.options().maxDownloadBytes : r.options().maxBodyBytes;
}
int DeadlineMs(const HttpRequest& r) {
  return r.isDownload() ? r.options().downloadDeadlineMs : r.options().deadlineMs;
}
// Milliseconds left of a request's overall deadline.
int64_t TimeLeftMs(const HttpRequest& r, const HttpTransfer& t) {
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t.started);
  // The start time is set once in TryRun and kept across redirects, so this shrinks over the whole
  // chain: with a deadline of 30000 ms and 12000 spent, 18000 are left. It goes negative once the
  // deadline has passed.
  return static_cast<int64_t>(DeadlineMs(r)) - spent.count();
}

}  // namespace

// ---- HttpTransfer --------------------------------------------------------

HttpTransfer::~HttpTransfer() {
  // Closes the part file but leaves it on disk; DropPart is what deletes it. The easy handle goes
  // before the address and header list it points to, and the transfer must be out of the multi
  // handle by then.
  if (fd >= 0) ::close(fd);
  if (easy) curl_easy_cleanup(easy);
  if (url) curl_url_cleanup(url);
  if (headers) curl_slist_free_all(headers);
}

bool HttpTransfer::OpenPart() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes sure the file is a new one and O_NOFOLLOW keeps a link at that name from being
    // followed. If the name is taken, the leftover is removed and the open is tried once more.
    fd = ::open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return true;
    if (errno != EEXIST) break;
    std::error_code ec;
    fs::remove(partPath, ec);
  }
  fileError = "cannot make " + partPath.string() + ": " + std::strerror(errno);
  return false;
}

void HttpTransfer::DropPart() {
  // Can be called again after the file is gone: fd is then -1 and removing a missing file is no
  // error. Both a failed CommitPart and Finish after it end up here.
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!partPath.empty()) {
    std::error_code ec;
    fs::remove(partPath, ec);
  }
}

bool HttpTransfer::CommitPart(const fs::path& path, std::string* error) {
  // A reply with an empty body never reaches OnBody, so the file is made here and an empty
  // download still leaves an empty file at its target.
  if (fd < 0 && !OpenPart()) {
    *error = fileError;
    return false;
  }
  // The data is flushed before the rename, so the target name does not come to stand for content
  // that is not yet on disk. Until the rename succeeds, a file already at the target stays as it
  // was.
  if (::fsync(fd) != 0) {
    *error = "cannot flush " + partPath.string() + ": " + std::strerror(errno);
    DropPart();
    return false;
  }
  ::close(fd);
  fd = -1;
  std::error_code ec;
  fs::rename(partPath, path, ec);
  if (ec) {
    *error = "cannot rename " + partPath.string() + " to " + path.string() + ": " + ec.message();
    DropPart();
    return false;
  }
  return true;
}

// curl calls this on the network thread for each piece of a body. Returning less than it was given
// makes curl stop the transfer with a write error, so overCap or fileError is set first to let
// Finish tell the real cause.
size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  HttpRequest* r = t->request;
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  const bool toFile = r->download_ && Is2xx(status);
  // The cap is tested before anything is stored. With a cap of 1000, 900 received and a piece of
  // 200, the sum of 1100 is over and none of the piece is kept.
  if (r->received_ + static_cast<int64_t>(n) > BodyCap(*r, toFile)) {
    t->overCap = true;
    return 0;
  }
  r->received_ += static_cast<int64_t>(n);
  curl_off_t length = -1;
  if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) r->contentLength_ = length;

  if (!toFile) {
    r->text_.append(data, n);
    return n;
  }
  if (t->fd < 0 && !t->OpenPart()) return 0;
  size_t done = 0;
  while (done < n) {
    // write may take only part of the data or be interrupted by a signal, so it is repeated from
    // where it stopped.
    ssize_t w = ::write(t->fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      t->fileError = "cannot write " + t->partPath.string() + ": " + std::strerror(errno);
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return n;
}

// ---- HttpClient ----------------------------------------------------------

HttpClient& HttpClient::Instance() {
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }

HttpClient::~HttpClient() {
  // The order matters: taking a transfer back needs an answer from the network thread, so
  // everything is aborted while it still runs. The multi handle is freed last because that thread
  // uses it until it is joined.
  AbortAll();
  StopNetworkThread();
  if (multi_) curl_multi_cleanup(AsMulti(multi_));
}

void* HttpClient::multi() {
  if (!multi_) multi_ = curl_multi_init();
  return multi_;
}

void HttpClient::Install() {
  if (!Engine::HasCurrent()) return;
  Engine& e = Engine::Current();
  // Start calls this for every request, so a second call on the same engine must not add a second
  // Poll. The shutdown hook clears the mark, which lets a later engine be installed on even if it
  // has the same address.
  if (installedOn_ == &e) return;
  installedOn_ = &e;
  e.AddSystem(Engine::Phase::Input, [this] { Poll(); });
  e.OnShutdown([this] {
    AbortAll();
    installedOn_ = nullptr;
  });
}

void HttpClient::Reset() {
  AbortAll();
  defaults_ = HttpOptions{};
  allowLoopbackHttp_ = false;
  maxPerHost_ = kMaxPerHost;
  maxTransfers_ = kMaxTransfers;
  cleanedFolders_.clear();
}

void HttpClient::SetTransferLimits(size_t perHost, size_t total) {
  // A limit of zero would keep TryRun from ever starting a request, so the least is one. Lowering
  // a limit leaves running transfers alone; raising one starts waiting requests at once.
  maxPerHost_ = std::max<size_t>(1, perHost);
  maxTransfers_ = std::max<size_t>(1, total);
  RunWaiting();
}

void HttpClient::Start(const std::shared_ptr<HttpRequest>& r) {
  Install();
  r->state_ = HttpRequest::State::Sending;
  // A refused request is not finished on the spot. It goes to finishing_ with its result set and
  // its state still Sending, and the next Poll makes it Done, so callers see a refusal arrive in
  // the same way as a reply.
  auto refuse = [&](HttpResult result, std::string why) {
    r->result_ = result;
    r->error_ = std::move(why);
    finishing_.push_back(r);
  };

  // Out-of-range limits fall back to the defaults, so a request can never
  // lose its timeouts.
  HttpOptions& o = r->options_;
  if (o.connectTimeoutMs < 1) o.connectTimeoutMs = kDefaultOptions.connectTimeoutMs;
  if (o.lowSpeedBytesPerSecond < 1) o.lowSpeedBytesPerSecond = kDefaultOptions.lowSpeedBytesPerSecond;
  if (o.lowSpeedSeconds < 1) o.lowSpeedSeconds = kDefaultOptions.lowSpeedSeconds;
  if (o.maxBodyBytes < 1) o.maxBodyBytes = kDefaultOptions.maxBodyBytes;
  if (o.maxDownloadBytes < 1) o.maxDownloadBytes = kDefaultOptions.maxDownloadBytes;
  if (o.deadlineMs < 1) o.deadlineMs = kDefaultOptions.deadlineMs;
  if (o.downloadDeadlineMs < 1) o.downloadDeadlineMs = kDefaultOptions.downloadDeadlineMs;

  AddressCheck check = CheckHttpAddress(r->url_, allowLoopbackHttp_);
  if (!check.allowed) {
    if (!r->url_.empty()) Log::Warning("HTTP request refused: ", check.reason);
    return refuse(HttpResult::Refused, std::move(check.reason));
  }
  for (const auto& [name, value] : r->headers_)
    if (!HeaderIsWellFormed(name, value)) {
      Log::Warning("HTTP request refused: a request header is malformed");
      return refuse(HttpResult::Refused, "a request header has a malformed name or value");
    }

  if (r->download_) {
    const fs::path& path = r->downloadPath_;
    if (path.empty() || !path.has_filename()) return refuse(HttpResult::Refused, "the download has no file name");
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (ec) return refuse(HttpResult::DataError, "cannot make the folder of " + path.string() + ": " + ec.message());
  }
  {
    CURLU* u = curl_url();
    if (!u || curl_url_set(u, CURLUPART_URL, r->url_.c_str(), 0) != CURLUE_OK) {
      if (u) curl_url_cleanup(u);
      return refuse(HttpResult::Refused, "the address cannot be used");
    }
    char* host = nullptr;
    char* port = nullptr;
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    r->hostKey_ = std::string(host ? host : "") + ":" + (port ? port : "");
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
  }
  // Waiting requests hold no curl handle, socket or file.
  if (!waiting_.empty() || !TryRun(r)) waiting_.push_back(r);
}

// curl's side of a request, made when it runs; null (with the reason) when
// it cannot be made.
std::unique_ptr<HttpTransfer> HttpClient::MakeTransfer(HttpRequest& req, std::string* why) {
  HttpRequest* r = &req;
  const HttpOptions& o = r->options_;
  auto t = std::make_unique<HttpTransfer>(r);
  if (r->download_) {
    // Each transfer writes a file of its own beside the target, so that two
    // downloads to one path never write, remove or rename each other's.
    RemoveStaleParts(r->downloadPath_);
    t->partPath = r->downloadPath_;
    // The number differs for each transfer of this client: a download to "map.png" may write
    // "map.png.7.part" and the next one "map.png.8.part".
    t->partPath += "." + std::to_string(++partSerial_) + ".part";
  }

  t->url = curl_url();
  t->easy = curl_easy_init();
  // On failure the unique_ptr frees whatever was made so far, as HttpTransfer's destructor skips
  // the handles that are null.
  if (!t->url || !t->easy || curl_url_set(t->url, CURLUPART_URL, r->url_.c_str(), 0) != CURLUE_OK) {
    *why = "the address cannot be used";
    return nullptr;
  }

  // A caller's own Expect header, in any letter case, is left to stand; the empty one is added
  // only when there is none.
  bool userExpect = false;
  for (const auto& [name, value] : r->headers_) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;  // "Name;" sends an empty value
    t->headers = curl_slist_append(t->headers, line.c_str());
    userExpect |= name.size() == 6 && strncasecmp(name.c_str(), "Expect", 6) == 0;
  }
  if (!userExpect) t->headers = curl_slist_append(t->headers, "Expect:");  // no 100-continue round trip

  CURL* e = t->easy;
  // NetworkLoop gets from a finished easy handle back to its transfer through this pointer. The
  // transfer lives on the heap, so the address holds when the unique_ptr is moved into the
  // request.
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_CURLU, t->url);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by hand, each hop checked
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, o.caFile.c_str());
  // curl runs on a thread of its own here, and signals for its timeouts would act on the whole
  // process.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Requests to this machine go straight to it even when the environment names a proxy.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(o.lowSpeedBytesPerSecond));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(o.lowSpeedSeconds));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(DeadlineMs(*r)));
  // Stops a reply whose announced length is over the cap before its body is read. OnBody counts
  // the bytes as well, for replies that announce no length and for error replies to downloads,
  // which have the other cap.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(BodyCap(*r, r->download_)));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  if (r->method_ == HttpMethod::Post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body_.size()));
    // curl keeps this pointer and makes no copy, so body_ must not change while the transfer
    // exists. The size is given separately, so the body may hold NUL bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->body_.data());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  return t;
}

bool HttpClient::IsLivePart(const fs::path& p) const {
  return std::any_of(active_.begin(), active_.end(),
                     [&](const std::shared_ptr<HttpRequest>& r) { return r->transfer_ && r->transfer_->partPath == p; });
}

void HttpClient::RemoveStaleParts(const fs::path& path) {
  // An older client's "<name>.part" of this very target.
  std::error_code ec;
  fs::path legacy = path;
  legacy += ".part";
  fs::remove(legacy, ec);
  // Partial files of an earlier run ("<name>.<n>.part") are looked for once
  // per folder and run: listing the folder at every download would cost a
  // full cache folder per file.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!cleanedFolders_.insert(folder.string()).second) return;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() < 7 || n.compare(n.size() - 5, 5, ".part") != 0) continue;
    // Walks back over the digits before ".part" and wants a dot and a name before them.
    // "map.12.part" matches and is removed unless a running transfer writes it; "map.part",
    // "map12.part" and "12.part" are left alone.
    size_t digits = n.size() - 5;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(n[digits - 1]))) --digits;
    if (digits == n.size() - 5 || digits == 0 || n[digits - 1] != '.') continue;
    if (IsLivePart(it->path())) continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

// False means only that there is no free slot, and the request must stay queued or be queued. True
// means it is dealt with: it runs, or it failed and sits in finishing_. The limits are tested
// before any handle is made, so a request that has to wait costs nothing.
bool HttpClient::TryRun(const std::shared_ptr<HttpRequest>& r) {
  if (active_.size() >= maxTransfers_) return false;
  if (auto h = perHost_.find(r->hostKey_); h != perHost_.end() && h->second >= maxPerHost_) return false;
  auto fail = [&](HttpResult result, std::string why) {
    r->transfer_.reset();
    r->result_ = result;
    r->error_ = std::move(why);
    finishing_.push_back(r);
    return true;
  };
  std::string why;
  r->transfer_ = MakeTransfer(*r, &why);
  if (!r->transfer_) return fail(HttpResult::Refused, why);
  HttpTransfer& t = *r->transfer_;
  // The network thread reads multi_ when it starts, so the handle has to exist before Hand can
  // start it.
  if (!multi()) return fail(HttpResult::ConnectionError, "the request cannot be started");
  ++perHost_[r->hostKey_];
  t.started = std::chrono::steady_clock::now();
  active_.push_back(r);
  Hand(t);
  return true;
}

void HttpClient::RunWaiting() {
  for (auto it = waiting_.begin(); it != waiting_.end() && active_.size() < maxTransfers_;) {
    const std::shared_ptr<HttpRequest> r = *it;
    // A request whose host is full is passed over, not waited for. If host A is at its limit and
    // the queue is A, A, B, then B starts and both A requests keep their order.
    if (TryRun(r)) {
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpClient::Poll() {
  if (active_.empty() && finishing_.empty()) return;

  if (!finishing_.empty()) {
    std::vector<std::shared_ptr<HttpRequest>> done;
    done.swap(finishing_);
    for (auto& r : done) r->state_ = HttpRequest::State::Done;
  }
  if (active_.empty()) return;

  // What the network thread completed, within the budget (at least one).
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    Done d;
    {
      // Never waits for the network thread: what it holds now is taken
      // at the next poll.
      std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
      // Not getting the lock ends this poll without blocking the frame; completions stay in done_
      // in the order they came.
      if (!lock.owns_lock() || done_.empty()) return;
      d = done_.front();
      done_.pop_front();
    }
    d.transfer->handed = false;  // curl let go of it on the network thread
    // Called with the mutex released, because finishing can hand over another transfer, a redirect
    // or a waiting request, and Hand locks the same mutex.
    Finish(d.transfer->request, d.curlCode);
    if (std::chrono::steady_clock::now() - start >= kFinishBudget) return;
  }
}

void HttpClient::Hand(HttpTransfer& t) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread is started with the first transfer and then kept, so a client that sends nothing
    // has no thread.
    if (!network_.joinable()) {
      stopping_ = false;
      network_ = std::thread([this] { NetworkLoop(); });
    }
    toAdd_.push_back(&t);
    t.handed = true;
  }
  // The thread sleeps in one of two places: on work_ when it holds no transfers, or in
  // curl_multi_poll when it does. Both are woken, since this side does not know which it is in.
  work_.notify_one();
  curl_multi_wakeup(AsMulti(multi_));
}

// Once this returns, the network thread no longer touches the transfer, so its file can be closed
// and its handles freed. The transfer may be still queued, already completed, or inside curl; only
// the last case has to wait for the other thread. Must be called without the mutex held.
void HttpClient::TakeBack(HttpTransfer& t) {
  if (!t.handed) return;
  auto dropDone = [&] {
    auto d = std::find_if(done_.begin(), done_.end(), [&](const Done& x) { return x.transfer == &t; });
    if (d == done_.end()) return false;
    done_.erase(d);
    return true;
  };
  std::unique_lock<std::mutex> lock(mutex_);
  t.handed = false;
  if (auto a = std::find(toAdd_.begin(), toAdd_.end(), &t); a != toAdd_.end()) {
    toAdd_.erase(a);  // never reached curl
    return;
  }
  if (dropDone()) return;  // curl is done with it already
  toRemove_.push_back(&t);
  // The ticket is drawn under the same lock as the push, so it equals the transfer's place among
  // all removals asked for. If 7 were asked before, this one waits until removeDone_ reaches 8.
  const uint64_t ticket = ++removeAsked_;
  lock.unlock();
  curl_multi_wakeup(AsMulti(multi_));
  lock.lock();
  removed_.wait(lock, [&] { return removeDone_ >= ticket; });
  dropDone();  // it may have completed while the request to remove it was on its way
}

void HttpClient::StopNetworkThread() {
  if (!network_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that the thread cannot test the condition, miss the change and then
    // sleep through the notification.
    stopping_ = true;
  }
  work_.notify_one();
  curl_multi_wakeup(AsMulti(multi_));
  network_.join();
}

// The network thread: the only one that calls curl's multi handle (but for
// its wake-up) and, through curl, the body callback.
void HttpClient::NetworkLoop() {
  CURLM* m = AsMulti(multi_);
  std::vector<HttpTransfer*> add, remove;
  size_t held = 0;  // transfers in curl now
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // With nothing in curl there is no socket to wait on, so the thread sleeps until there is
      // work. With transfers running it only collects what is queued and goes on to drive them.
      if (held == 0)
        work_.wait(lock, [&] { return stopping_ || !toAdd_.empty() || !toRemove_.empty(); });
      if (stopping_) return;  // the client took every transfer back first
      add.swap(toAdd_);
      remove.swap(toRemove_);
    }
    for (HttpTransfer* t : remove) {
      // The transfer may have completed before the removal was read. It is skipped here but still
      // counted below, or TakeBack would wait forever.
      if (!t->inMulti) continue;
      curl_multi_remove_handle(m, t->easy);
      t->inMulti = false;
      --held;
    }
    if (!remove.empty()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted only after curl has let go of the handles, because the waiting side may free the
        // transfers as soon as it sees the number.
        removeDone_ += remove.size();
      }
      removed_.notify_all();
      remove.clear();
    }
    for (HttpTransfer* t : add) {
      if (curl_multi_add_handle(m, t->easy) == CURLM_OK) {
        t->inMulti = true;
        ++held;
      } else {
        std::lock_guard<std::mutex> lock(mutex_);
        // A transfer that curl will not take is reported as a completion with an error code, so
        // Finish ends the request and its slot is freed.
        done_.push_back({t, static_cast<int>(CURLE_FAILED_INIT)});
      }
    }
    add.clear();
    if (held == 0) continue;

    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      const int code = static_cast<int>(msg->data.result);  // read before the message goes with the handle
      void* p = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &p);
      curl_multi_remove_handle(m, easy);
      --held;
      if (!p) continue;
      auto* t = static_cast<HttpTransfer*>(p);
      // Cleared before the entry is queued: once it is in done_, the other side may free the
      // transfer or hand it over again for a redirect.
      t->inMulti = false;
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back({t, code});
    }
    // Until a socket is ready, curl's next timeout, or a wake-up.
    curl_multi_poll(m, nullptr, 0, 1000, nullptr);
  }
}

// Settles one completed transfer. curl's own failure is looked at first, then redirects, the
// status and the length; the file is moved into place last, so the target changes only when
// everything else has passed.
void HttpClient::Finish(HttpRequest* r, int curlCode) {
  HttpTransfer& t = *r->transfer_;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r->responseCode_ = status;
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) r->contentLength_ = length;

  HttpResult result = HttpResult::Success;
  std::string error;
  const auto code = static_cast<CURLcode>(curlCode);
  if (code != CURLE_OK) {
    // Comes before the other causes because a body stopped by OnBody reaches curl as a plain write
    // error, whose text would hide that the cap was the reason.
    if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
      const bool toFile = r->download_ && Is2xx(status);
      result = HttpResult::DataError;
      error = CapText(BodyCap(*r, toFile));
      if (toFile) Log::Warning("HTTP download to ", r->downloadPath_.string(), " stopped: ", error);
      else Log::Warning("HTTP reply dropped: ", error);
    } else if (!t.fileError.empty()) {
      result = HttpResult::DataError;
      error = t.fileError;
    } else {
      result = HttpResult::ConnectionError;
      error = t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(code));
      if (code == CURLE_OPERATION_TIMEDOUT) error = "timed out: " + error;
    }
  } else if (status >= 300 && status < 400 && r->method_ == HttpMethod::Get) {
    char* location = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (location && *location) {
      std::string to = location;  // curl's copy goes with the next option change
      if (t.redirects >= kMaxRedirects) {
        result = HttpResult::ConnectionError;
        error = "too many redirects";
      } else if (AddressCheck c = CheckHttpAddress(to, allowLoopbackHttp_); !c.allowed) {
        result = HttpResult::Refused;
        error = "redirect refused: " + c.reason;
      } else if (TimeLeftMs(*r, t) < 1) {
        result = HttpResult::ConnectionError;
        error = "timed out: the deadline passed while following redirects";
      } else if (FollowRedirect(r, to)) {
        return;
      } else {
        result = HttpResult::ConnectionError;
        error = "the redirect cannot be followed";
      }
    } else {
      // A 3xx reply that names no place to go, such as 304, ends as an HTTP error. So does every
      // 3xx reply to a POST, through the branch below, since only GET requests are redirected.
      result = HttpResult::HttpError;
      error = "HTTP " + std::to_string(status);
    }
  } else if (!Is2xx(status)) {
    result = HttpResult::HttpError;
    error = "HTTP " + std::to_string(status);
  } else if (r->contentLength_ >= 0 && r->received_ != r->contentLength_) {
    // A reply that announced no length has -1 here and skips this test.
    result = HttpResult::DataError;
    error = "the body is shorter than announced";
  } else if (r->download_ && !t.CommitPart(r->downloadPath_, &error)) {
    result = HttpResult::DataError;
  }

  if (result != HttpResult::Success && r->download_) t.DropPart();
  r->result_ = result;
  r->error_ = std::move(error);
  Release(r);
}

// Sends the same easy handle to the new address. The request keeps its place in active_ and its
// slot under the first host's key. When this returns false the transfer is unchanged and Finish
// reports the failure.
bool HttpClient::FollowRedirect(HttpRequest* r, const std::string& to) {
  HttpTransfer& t = *r->transfer_;
  CURLU* next = curl_url();
  if (!next || curl_url_set(next, CURLUPART_URL, to.c_str(), 0) != CURLUE_OK) {
    if (next) curl_url_cleanup(next);
    return false;
  }
  // The deadline covers the whole exchange, so each hop gets what is left.
  const int64_t left = TimeLeftMs(*r, t);
  if (left < 1) {
    curl_url_cleanup(next);
    return false;
  }
  // Curl let go of the handle when it completed; it is handed over again.
  curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
  // The handle is pointed at the new address before the old one is freed, as it only refers to the
  // address object.
  curl_easy_setopt(t.easy, CURLOPT_CURLU, next);
  curl_url_cleanup(t.url);
  t.url = next;
  ++t.redirects;
  t.errbuf[0] = '\0';
  // The body of the redirect reply is thrown away, so the cap and the length test apply to the
  // next reply alone. No part file needs undoing, because OnBody opens one only for a 2xx status.
  r->text_.clear();
  r->received_ = 0;
  r->contentLength_ = -1;
  r->responseCode_ = 0;
  Hand(t);
  return true;
}

void HttpClient::Release(HttpRequest* r) {
  if (r->transfer_) {
    // curl must let go of the handle before the transfer is destroyed. After Finish this returns
    // at once, as Poll has already cleared the handed mark.
    TakeBack(*r->transfer_);
    r->transfer_.reset();
  }
  r->state_ = HttpRequest::State::Done;
  // Last: this may drop the final reference to the request.
  std::shared_ptr<HttpRequest> keep;
  auto it = std::find_if(active_.begin(), active_.end(), [r](const auto& p) { return p.get() == r; });
  if (it != active_.end()) {
    // Only active requests are counted per host, so a waiting one leaves the count alone. A host
    // that falls to zero is erased, which keeps the map to hosts in use.
    if (auto h = perHost_.find(r->hostKey_); h != perHost_.end() && --h->second == 0) perHost_.erase(h);
    keep = std::move(*it);
    // The order of active_ carries no meaning, so the last entry fills the gap. The request itself
    // lives in keep until the end, after RunWaiting, and callers must not use r afterwards unless
    // they hold a reference.
    std::swap(*it, active_.back());
    active_.pop_back();
  } else if (auto w = std::find_if(waiting_.begin(), waiting_.end(), [r](const auto& p) { return p.get() == r; });
             w != waiting_.end()) {
    keep = std::move(*w);
    waiting_.erase(w);
  }
  RunWaiting();
}

void HttpClient::Abort(HttpRequest* r) {
  // The reference keeps the request alive through Release, which drops the client's own. The
  // request must therefore be owned by a shared_ptr.
  auto keep = r->shared_from_this();
  r->result_ = HttpResult::Aborted;
  r->error_ = "aborted";
  auto f = std::find(finishing_.begin(), finishing_.end(), keep);
  // A request in finishing_ has no transfer and no slot, so taking it off the list is enough.
  if (f != finishing_.end()) {
    finishing_.erase(f);
    r->state_ = HttpRequest::State::Done;
    return;
  }
  if (r->transfer_) {
    TakeBack(*r->transfer_);  // the body callback writes no more
    if (r->download_) r->transfer_->DropPart();
  }
  Release(r);
}

// Waiting requests go before the active ones, since each slot that an ending transfer frees would
// otherwise be given to the next request in the queue.
void HttpClient::AbortAll() {
  while (!finishing_.empty()) finishing_.back()->Abort();
  while (!waiting_.empty()) waiting_.back()->Abort();
  while (!active_.empty()) active_.back()->Abort();
}

}  // namespace engine
