#pragma once
// The settings of the cross-promotion client: where its requests go, with
// which headers, the device information copied into every request body, the
// host game's icon, the three host callbacks and the media cache folder.
#include <memory>
#include <string>

#include "engine/core/Json.h"
#include "base/IconImage.h"
#include "promotion/MoreGameProtocol.h"
#include "promotion/MoreGameTypes.h"

struct MoreGameSettings {
  using StoreCallback = MoreGameStoreCallback;
  using InstallCallback = MoreGameInstallCallback;
  using FullScreenCallback = MoreGameFullScreenCallback;

  // The protocol version: the "version" header and part of the stored buffer's key.
  static constexpr const char* version = "v5.0.2";
  // Where the API key comes from: the environment variable when it is set,
  // else this key of "settings.json" in the persistent data folder.
  static constexpr const char* kApiKeyEnv = "SKARNOTH_PROMOTION_API_KEY";
  static constexpr const char* kApiKeySetting = "promotionApiKey";
  static constexpr size_t kApiKeyLength = 40;

  // The endpoint addresses: the service's host (a setting) followed by the
  // endpoint's path; "" when no host is configured, so a request fails.
  static std::string api__AppLaunch();
  static std::string api__AdList();
  static std::string api__Display();
  static std::string api__Click();
  static std::string api__Feedback();

  // The configured API key: 40 letters and digits, or "" (logged) when it
  // is missing or malformed.
  static std::string ConfiguredApiKey(bool* malformed = nullptr);
  // Whether `key` is 40 letters and digits.
  static bool IsApiKey(const std::string& key);
  // The persistent data folder followed by "/MoreGame/" (made when missing).
  static std::string moreGamePath();

  // Records a set-up; false (and nothing changes) when one was recorded
  // already. Device information that is not a JSON object is logged and
  // recorded as an empty object.
  bool Record(const std::string& apiKey, const std::string& deviceInfoJson, std::shared_ptr<const IconImage> icon,
              StoreCallback storePage, InstallCallback installApk, FullScreenCallback fullScreen);

  MoreGameHeaders httpHeader;
  engine::Json deviceInfo = engine::Json::object();
  std::shared_ptr<const IconImage> appIcon;
  bool mHasSetup = false;
  StoreCallback onPresentStoreProductView;
  InstallCallback onInstallApk;
  FullScreenCallback onShowFullScreenAds;
};
