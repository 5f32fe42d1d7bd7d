#pragma once
// A fresh engine with the cross-promotion service pointed at a loopback
// server, and adverts to serve.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "base/GameIdentity.h"
#include "engine/backend/Backend.h"
#include "engine/core/Json.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/Platform.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/time/Time.h"
#include "promotion/MoreGameGroup.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameSettings.h"
#include "promotion/PictureDecoder.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/support/EngineTest.h"

namespace promotest {

// An opaque picture of one colour.
inline engine::PixelBuffer Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  engine::PixelBuffer px;
  px.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px.At(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  return px;
}

inline constexpr const char* kApiKey = "abcdefghij0123456789ABCDEFGHIJ0123456789";

// Caps what one download may write to its file: the download cap where the
// options have one of their own, else the one cap of every body.
template <class Options>
auto CapDownloads(Options& o, int64_t bytes, int) -> decltype(o.maxDownloadBytes = bytes, void()) {
  o.maxDownloadBytes = bytes;
}
template <class Options>
void CapDownloads(Options& o, int64_t bytes, long) {
  o.maxBodyBytes = bytes;
}
inline void CapDownloads(int64_t bytes) { CapDownloads(engine::HttpClient::Instance().defaultOptions(), bytes, 0); }

class PromotionTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    unsetenv(GameIdentity::kPromotionHostEnv);
    unsetenv(MoreGameSettings::kApiKeyEnv);
    engine::HttpClient::Instance().SetAllowLoopbackHttp(true);
    engine::ServiceSettings::SetAllowLoopbackHttp(true);
    engine::HttpClient::Instance().defaultOptions().connectTimeoutMs = 1000;
    engine::Platform::SetApplicationIdentifier("com.drevka.skarnoth");
    MoreGameGroup::onUpdateBuffer.Clear();
  }
  void TearDown() override {
    MoreGameGroup::onUpdateBuffer.Clear();
    unsetenv(GameIdentity::kPromotionHostEnv);
    unsetenv(MoreGameSettings::kApiKeyEnv);
    EngineTest::TearDown();
  }

  void UseService(const testing_support::LoopbackServer& server) {
    setenv(GameIdentity::kPromotionHostEnv, server.Url("").c_str(), 1);
    engine::ServiceSettings::Reload();
  }

  MoreGameManager* SetUpClient() {
    MoreGameManager* client = MoreGameManager::Instance();
    client->Setup(kApiKey, R"({"os": "Linux", "lang": "en"})", nullptr, {}, {}, {});
    return client;
  }
  MoreGameGroup* AddGroup() { return MoreGameManager::Instance()->gameObject()->AddComponent<MoreGameGroup>(); }

  // The fixture's pump with the game-time limit first.
  bool PumpUntil(const std::function<bool()>& done, double maxGameSeconds = 60.0, float dt = 0.05f) {
    return EngineTest::PumpUntil(done, dt, maxGameSeconds);
  }

  // Steps frames of no time until every picture asked of the decoder has
  // come back to its view; false after 20 s of real time.
  bool AwaitPictures() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (PictureDecoder::pending() > 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      engine->Step(0.f);
    }
    return true;
  }

  std::filesystem::path CacheDir() const { return data->path() / "MoreGame"; }
  void PutInCache(const std::string& name, const std::string& body = "cached") {
    std::filesystem::create_directories(CacheDir());
    std::ofstream(CacheDir() / name, std::ios::binary) << body;
  }
};

// A readable advert; `media` is the base address of its files.
inline engine::Json Advert(const std::string& format = "Splash", const std::string& media = "https://cdn.example.net") {
  return engine::Json::parse(R"({
    "siteId": 7001, "adFormat": ")" + format + R"(", "targetType": "Url", "url": "https://game.example.net/page",
    "material": {"adId": 88, "title": "Sky Forge", "description": "Build a city in the clouds",
                 "images": [{"url": ")" + media + R"(/img/one.png", "hash": "h-one"}]},
    "adFormatInfo": {"creativeType": 1, "autoCloseDelay": 5, "closeTips": "Close in {0}", "aspectRatio": "FitOutside"}
  })");
}

}  // namespace promotest
