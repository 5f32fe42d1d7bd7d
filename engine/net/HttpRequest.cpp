/*
 * Builds HTTP requests and carries each from creation to a result the caller can wait on. The
 * factories fill in a request, headers may change until it is sent, and Send passes it to the
 * shared client, which does the exchange. The state moves from Created to Done, and that one field
 * decides whether Send, Abort and header changes still act.
 */
#include "engine/net/HttpRequest.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpTransfer.h"

namespace engine {
namespace {

// The unsigned char parameters matter: tolower on a negative char is undefined.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

const char* HttpResultName(HttpResult r) {
  switch (r) {
    case HttpResult::InProgress: return "InProgress";
    case HttpResult::Success: return "Success";
    case HttpResult::ConnectionError: return "ConnectionError";
    case HttpResult::HttpError: return "HttpError";
    case HttpResult::DataError: return "DataError";
    case HttpResult::Refused: return "Refused";
    case HttpResult::Aborted: return "Aborted";
  }
  return "?";
}

// The defaults are copied here, so changing the client's defaults later leaves this request as it
// is.
HttpRequest::HttpRequest(Key, HttpMethod m, std::string url)
    : url_(std::move(url)), method_(m), options_(HttpClient::Instance().defaultOptions()) {}

HttpRequest::~HttpRequest() = default;

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
  return std::make_shared<HttpRequest>(Key{}, HttpMethod::Get, std::move(url));
}

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body, std::string contentType) {
  auto r = std::make_shared<HttpRequest>(Key{}, HttpMethod::Post, std::move(url));
  r->body_ = std::move(body);
  if (!contentType.empty()) r->headers_.emplace_back("Content-Type", std::move(contentType));
  return r;
}

std::shared_ptr<HttpRequest> HttpRequest::Download(std::string url, std::filesystem::path path) {
  auto r = std::make_shared<HttpRequest>(Key{}, HttpMethod::Get, std::move(url));
  r->download_ = true;
  r->downloadPath_ = std::move(path);
  return r;
}

void HttpRequest::SetRequestHeader(std::string name, std::string value) {
  if (isSent()) {
    Log::Warning("SetRequestHeader after Send is ignored");
    return;
  }
  for (auto& h : headers_)
    if (SameName(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  headers_.emplace_back(std::move(name), std::move(value));
}

HttpWait HttpRequest::Send() {
  auto self = shared_from_this();
  // Only a Created request is started, so sending again just returns another wait on the same
  // exchange.
  if (state_ == State::Created) HttpClient::Instance().Start(self);
  return HttpWait{std::move(self)};
}

HttpWait HttpRequest::operator co_await() { return Send(); }

void HttpRequest::Abort() {
  if (state_ == State::Done) return;
  // The client has never seen an unsent request, so it is finished here; a later Send then finds
  // it Done and starts nothing.
  if (state_ == State::Created) {
    state_ = State::Done;
    result_ = HttpResult::Aborted;
    error_ = "aborted";
    return;
  }
  HttpClient::Instance().Abort(this);
}

float HttpRequest::downloadProgress() const {
  if (succeeded()) return 1.f;
  // Read once, since the network thread may change it between the check and the division.
  const int64_t length = contentLength_;
  if (length <= 0) return 0.f;
  return std::min(1.f, static_cast<float>(static_cast<double>(received_) / static_cast<double>(length)));
}

void HttpWait::await_suspend(Routine::Handle h) const {
  auto& w = h.promise().wait;
  w = RoutineWait{};
  w.kind = RoutineWait::Kind::Predicate;
  // The captured shared pointer keeps the request alive while the routine is suspended.
  w.predicate = [r = request] { return r->isDone(); };
}

}  // namespace engine
