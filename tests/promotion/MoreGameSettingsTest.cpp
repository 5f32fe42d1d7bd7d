/*
 * Checks how the promotion client is configured: the one-time set-up record, the endpoint
 * addresses, the API key and the cache folder. Set-up goes through MoreGameManager or straight to
 * MoreGameSettings::Record, and the first call fixes what later calls see. Host and key come from
 * environment variables or a settings file in the test's data directory, so the tests change those
 * and then ask again. A changed host is followed by ServiceSettings::Reload before the addresses
 * are read.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "base/GameIdentity.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameSettings.h"
#include "tests/promotion/PromotionTestSupport.h"

namespace {

namespace fs = std::filesystem;

class MoreGameSettingsTest : public promotest::PromotionTest {
 protected:
  void WriteSettingsFile(const std::string& text) {
    // The temporary stream replaces the old content and closes at the end of the statement, so the
    // text is on disk before the next line reads it.
    std::ofstream(data->path() / engine::ServiceSettings::kFileName) << text;
  }
};

TEST_F(MoreGameSettingsTest, SetupRecordsOnceAndLaterCallsChangeNothing) {
  MoreGameManager* client = MoreGameManager::Instance();
  auto icon = std::make_shared<IconImage>();
  std::string store, install;
  std::vector<bool> fullScreen;
  client->Setup(promotest::kApiKey, R"({"os": "Linux", "screen": {"w": 720}})", icon,
                [&](const std::string& id) { store = id; }, [&](const std::string& p) { install = p; },
                [&](bool shown) { fullScreen.push_back(shown); });
  const MoreGameSettings& s = client->settings();
  EXPECT_TRUE(s.mHasSetup);
  // Comparing shared pointers compares addresses: the settings keep the very icon object that was
  // passed in.
  EXPECT_EQ(s.appIcon, icon);
  EXPECT_EQ(s.deviceInfo.dump(), R"({"os":"Linux","screen":{"w":720}})");
  const MoreGameHeaders expected = {{"Content-Type", "application/json"},
                                    {"bundleId", "com.drevka.skarnoth"},
                                    {"version", "v5.0.2"},
                                    {"apiKey", promotest::kApiKey}};
  EXPECT_EQ(s.httpHeader, expected);

  // A second set-up, short or full form, with other arguments.
  client->Setup("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", R"({"os": "Other"})", nullptr, {}, {}, {});
  // The short form takes no key. Both repeats also pass a null icon and empty callbacks, so the
  // checks below fail if a repeat overwrites even one field.
  client->Setup(R"({"os": "Third"})", nullptr, {}, {}, {});
  EXPECT_EQ(s.httpHeader, expected);
  EXPECT_EQ(s.deviceInfo["os"], "Linux");
  EXPECT_EQ(s.appIcon, icon);
  ASSERT_TRUE(s.onPresentStoreProductView && s.onInstallApk && s.onShowFullScreenAds);
  // Calling the stored functions shows that they are still the first caller's, since they fill
  // that caller's variables.
  s.onPresentStoreProductView("id1");
  s.onInstallApk("/p.apk");
  s.onShowFullScreenAds(true);
  EXPECT_EQ(store, "id1");
  EXPECT_EQ(install, "/p.apk");
  EXPECT_EQ(fullScreen, std::vector<bool>{true});
}

TEST_F(MoreGameSettingsTest, DeviceInformationThatIsNotAnObjectIsRecordedAsAnEmptyObject) {
  // The inputs cover empty text, broken JSON and valid JSON of the wrong kind, such as an array or
  // a string.
  for (const char* text : {"", "not json", "[1, 2]", "\"text\"", "{\"open\": "}) {
    SCOPED_TRACE(text);
    MoreGameSettings s;
    EXPECT_TRUE(s.Record(promotest::kApiKey, text, nullptr, {}, {}, {}));
    EXPECT_TRUE(s.mHasSetup);
    EXPECT_TRUE(s.deviceInfo.is_object());
    EXPECT_TRUE(s.deviceInfo.empty());
    EXPECT_EQ(s.httpHeader.size(), 4u) << "the set-up still completes";
  }
}

TEST_F(MoreGameSettingsTest, EndpointsFollowTheConfiguredHost) {
  // Has to run before the host variable is set below.
  EXPECT_EQ(MoreGameSettings::api__AdList(), "") << "no host: no address, so requests fail";
  // The host ends in a slash here, and the addresses must still have a single slash before "api".
  setenv(GameIdentity::kPromotionHostEnv, "https://promo.example.net/", 1);
  engine::ServiceSettings::Reload();
  EXPECT_EQ(MoreGameSettings::api__AppLaunch(), "https://promo.example.net/api/sdk/v5/appLaunch");
  EXPECT_EQ(MoreGameSettings::api__AdList(), "https://promo.example.net/api/sdk/v5/adList");
  EXPECT_EQ(MoreGameSettings::api__Display(), "https://promo.example.net/api/sdk/v5/display");
  EXPECT_EQ(MoreGameSettings::api__Click(), "https://promo.example.net/api/sdk/v5/click");
  EXPECT_EQ(MoreGameSettings::api__Feedback(), "https://promo.example.net/api/sdk/v5/feedback");
  setenv(GameIdentity::kPromotionHostEnv, "http://promo.example.net", 1);
  engine::ServiceSettings::Reload();
  // A refused host gives the same empty address as no host at all.
  EXPECT_EQ(MoreGameSettings::api__Click(), "") << "plain http is refused";
}

TEST_F(MoreGameSettingsTest, ApiKeyComesFromTheEnvironmentOrTheSettingsFileAndMustBeWellFormed) {
  EXPECT_EQ(MoreGameSettings::ConfiguredApiKey(), "");
  WriteSettingsFile(std::string("{\"promotionApiKey\": \"") + promotest::kApiKey + "\"}");
  EXPECT_EQ(MoreGameSettings::ConfiguredApiKey(), promotest::kApiKey);
  // The settings file still holds the other key, so this shows that the environment wins over the
  // file.
  setenv(MoreGameSettings::kApiKeyEnv, "0000000000000000000000000000000000000000", 1);
  EXPECT_EQ(MoreGameSettings::ConfiguredApiKey(), "0000000000000000000000000000000000000000");
  // Left in place, the variable would hide each of the broken files below.
  unsetenv(MoreGameSettings::kApiKeyEnv);

  struct Case { const char* file; };
  // The second and third keys are both 40 characters long once the JSON is decoded: 39 letters and
  // digits plus a carriage return or a dash. They show that the characters are checked as well as
  // the length.
  const Case bad[] = {
      {R"({"promotionApiKey": "short"})"},
      {R"({"promotionApiKey": "abcdefghij0123456789ABCDEFGHIJ012345678\r"})"},
      {R"({"promotionApiKey": "abcdefghij0123456789ABCDEFGHIJ01234567-9"})"},
      {R"({"promotionApiKey": 12})"},
      {R"([1])"},
      {R"(not json)"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.file);
    // Clearing the log first makes the count below belong to this case alone: one warning for each
    // bad file.
    logs->lines.clear();
    WriteSettingsFile(c.file);
    EXPECT_EQ(MoreGameSettings::ConfiguredApiKey(), "");
    EXPECT_EQ(logs->Count(engine::LogLevel::Warning), 1u);
  }

  // The short form of Setup sends the configured key.
  WriteSettingsFile(std::string("{\"promotionApiKey\": \"") + promotest::kApiKey + "\"}");
  MoreGameManager* client = MoreGameManager::Instance();
  client->Setup("{}", nullptr, {}, {}, {});
  ASSERT_EQ(client->settings().httpHeader.size(), 4u);
  // The key is the fourth header, in the order that the first test spells out.
  EXPECT_EQ(client->settings().httpHeader[3].second, promotest::kApiKey);
}

TEST_F(MoreGameSettingsTest, CacheFolderIsMoreGameUnderTheDataFolderAndEndsInASlash) {
  // The folder must not exist yet, so that its presence below proves that asking for the path
  // creates it.
  EXPECT_FALSE(fs::exists(data->path() / "MoreGame"));
  const std::string path = MoreGameManager::moreGamePath();
  EXPECT_EQ(path, (data->path() / "MoreGame").string() + "/");
  EXPECT_TRUE(fs::is_directory(data->path() / "MoreGame"));
  EXPECT_EQ(MoreGameSettings::moreGamePath(), path);
}

}  // namespace
