/*
 * Drives the desktop application component through adverts, purchases, device queries and login,
 * mostly checking results straight after each call with no frame stepped in between, so the
 * callbacks must have run before the call returned. The fixture puts a fresh component on a new
 * object at every set-up. Purchase flags go through the stored settings, so what a purchase
 * callback reads there shows what was written before it ran. The login test rebuilds the fixture
 * itself for each row of its table.
 */
#include <cstdlib>

#include "base/GameIdentity.h"
#include "data/Archive.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/prefs/Prefs.h"
#include "frame/VoskApplicationStandaloneImp.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameSettings.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;

class StandaloneTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The pointer is replaced at every SetUp. The login test calls SetUp again inside its loop, so
    // it reads this member afresh instead of keeping an earlier copy.
    app = engine::GameObject::Create("app")->AddComponent<VoskApplicationStandaloneImp>();
  }
  VoskApplicationStandaloneImp* app = nullptr;
};

TEST_F(StandaloneTest, AdvertsCompleteInsideTheCall) {
  // Both adverts append to one list, so the comparison checks the number of callbacks, their order
  // and the reward together.
  std::vector<bool> rewarded;
  app->ShowIncentivizedAd([&](bool r) { rewarded.push_back(r); });
  app->ShowIncentivizedAdForTag("t", [&](bool r) { rewarded.push_back(r); }, 5.f);
  EXPECT_EQ(rewarded, (std::vector<bool>{true, true}));
  int interstitials = 0;
  app->ShowInterstitialAdForTag("t", [&] { ++interstitials; });
  EXPECT_EQ(interstitials, 1);

  // The remote switches gate nothing here; the stored one gates all but rewarded adverts.
  app->SetCanAdsByRemote(false);
  // Interstitial answers vary from call to call, so the test counts them over 40 calls. A constant
  // answer would give 0 or 40 and fail one of the two bounds below.
  int interstitialYes = 0, nativeYes = 0, rewardedYes = 0;
  for (int i = 0; i < 40; ++i) {
    interstitialYes += app->IsInterstitialAdAvailable();
    nativeYes += app->IsNativeAdReady();
    rewardedYes += app->IsIncentivizedAdAvailable();
  }
  EXPECT_GT(interstitialYes, 0);
  EXPECT_LT(interstitialYes, 40);
  EXPECT_GT(nativeYes, 0);
  app->SetAdsDisable(true);
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(app->IsInterstitialAdAvailableForTag("t"));
    EXPECT_FALSE(app->IsNativeAdReady());
    // The count carries on from the first loop, so the bound below covers 80 calls, half of them
    // made after adverts were disabled.
    rewardedYes += app->IsIncentivizedAdAvailableForTag("t");
  }
  EXPECT_GT(rewardedYes, 20);
  EXPECT_FALSE(app->IsBannerVisible());
  EXPECT_EQ(app->GetBannerHeight(), 100);
  EXPECT_TRUE(bridge->calls().empty()) << "the desktop asks no native layer";
}

