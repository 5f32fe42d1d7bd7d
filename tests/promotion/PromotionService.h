#pragma once
// The cross-promotion service and its file host on one loopback HTTPS
// server, scripted by the tests: appLaunch and adList answer from queues,
// reports are recorded, media files and packages are served from a table.
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/backend/ImageCodec.h"
#include "engine/core/Json.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/ServiceSettings.h"
#include "promotion/MoreGameManager.h"
#include "tests/promotion/PromotionTestSupport.h"
#include "tests/promotion/TlsLoopbackServer.h"

namespace promotest {

struct Recorded {
  std::string path;
  std::string body;
  std::map<std::string, std::string> headers;
  double gameTime = 0;
};

class PromotionService {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool stall = false;
  };

  explicit PromotionService(const std::filesystem::path& certFolder) : server(certFolder) {
    if (!server.ready()) return;
    for (const char* path : {"/api/sdk/v5/appLaunch", "/api/sdk/v5/adList", "/api/sdk/v5/display",
                             "/api/sdk/v5/click", "/api/sdk/v5/feedback"}) {
      const std::string p = path;
      server.http().Post(path, [this, p](const httplib::Request& req, httplib::Response& res) {
        Answer a = Take(p, req);
        if (a.stall) server.Stall();
        res.status = a.status;
        res.set_content(a.body, "application/json");
      });
    }
    server.http().Get(R"(/media/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.matches[1];
      std::string body;
      int status = 200;
      {
        std::lock_guard<std::mutex> lock(m);
        gets.push_back(name);
        auto& fails = mediaFailures[name];
        if (!fails.empty()) {
          status = fails.front();
          fails.pop_front();
        } else if (auto it = files.find(name); it != files.end()) {
          body = it->second;
        } else {
          status = 404;
        }
      }
      if (status == 200 && cut.count(name)) {
        // Announces more than it sends, then drops the connection.
        const std::string whole = body;
        res.set_content_provider(whole.size() * 2, "application/octet-stream",
                                 [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset >= whole.size()) return false;
                                   sink.write(whole.data(), whole.size());
                                   return true;
                                 });
        return;
      }
      res.status = status;
      if (status == 302) {
        res.set_header("Location", redirectTo);
        return;
      }
      res.set_content(body, "application/octet-stream");
    });
  }
  bool Start() { return server.Start(); }
  std::string Media(const std::string& name = "") const { return server.Url("/media" + (name.empty() ? "" : "/" + name)); }

  // Points the client's host at this server and trusts its certificate;
  // plain http is off, as in the game.
  void Use() {
    engine::HttpClient::Instance().SetAllowLoopbackHttp(false);
    engine::ServiceSettings::SetAllowLoopbackHttp(false);
    engine::HttpClient::Instance().defaultOptions().caFile = server.certificate().string();
    // A burst of handshakes can fill the listen queue on a busy machine; the
    // system then answers a connection only at its next try, a second later.
    engine::HttpClient::Instance().defaultOptions().connectTimeoutMs = 5000;
    setenv(GameIdentity::kPromotionHostEnv, server.Url("").c_str(), 1);
    engine::ServiceSettings::Reload();
  }

  // The next answers of an endpoint ("appLaunch", "adList"); when none is
  // queued appLaunch lists no site, adList has no advert, reports say ok.
  void Queue(const std::string& endpoint, Answer a) {
    std::lock_guard<std::mutex> lock(m);
    answers["/api/sdk/v5/" + endpoint].push_back(std::move(a));
  }
  void QueueLaunch(const std::vector<std::string>& sites) {
    engine::Json data = engine::Json::array();
    for (const auto& s : sites) data.push_back(engine::Json{{"site", s}});
    Queue("appLaunch", {200, engine::Json{{"code", 0}, {"msg", "ok"}, {"data", data}}.dump()});
  }
  // adList answers for a site, by its "site" in the body.
  void Advert(const std::string& site, const engine::Json& advert) {
    std::lock_guard<std::mutex> lock(m);
    adverts[site].push_back(advert);
  }
  void File(const std::string& name, std::string body) {
    std::lock_guard<std::mutex> lock(m);
    files[name] = std::move(body);
  }
  void PngFile(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const engine::PixelBuffer px = Solid(w, h, r, g, b);
    const auto tmp = std::filesystem::temp_directory_path() / ("promo-" + std::to_string(::getpid()) + name);
    engine::ImageCodec::WritePng(px, tmp);
    std::ifstream in(tmp, std::ios::binary);
    File(name, std::string(std::istreambuf_iterator<char>(in), {}));
    std::filesystem::remove(tmp);
  }
  // A raw adList reply for a site, kept for every later fetch of it.
  void RawAdvert(const std::string& site, std::string body) {
    std::lock_guard<std::mutex> lock(m);
    rawAdverts[site] = std::move(body);
  }
  std::string Body(const std::string& name) {
    std::lock_guard<std::mutex> lock(m);
    return files[name];
  }
  // Forgets every record and queued answer (files stay).
  void Clear() {
    std::lock_guard<std::mutex> lock(m);
    answers.clear();
    adverts.clear();
    rawAdverts.clear();
    requests.clear();
    gets.clear();
  }
  void FailMedia(const std::string& name, int status, int times) {
    std::lock_guard<std::mutex> lock(m);
    for (int i = 0; i < times; ++i) mediaFailures[name].push_back(status);
  }

  std::vector<Recorded> Requests(const std::string& endpoint = "") {
    std::lock_guard<std::mutex> lock(m);
    if (endpoint.empty()) return requests;
    std::vector<Recorded> out;
    for (const auto& r : requests)
      if (r.path == "/api/sdk/v5/" + endpoint) out.push_back(r);
    return out;
  }
  size_t Count(const std::string& endpoint) { return Requests(endpoint).size(); }
  std::vector<std::string> Gets() {
    std::lock_guard<std::mutex> lock(m);
    return gets;
  }
  size_t TotalRequests() {
    std::lock_guard<std::mutex> lock(m);
    return requests.size() + gets.size();
  }

  TlsLoopbackServer server;
  std::set<std::string> cut;
  std::string redirectTo;

 private:
  Answer Take(const std::string& path, const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(m);
    Recorded r{path, req.body, {}, 0};
    for (const auto& [k, v] : req.headers) r.headers[k] = v;
    requests.push_back(r);
    auto& q = answers[path];
    if (!q.empty()) {
      Answer a = q.front();
      q.pop_front();
      return a;
    }
    if (path.ends_with("/appLaunch"))
      return {200, R"({"code": 0, "msg": "ok", "data": []})"};
    if (path.ends_with("/adList")) {
      auto body = engine::ParseJson(req.body);
      const std::string site = body && body->is_object() && body->contains("site") && (*body)["site"].is_string()
                                   ? (*body)["site"].get<std::string>()
                                   : "";
      if (auto raw = rawAdverts.find(site); raw != rawAdverts.end()) return {200, raw->second};
      auto& list = adverts[site];
      if (!list.empty()) {
        engine::Json advert = list.front();
        if (list.size() > 1) list.pop_front();
        return {200, engine::Json{{"code", 0}, {"msg", "ok"}, {"data", advert}}.dump()};
      }
      return {200, R"({"code": 0, "msg": "none", "data": null})"};
    }
    return {200, R"({"code": 0, "msg": "ok"})"};
  }

  std::mutex m;
  std::map<std::string, std::deque<Answer>> answers;
  std::map<std::string, std::deque<engine::Json>> adverts;
  std::map<std::string, std::string> rawAdverts;
  std::map<std::string, std::string> files;
  std::map<std::string, std::deque<int>> mediaFailures;
  std::vector<Recorded> requests;
  std::vector<std::string> gets;
};

}  // namespace promotest
