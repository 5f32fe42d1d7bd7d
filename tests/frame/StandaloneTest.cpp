#include "data/Archive.h"
#include "engine/prefs/Prefs.h"
#include "frame/VoskApplicationStandaloneImp.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;

class StandaloneTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app = engine::GameObject::Create("app")->AddComponent<VoskApplicationStandaloneImp>();
  }
  VoskApplicationStandaloneImp* app = nullptr;
};

TEST_F(StandaloneTest, AdvertsCompleteInsideTheCall) {
  std::vector<bool> rewarded;
  app->ShowIncentivizedAd([&](bool r) { rewarded.push_back(r); });
  app->ShowIncentivizedAdForTag("t", [&](bool r) { rewarded.push_back(r); }, 5.f);
  EXPECT_EQ(rewarded, (std::vector<bool>{true, true}));
  int interstitials = 0;
  app->ShowInterstitialAdForTag("t", [&] { ++interstitials; });
  EXPECT_EQ(interstitials, 1);

  // The remote switches gate nothing here; the stored one gates all but rewarded adverts.
  app->SetCanAdsByRemote(false);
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
    got.push_back((ok ? "ok " : "failed ") + id + (Archive::GetBool(id) ? " stored" : ""));
  });
  EXPECT_EQ(got, std::vector<std::string>{"ok " + product + " stored"});
  app->IapBuy("not.in.catalogue", [&](bool ok, const std::string& id, const std::string&) {
    got.push_back((ok ? "ok " : "failed ") + id);
  });
  EXPECT_FALSE(engine::Prefs::HasKey("not.in.catalogue"));
  int restores = 0;
  app->IapRestore([&](const std::vector<std::string>& ids, const std::vector<std::string>& receipts) {
    restores += ids.empty() && receipts.empty();
  });
  EXPECT_EQ(restores, 1);
  EXPECT_TRUE(app->IapCanBuy());

  EXPECT_EQ(app->appTag(), "");
  EXPECT_EQ(app->iapProdcuts().size(), 4u) << "no channel tag: the default catalogue";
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
