/*
 * Gathers what the promotion client needs before its first request: endpoint addresses, API key,
 * cache folder and the values the host hands over. ConfiguredApiKey looks in the environment, then
 * in the settings file, and returns only a key of the right form. Record stores the set-up once
 * and builds the header list that requests carry. Problems with the file, key, folder or device
 * information are logged and answered with a usable fallback, so set-up goes on.
 */
#include "promotion/MoreGameSettings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/ServiceSettings.h"

namespace fs = std::filesystem;

namespace {

std::string Endpoint(const char* path) { return engine::ServiceSettings::Url(engine::ServiceHost::Promotion, path); }

bool IsKey(const std::string& key) {
  if (key.size() != MoreGameSettings::kApiKeyLength) return false;
  for (unsigned char c : key)
    if (!std::isalnum(c)) return false;
  return true;
}

// The key from the settings file: nothing when the file or the key is
// absent; *malformed is set when the key is there but not a string.
std::optional<std::string> KeyFromFile(const fs::path& file, bool* malformed) {
  std::error_code ec;
  // The error_code overloads keep a file system error from throwing. A missing file is an ordinary
  // case and is not logged.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  // The size is checked before reading, so a file above 1048576 bytes is not loaded into memory.
  if (ec || size > (1u << 20)) {
    engine::Log::Warning("cross-promotion: ", file.string(), " cannot be read; no API key");
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  auto json = engine::ParseJson(text);
  if (!json || !json->is_object()) {
    engine::Log::Warning("cross-promotion: ", file.string(), " is not a JSON object; no API key");
    return std::nullopt;
  }
  auto it = json->find(MoreGameSettings::kApiKeySetting);
  if (it == json->end()) return std::nullopt;
  if (!it->is_string()) {
    *malformed = true;
    return std::nullopt;
  }
  // The form of the key is not checked here; ConfiguredApiKey does that for both sources alike.
  return it->get<std::string>();
}

}  // namespace

std::string MoreGameSettings::api__AppLaunch() { return Endpoint(moregame::kPathAppLaunch); }
std::string MoreGameSettings::api__AdList() { return Endpoint(moregame::kPathAdList); }
std::string MoreGameSettings::api__Display() { return Endpoint(moregame::kPathDisplay); }
std::string MoreGameSettings::api__Click() { return Endpoint(moregame::kPathClick); }
std::string MoreGameSettings::api__Feedback() { return Endpoint(moregame::kPathFeedback); }

bool MoreGameSettings::IsApiKey(const std::string& key) { return IsKey(key); }

std::string MoreGameSettings::ConfiguredApiKey(bool* malformedOut) {
  std::optional<std::string> key;
  std::string from;
  bool malformed = false;
  // A variable that is set wins even when its value is empty: the file is then not read and no key
  // is returned.
  if (const char* env = std::getenv(kApiKeyEnv)) {
    key = env;
    from = kApiKeyEnv;
  } else {
    const fs::path file = engine::Platform::PersistentDataPath() / engine::ServiceSettings::kFileName;
    key = KeyFromFile(file, &malformed);
    from = std::string("\"") + kApiKeySetting + "\" in " + file.string();
  }
  if (!malformed && (!key || key->empty())) return {};
  // `malformed` has to be tested first: `key` holds nothing in that case, and *key would be
  // undefined.
  if (malformed || !IsKey(*key)) {
    // Never log the value: it is a credential.
    engine::Log::Warning("cross-promotion: the API key from ", from, " is not 40 letters and digits; none is sent");
    if (malformedOut) *malformedOut = true;
    return {};
  }
  return *key;
}

std::string MoreGameSettings::moreGamePath() {
  const fs::path folder = engine::Platform::PersistentDataPath() / "MoreGame";
  std::error_code ec;
  // A folder that exists already is no error. The path is returned even when making it fails, so
  // the failure shows up later, when a file is written there.
  fs::create_directories(folder, ec);
  if (ec) engine::Log::Warning("cross-promotion: cannot make the cache folder ", folder.string(), ": ", ec.message());
  return folder.string() + "/";
}

bool MoreGameSettings::Record(const std::string& apiKey, const std::string& deviceInfoJson,
                              std::shared_ptr<const IconImage> icon, StoreCallback storePage,
                              InstallCallback installApk, FullScreenCallback fullScreen) {
  // Tested before anything is assigned, so a second call leaves the first set-up whole.
  if (mHasSetup) return false;
  appIcon = std::move(icon);
  mHasSetup = true;
  std::string error;
  auto parsed = engine::ParseJson(deviceInfoJson, &error);
  if (parsed && parsed->is_object()) {
    deviceInfo = std::move(*parsed);
  } else {
    engine::Log::Warning("cross-promotion: the device information is not a JSON object; using none");
    // An object is kept in place of bad input, so "deviceInfo" in the request bodies stays an
    // object. The set-up still counts as recorded, and the call returns true.
    deviceInfo = engine::Json::object();
  }
  onPresentStoreProductView = std::move(storePage);
  onInstallApk = std::move(installApk);
  onShowFullScreenAds = std::move(fullScreen);
  // Replaces the whole list, and `apiKey` is copied in as given: a key configured later does not
  // reach these headers by itself.
  httpHeader = {
      {"Content-Type", "application/json"},
      {"bundleId", engine::Platform::ApplicationIdentifier()},
      {"version", version},
      {"apiKey", apiKey},
  };
  return true;
}
