#pragma once
// An HTTPS server (cpp-httplib) on 127.0.0.1 with a certificate made when the
// test starts: a fresh P-256 key and a self-signed certificate for
// 127.0.0.1 and localhost, written as PEM into a temporary folder. The
// client trusts exactly that certificate (HttpOptions::caFile) and keeps
// every check on. Every wait here is bounded.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace promotest {

// A key and its self-signed certificate as PEM files in `folder`.
struct TestCertificate {
  std::filesystem::path certFile;
  std::filesystem::path keyFile;

  static bool Make(const std::filesystem::path& folder, TestCertificate* out) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
      X509_set_version(cert, 2);
      ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr) & 0x7fffffff));
      X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
      X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
      X509_set_pubkey(cert, key);
      X509_NAME* name = X509_get_subject_name(cert);
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                 -1, 0);
      X509_set_issuer_name(cert, name);
      X509V3_CTX ctx;
      X509V3_set_ctx_nodb(&ctx);
      X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
      for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        ok = ok && ext && X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
      }
      ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
      out->certFile = folder / "server.crt";
      out->keyFile = folder / "server.key";
      FILE* c = std::fopen(out->certFile.c_str(), "wb");
      FILE* k = std::fopen(out->keyFile.c_str(), "wb");
      ok = c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
      if (c) std::fclose(c);
      if (k) std::fclose(k);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
  }
};

class TlsLoopbackServer {
 public:
  // `folder` keeps the certificate files; it must outlive the server.
  explicit TlsLoopbackServer(const std::filesystem::path& folder, size_t threads = 16) {
    made_ = TestCertificate::Make(folder, &cert_);
    if (!made_) return;
    server_ = std::make_unique<httplib::SSLServer>(cert_.certFile.c_str(), cert_.keyFile.c_str());
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_keep_alive_max_count(1);
  }
  ~TlsLoopbackServer() { Stop(); }
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  bool ready() const { return made_ && server_ && server_->is_valid(); }
  // Handlers go here before Start.
  httplib::Server& http() { return *server_; }
  const std::filesystem::path& certificate() const { return cert_.certFile; }

  bool Start() {
    if (!ready()) return false;
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server_->is_running();
  }

  void Stop() {
    Release();
    if (server_ && thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

  // Holds a handler until the server stops, Release is called, or `limit` passes.
  void Stall(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, limit, [&] { return released_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  TestCertificate cert_;
  bool made_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace promotest
