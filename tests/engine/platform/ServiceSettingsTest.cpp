/*
 * Checks how the addresses of two services are chosen, joined with a path and refused. A host
 * comes from a JSON file in the data folder or from an environment variable, which wins when it is
 * set, even to nothing; a refused host reads as empty, meaning no service. The settings are static
 * and read from outside, so a test changes the file or the variable first and then calls Reload.
 * The fixture clears both variables and resets the settings around each test.
 */
#include <cstdlib>
#include <fstream>

#include "engine/platform/Platform.h"
#include "engine/platform/ServiceSettings.h"
#include "tests/support/EngineTest.h"

namespace {

using engine::ServiceHost;
using engine::ServiceSettings;

// The hosts' environment variables of these tests.
constexpr const char* kConfigEnv = "ENGINE_TEST_CONFIG_HOST";
constexpr const char* kPromotionEnv = "ENGINE_TEST_PROMOTION_HOST";

class ServiceSettingsTest : public testing_support::EngineTest {
 protected:
  // The base fixture goes first because it provides the data folder and the log capture used here.
  // The variables are cleared so that values from the calling shell cannot win over a test's file.
  void SetUp() override {
    EngineTest::SetUp();
    ServiceSettings::SetEnvironmentNames(kConfigEnv, kPromotionEnv);
    unsetenv(kConfigEnv);
    unsetenv(kPromotionEnv);
    ServiceSettings::Reset();
  }
  void TearDown() override {
    unsetenv(kConfigEnv);
    unsetenv(kPromotionEnv);
    ServiceSettings::Reset();
    EngineTest::TearDown();
  }
  void WriteSettings(const std::string& text) {
    // The stream is a temporary, closed and flushed at the end of this statement, so Reload finds
    // the whole text.
    std::ofstream(data->path() / ServiceSettings::kFileName, std::ios::trunc) << text;
    ServiceSettings::Reload();
  }
};

TEST_F(ServiceSettingsTest, HostsComeFromTheFileAndEnvironmentWins) {
  EXPECT_EQ(ServiceSettings::Host(ServiceHost::RemoteConfig), "") << "no file and no variable: no service";
  EXPECT_EQ(ServiceSettings::Url(ServiceHost::Promotion, "/api/sdk/v5/adList"), "");

  // The first host ends in a slash and the paths start with one, yet the URL gets a single slash.
  // The second shows that a port and a base path are kept: /base plus /api/sdk/v5/click gives
  // /base/api/sdk/v5/click.
  WriteSettings(R"({"remoteConfigHost": "https://cfg.example.net/", "promotionHost": "https://promo.example.net:8443/base",
                    "somethingElse": 3})");
  EXPECT_EQ(ServiceSettings::Url(ServiceHost::RemoteConfig, "/api/game/v1/config/cloudconfig/app"),
            "https://cfg.example.net/api/game/v1/config/cloudconfig/app");
  EXPECT_EQ(ServiceSettings::Url(ServiceHost::Promotion, "/api/sdk/v5/click"),
            "https://promo.example.net:8443/base/api/sdk/v5/click");

  setenv(kConfigEnv, "https://other.example.net", 1);
  setenv(kPromotionEnv, "", 1);  // set but empty: the service is off
  ServiceSettings::Reload();
  EXPECT_EQ(ServiceSettings::Host(ServiceHost::RemoteConfig), "https://other.example.net");
  EXPECT_EQ(ServiceSettings::Host(ServiceHost::Promotion), "");
  // Neither the unknown key in the file nor the empty variable counts as a mistake worth a
  // warning.
  EXPECT_EQ(logs->Count(engine::LogLevel::Warning), 0u);
}

TEST_F(ServiceSettingsTest, OnlyHttpsHostsAreAccepted) {
  struct Case { const char* host; bool ok; };
  const Case cases[] = {
      {"https://cfg.example.net", true},
      {"https://10.0.0.2:443/prefix/", true},
      {"https://[2001:db8::1]:8443", true},
      {"http://cfg.example.net", false},
      {"http://127.0.0.1:8080", false},  // unless tests switch loopback http on
      {"ftp://cfg.example.net", false},
      {"cfg.example.net", false},
      {"https://", false},
      {"https://user@cfg.example.net", false},
      {"https://cfg.example.net/?q=1", false},
      {"https://cfg.example.net:99999", false},
      {"https://cfg example.net", false},
  };
  // Each row is tried on the check itself and then through the environment, where a refused host
  // must come back empty. The port 99999 fails because ports end at 65535.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ServiceSettings::IsAcceptableHost(c.host), c.ok);
    setenv(kPromotionEnv, c.host, 1);
    ServiceSettings::Reload();
    EXPECT_EQ(ServiceSettings::Host(ServiceHost::Promotion).empty(), !c.ok);
  }
  EXPECT_GT(logs->Count("not an https address"), 0u);

  // A NUL can only come from the file (a JSON "\u0000"): no part of an address holds one.
  for (const char* text : {R"({"promotionHost": "https://cfg.example.net/a\u0000b"})",
                           R"({"promotionHost": "https://cfg.example.net/\u0000"})",
                           R"({"promotionHost": "https://cfg.exa\u0000mple.net"})"}) {
    SCOPED_TRACE(text);
    // The last row of the table above is still in the variable and would win over the file.
    unsetenv(kPromotionEnv);
    WriteSettings(text);
    EXPECT_EQ(ServiceSettings::Host(ServiceHost::Promotion), "");
    EXPECT_FALSE(ServiceSettings::IsAcceptableHost(std::string_view("https://cfg.example.net/a\0b", 27)));
  }

  ServiceSettings::SetAllowLoopbackHttp(true);
  EXPECT_TRUE(ServiceSettings::IsAcceptableHost("http://127.0.0.1:8080"));
  EXPECT_TRUE(ServiceSettings::IsAcceptableHost("http://localhost:8080/"));
  EXPECT_FALSE(ServiceSettings::IsAcceptableHost("http://cfg.example.net"));
}

TEST_F(ServiceSettingsTest, AMalformedFileIsLoggedAndMeansNoService) {
  struct Case { const char* text; const char* log; };
  const Case cases[] = {
      {"{ not json", "not a JSON object"},
      {"[\"https://cfg.example.net\"]", "not a JSON object"},
      {R"({"remoteConfigHost": 42})", "not a string"},
      {R"({"remoteConfigHost": "http://cfg.example.net"})", "not an https address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The capture keeps lines from earlier rows, and two rows share a message, so each row is
    // measured by its increase: exactly one line.
    const size_t before = logs->Count(c.log);
    WriteSettings(c.text);
    EXPECT_EQ(ServiceSettings::Host(ServiceHost::RemoteConfig), "");
    EXPECT_EQ(logs->Count(c.log), before + 1);
  }
}

TEST_F(ServiceSettingsTest, SettingsFollowTheDataFolder) {
  WriteSettings(R"({"promotionHost": "https://promo.example.net"})");
  EXPECT_EQ(ServiceSettings::Host(ServiceHost::Promotion), "https://promo.example.net");
  testing_support::TempDir other;
  // No Reload follows: changing the folder alone must drop the host read from the old one.
  engine::Platform::SetPersistentDataPath(other.path());
  EXPECT_EQ(ServiceSettings::Host(ServiceHost::Promotion), "");
}

}  // namespace
