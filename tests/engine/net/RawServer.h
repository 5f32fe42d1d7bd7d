#pragma once
// A raw socket server on 127.0.0.1 that answers every connection with the
// same bytes: for replies no HTTP server would send (garbage, nothing), for
// looking at a request as it arrived, and for the benchmark's loopback
// server. It binds a port the system picks, serves connections on a few
// threads at once and stops in its destructor. Every wait here is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RawServer {
 public:
  explicit RawServer(std::string reply, int threads = 4) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 256) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Serve(); });
  }
  ~RawServer() {
    stopping_ = true;
    for (auto& w : workers_) w.join();
    if (fd_ >= 0) ::close(fd_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The last request as it arrived, headers and body.
  std::string lastRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }
  // Connections answered, each counted as its reply starts.
  int served() const { return served_; }

 private:
  static bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  void Serve() {
    while (!stopping_) {
      if (!WaitReadable(fd_, 20)) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;  // another worker took it
      std::string request = ReadRequest(c);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = request;
      }
      // Counted before the reply goes out: the client may have read all of
      // it and moved on before the last send here returns.
      ++served_;
      size_t sent = 0;
      while (sent < reply_.size() && !stopping_) {
        ssize_t w = ::send(c, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += static_cast<size_t>(w);
      }
      ::shutdown(c, SHUT_RDWR);
      ::close(c);
    }
  }

  std::string ReadRequest(int c) {
    std::string in;
    size_t want = std::string::npos;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && !stopping_) {
      if (want != std::string::npos && in.size() >= want) break;
      if (!WaitReadable(c, 20)) continue;
      char buf[4096];
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      size_t end = in.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) {
        size_t body = 0;
        std::string lower = in.substr(0, end);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t cl = lower.find("content-length:");
        if (cl != std::string::npos) body = std::strtoul(lower.c_str() + cl + 15, nullptr, 10);
        want = end + 4 + body;
      }
    }
    return in;
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> served_{0};
  std::mutex mutex_;
  std::string last_;
};

}  // namespace testing_support
