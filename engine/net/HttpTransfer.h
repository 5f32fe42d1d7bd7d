#pragma once
// curl's side of one request while it is being sent. Engine-internal: only
// the HTTP client's sources include this header. While handed to the
// client's network thread, only that thread touches it (and the body
// fields of its request); the main thread takes it back through the client.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

class HttpRequest;

struct HttpTransfer {
  explicit HttpTransfer(HttpRequest* r) : request(r) {}
  ~HttpTransfer();  // closes the partial file (keeping it) and frees curl's handles
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // curl's body callback: appends to the request's text, or for a download's
  // 2xx reply writes to the partial file; returns 0 (ending the transfer)
  // past the body cap or on a write failure.
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  // partPath, made fresh (never through a link that is already there).
  bool OpenPart();
  // Closes and removes the partial file.
  void DropPart();
  // Flushes the partial file to disk and renames it to `path`.
  bool CommitPart(const std::filesystem::path& path, std::string* error);

  HttpRequest* request;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headers = nullptr;
  bool handed = false;   // main thread: given to the network thread, which may hold it in curl
  bool inMulti = false;  // network thread only: added to curl's multi handle
  int fd = -1;
  std::filesystem::path partPath;
  bool overCap = false;
  std::string fileError;  // set when the partial file cannot be written
  int redirects = 0;
  std::chrono::steady_clock::time_point started;  // for the overall deadline
  char errbuf[CURL_ERROR_SIZE] = {};
};

}  // namespace engine