TEST_F(StandaloneTest, PurchasesAndDeviceFacts) {
  const std::string product = "com.drevka.skarnoth.removeads";  // in the game's default catalogue
  std::vector<std::string> got;
  app->IapBuy(product, nullptr);
  EXPECT_FALSE(app->IapHasPurchased(product)) << "without a callback nothing happens";
  app->IapBuy(product, [&](bool ok, const std::string& id, const std::string&) {
    // The flag is read inside the callback under the product id itself. The " stored" suffix
    // therefore appears only if the purchase was saved before the callback ran.
    got.push_back((ok ? "ok " : "failed ") + id + (Archive::GetBool(id) ? " stored" : ""));
  });
  EXPECT_EQ(got, std::vector<std::string>{"ok " + product + " stored"});
  // Any id succeeds here, and its flag says so.
  app->IapBuy("not.in.catalogue", [&](bool ok, const std::string& id, const std::string&) {
    got.push_back((ok ? "ok " : "failed ") + id + (Archive::GetBool(id) ? " stored" : ""));
  });
  EXPECT_EQ(got.back(), "ok not.in.catalogue stored");
  EXPECT_TRUE(app->IapHasPurchased("not.in.catalogue"));
  int restores = 0;
  app->IapRestore([&](const std::vector<std::string>& ids, const std::vector<std::string>& receipts) {
    // Adds 1 only when both lists are empty. A call that carried an id or a receipt would leave
    // the count at 0.
    restores += ids.empty() && receipts.empty();
  });
  EXPECT_EQ(restores, 1);
  EXPECT_TRUE(app->IapCanBuy());

  EXPECT_EQ(app->appTag(), "");
  EXPECT_EQ(app->iapProdcuts().size(), 4u) << "no channel tag: the default catalogue";
  // The tag was already read as empty above, so the new value showing up below proves that the
  // first answer is not kept.
  engine::Prefs::SetString("app_tag", "kavrok");
  EXPECT_EQ(app->appTag(), "kavrok");
  EXPECT_EQ(app->udid(), engine::Platform::DeviceId());
  EXPECT_EQ(app->deviceInfo(), "{}");
  EXPECT_EQ(app->projectCode(), "unknown");

  app->QuitApp();
  EXPECT_FALSE(engine->quitRequested());
  bool loggedIn = false;
  app->Login([&](bool ok, const std::string& m) { loggedIn = ok && m == "test=> login succeed!"; });
  EXPECT_TRUE(loggedIn);
  std::string withdraw;
  app->Withdraw(VoskApplication::WithdrawWay::weixin, 1, [&](bool, const std::string& m) { withdraw = m; });
  EXPECT_EQ(withdraw, "Platform not supported !");
  EXPECT_EQ(app->appIcon(), nullptr);
  EXPECT_FALSE(app->ShowLeaderboard());
}

}  // namespace

namespace {

// The desktop login sets up the cross-promotion client only when both its
// host and its key are configured; the login itself always succeeds.
TEST_F(StandaloneTest, LoginSetsUpCrossPromotionOnlyWithAHostAndAKey) {
  struct Case {
    const char* name;
    const char* host;
    const char* key;
    bool setUp;
    size_t warnings;
  };
  const Case cases[] = {
      {"nothing configured", nullptr, nullptr, false, 0},
      {"a host without a key", "https://promo.example.net", nullptr, false, 0},
      {"a key without a host", nullptr, "abcdefghij0123456789ABCDEFGHIJ0123456789", false, 0},
      {"a malformed key", "https://promo.example.net", "abc-def", false, 1},
      {"both", "https://promo.example.net", "abcdefghij0123456789ABCDEFGHIJ0123456789", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once and runs TearDown once more at the end, so tearing
    // down first keeps the pairs balanced and gives each row a new component.
    TearDown();
    SetUp();
    if (c.host) setenv(GameIdentity::kPromotionHostEnv, c.host, 1);
    if (c.key) setenv(MoreGameSettings::kApiKeyEnv, c.key, 1);
    // The variables have to be in place before the reload, and the reload before the login that
    // uses them. Clearing the log afterwards leaves only the login's own warnings to count.
    engine::ServiceSettings::Reload();
    logs->lines.clear();
    std::vector<bool> results;
    app->Login([&](bool ok, const std::string&) { results.push_back(ok); });
    EXPECT_EQ(results, std::vector<bool>{true});
    MoreGameManager* client = MoreGameManager::Instance();
    EXPECT_EQ(client->isSetup(), c.setUp);
    EXPECT_EQ(client->isOn(), c.setUp);
    EXPECT_EQ(logs->Count(engine::LogLevel::Warning), c.warnings);
    if (c.setUp) {
      EXPECT_EQ(client->settings().httpHeader.size(), 4u);
      ASSERT_TRUE(client->settings().onShowFullScreenAds);
      client->settings().onShowFullScreenAds(true);
      EXPECT_EQ(logs->Count("SetBannerVisible =>False"), 1u) << "a full-screen promotion hides the banner";
    }
    // The environment belongs to the process, and a row with a null host or key sets nothing. A
    // value left here would be seen by the next row.
    unsetenv(GameIdentity::kPromotionHostEnv);
    unsetenv(MoreGameSettings::kApiKeyEnv);
  }
}

}  // namespace
