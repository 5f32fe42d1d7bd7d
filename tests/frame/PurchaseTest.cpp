/*
 * Runs the in-app purchases of VoskApplication against a scripted bridge: the catalogue read at
 * creation, buying, restoring, price updates from the store and the wait overlay. The fixture
 * builds a temporary resource root with its own catalogues, and a test that needs other contents
 * must write them before MakeAndroidApp, which reads the catalogue and sends its ids. Scripted
 * bridge answers carry a delay and come in while Step runs the frames. Their effects are then read
 * from the callbacks, the stored flags and the overlay.
 */
#include <filesystem>
#include <fstream>

#include "data/Archive.h"
#include "engine/core/Json.h"
#include "engine/prefs/Prefs.h"
#include "engine/res/Resources.h"
#include "frame/WaittingDialog.h"
#include "tests/frame/AppTestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppTest;
using engine::BridgeArgs;

// The product id doubles as the key of the stored purchase flag, which is why a callback below can
// read the flag with Archive::GetBool(kGem).
constexpr const char* kGem = "shop.gems";
constexpr const char* kNoAds = "shop.noads";

class PurchaseTest : public AppTest {
 protected:
  // The files must be in place before UseResourcesRoot. The temporary root takes the place of the
  // asset folder, so the overlay's prefab has to be copied in or the wait overlay would have
  // nothing to load.
  void SetUp() override {
    AppTest::SetUp();
    root = std::make_unique<testing_support::TempDir>();
    fs::create_directories(root->path() / "Iap");
    fs::create_directories(root->path() / "Prefabs");
    fs::copy_file(testing_support::AssetsDir() / "Prefabs" / "WaittingDialog.prefab.json",
                  root->path() / "Prefabs" / "WaittingDialog.prefab.json");
    // The first product has a field the application does not know, to show that it survives in
    // originalJson. The second lacks a price and a description, to show the text put in their
    // place.
    Write("Iap/default.json",
          R"({"shop.gems": {"price": "$1", "title": "Gems", "description": "Some gems", "extra": 3},
              "shop.noads": {"title": "No adverts"}})");
    // This catalogue shares no product with the default one, so the first product id tells which
    // of the two was read.
    Write("Iap/kavrok.json", R"({"shop.coins": {"price": "¥6"}})");
    UseResourcesRoot(root->path());
  }
  // The base goes down while the folder still exists; releasing root first would leave the
  // resource root pointing at a folder that is gone.
  void TearDown() override {
    AppTest::TearDown();
    root.reset();
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk when
  // Write returns. An existing file is replaced. The parent folder must exist already, since a
  // stream that fails to open reports nothing here.
  void Write(const std::string& path, const std::string& text) { std::ofstream(root->path() / path) << text; }

  std::unique_ptr<testing_support::TempDir> root;
};

TEST_F(PurchaseTest, StartUpSendsTheCatalogueIdsInOrder) {
  auto* app = MakeAndroidApp();
  ASSERT_EQ(bridge->CallsTo("SyncNetIapProducts").size(), 1u);
  // The separator follows every id, the last one too, so two ids give two separators.
  EXPECT_EQ(bridge->CallsTo("SyncNetIapProducts")[0].args, BridgeArgs{"shop.gems#%#shop.noads#%#"});
  const auto& products = app->iapProdcuts();
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0]->productId, kGem);
  EXPECT_EQ(products[0]->price, "$1");
  EXPECT_EQ(products[0]->description, "Some gems");
  EXPECT_EQ(engine::ParseJson(products[0]->originalJson).value()["extra"], 3);
  EXPECT_EQ(products[1]->price, "Not configured");
  EXPECT_EQ(products[1]->description, "Not configured");
  EXPECT_EQ(app->iapProdcutsMap().at(kNoAds)->title, "No adverts");
}

// A tag made of letters, digits, '_' and '-' names its own catalogue, and other tags name the
// default one. "../Iap/kavrok" would lead to an existing file, so reading shop.gems there proves
// that the path was refused. "unknown" keeps its own resource name, but no such file exists and
// the products come from the default.
TEST_F(PurchaseTest, CatalogueFollowsTheChannelTagWhenItIsAPlainName) {
  struct Case { const char* tag; const char* resource; const char* firstProduct; };
  const Case cases[] = {
      {"kavrok", "Iap/kavrok", "shop.coins"},   {"unknown", "Iap/unknown", kGem}, {"", "Iap/default", kGem},
      {"../Iap/kavrok", "Iap/default", kGem},   {"kav rok", "Iap/default", kGem}, {"Kav_rok-2", "Iap/Kav_rok-2", kGem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(VoskApplication::CatalogueResourceName(c.tag), c.resource);
    bridge->SetResult("GetTag", c.tag);
    // The tag is read when the application is created, so each case needs a new one after
    // SetResult.
    auto* app = MakeAndroidApp();
    ASSERT_FALSE(app->iapProdcuts().empty());
    EXPECT_EQ(app->iapProdcuts()[0]->productId, c.firstProduct);
  }
}

TEST_F(PurchaseTest, MissingOrMalformedCatalogueIsEmpty) {
  for (const char* text : {"", "[1]", "{\"a\": "}) {
    SCOPED_TRACE(text);
    if (*text) Write("Iap/default.json", text);
    else fs::remove(root->path() / "Iap" / "default.json");
    // Without this the catalogue read for an earlier case could come from the cache. The recorded
    // calls are cleared as well, so that the count below covers this application only.
    engine::Resources::ClearCache();
    bridge->ClearCalls();
    auto* app = MakeAndroidApp();
    EXPECT_TRUE(app->iapProdcuts().empty());
    EXPECT_EQ(bridge->CountCalls("SyncNetIapProducts"), 0u);
  }
}

// The flag must be stored before the callback runs, because a callback may unlock content by
// reading it. The answer is due after 0.2 s and the first ten steps cover 0.5 s.
TEST_F(PurchaseTest, CompletedPurchaseStoresTheFlagBeforeTheCallback) {
  auto* app = MakeAndroidApp();
  bridge->AnswerOn("RequestBuy", {{"callback_completeTransaction", std::string("receipt-1"), 0.2f}});
  std::vector<std::string> got;
  bool flagInCallback = false;
  app->IapBuy(kGem, [&](bool ok, const std::string& id, const std::string& receipt) {
    flagInCallback = Archive::GetBool(kGem, false);
    got.push_back((ok ? "ok " : "failed ") + id + " " + receipt);
  });
  EXPECT_EQ(bridge->CallsTo("RequestBuy")[0].args, BridgeArgs{kGem});
  // The overlay is up as soon as IapBuy returns, before any answer.
  ASSERT_NE(WaittingDialog::instance(), nullptr);
  Step(10, 0.05f);
  EXPECT_EQ(got, std::vector<std::string>{"ok shop.gems receipt-1"});
  EXPECT_TRUE(flagInCallback);
  EXPECT_TRUE(app->IapHasPurchased(kGem));
  // The overlay fades out and goes.
  Step(10, 0.05f);
  EXPECT_EQ(WaittingDialog::instance(), nullptr);

  // Reopening the preferences from the same folder makes the flag come from disk and not from
  // memory.
  engine::Prefs::Close();
  engine::Prefs::Open(data->path());
  EXPECT_TRUE(app->IapHasPurchased(kGem));
  EXPECT_FALSE(app->IapHasPurchased(kNoAds));
}

TEST_F(PurchaseTest, FailedLateAndUnknownPurchaseAnswers) {
  auto* app = MakeAndroidApp();
  int purchasedEvents = 0;
  app->onIapPurchased.Add([&](bool, const std::string&, const std::string&) { ++purchasedEvents; });

  // A failure reaches the callback with the requested id.
  bridge->AnswerOn("RequestBuy", {{"callback_failedTransaction", {}, 0.1f}});
  // The failure answer carries no id, so the one in the callback is the id remembered from IapBuy.
  // The receipt is empty.
  std::vector<std::string> got;
  auto record = [&](bool ok, const std::string& id, const std::string& receipt) {
    got.push_back((ok ? "ok " : "failed ") + id + "|" + receipt);
  };
  app->IapBuy(kNoAds, record);
  Step(10, 0.05f);
  EXPECT_EQ(got, std::vector<std::string>{"failed shop.noads|"});

  // An answer with no purchase pending is ignored.
  bridge->Answer({"callback_completeTransaction", std::string("stray")});
  bridge->Answer({"callback_failedTransaction"});
  Step(3);
  // The one event comes from the failed purchase above: listeners hear failures too, and the two
  // stray answers add nothing.
  EXPECT_EQ(purchasedEvents, 1);
  EXPECT_FALSE(app->IapHasPurchased(kNoAds));

  // A product the catalogue lacks is bought, but no flag is stored for it.
  bridge->AnswerOn("RequestBuy", {{"callback_completeTransaction", std::string("r"), 0.1f}});
  app->IapBuy("coins", record);
  Step(20, 0.05f);
  EXPECT_EQ(got.back(), "ok coins|r");
  EXPECT_FALSE(engine::Prefs::HasKey("coins"));

  // Purchases switched off remotely: nothing happens and nothing answers.
  app->SetCanIapByRemote(false);
  bridge->ClearCalls();
  app->IapBuy(kGem, record);
  app->IapRestore([&](const std::vector<std::string>&, const std::vector<std::string>&) { got.push_back("restore"); });
  // Both calls return before they reach the bridge or show the overlay, so a caller must not wait
  // for its callback.
  EXPECT_TRUE(bridge->calls().empty());
  EXPECT_EQ(WaittingDialog::instance(), nullptr);
  EXPECT_FALSE(app->IapCanBuy());
}

// Restored items are gathered as they arrive and handed over in a single call when the finish or
// failure answer comes.
TEST_F(PurchaseTest, RestoreCollectsAnswersInOrderAndFailureEmptiesThem) {
  auto* app = MakeAndroidApp();
  std::vector<std::string> ids, receipts;
  int calls = 0;
  auto done = [&](const std::vector<std::string>& i, const std::vector<std::string>& r) {
    ids = i;
    receipts = r;
    ++calls;
  };
  // Each answer is an id, the separator and a receipt. The one without a separator is logged and
  // dropped. "elsewhere" is not in the catalogue, so it reaches the lists but gets no flag.
  bridge->AnswerOn("RequestRestore", {{"callback_restoreTransaction", std::string("shop.noads#%#r1"), 0.1f},
                                      {"callback_restoreTransaction", std::string("no separator"), 0.1f},
                                      {"callback_restoreTransaction", std::string("elsewhere#%#r0"), 0.1f},
                                      {"callback_restoreTransaction", std::string("shop.gems#%#r2"), 0.15f},
                                      {"callback_restoreFinished", {}, 0.2f}});
  app->IapRestore(done);
  Step(10, 0.05f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ids, (std::vector<std::string>{kNoAds, "elsewhere", kGem}));
  EXPECT_EQ(receipts, (std::vector<std::string>{"r1", "r0", "r2"}));
  EXPECT_TRUE(app->IapHasPurchased(kNoAds));
  EXPECT_TRUE(app->IapHasPurchased(kGem));
  EXPECT_FALSE(engine::Prefs::HasKey("elsewhere"));
  EXPECT_FALSE(engine::Prefs::HasKey("no separator"));
  EXPECT_EQ(logs->Count("without its receipt separator"), 1u);

  // One restored, then the failure: empty lists, the stored flag stays.
  engine::Prefs::DeleteAll();
  // The flags of the first half were just deleted, so the flag found afterwards can only come from
  // r3, although the failure empties both lists.
  bridge->AnswerOn("RequestRestore", {{"callback_restoreTransaction", std::string("shop.gems#%#r3"), 0.1f},
                                      {"callback_restoreFailed", {}, 0.2f}});
  app->IapRestore(done);
  Step(10, 0.05f);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(receipts.empty());
  EXPECT_TRUE(app->IapHasPurchased(kGem));
  Step(10, 0.05f);
  EXPECT_EQ(WaittingDialog::instance(), nullptr);
}

TEST_F(PurchaseTest, StoreUpdateChangesOnlyCatalogueProducts) {
  auto* app = MakeAndroidApp();
  ASSERT_EQ(app->iapProdcuts()[0]->price, "$1");
  int updated = 0;
  app->onIapProductUpdated.Add([&] { ++updated; });
  // The store's entry replaces the whole product and is not merged into it: it has no description,
  // so "Some gems" turns into "Not configured". A product the catalogue lacks is not added, and a
  // text that does not parse raises no event, which leaves updated at 1.
  bridge->Answer({"callback_updateProductIdentifiers",
                  std::string(R"({"shop.gems": {"price": "$2", "title": "Store gems"}, "shop.other": {"price": "$9"}})")});
  bridge->Answer({"callback_updateProductIdentifiers", std::string("not json")});
  Step(2);
  EXPECT_EQ(updated, 1);
  const auto& products = app->iapProdcuts();
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0]->productId, kGem);
  EXPECT_EQ(products[0]->price, "$2");
  EXPECT_EQ(products[0]->description, "Not configured");
  EXPECT_EQ(products[1]->title, "No adverts");
  EXPECT_EQ(app->iapProdcutsMap().count("shop.other"), 0u);
}

TEST_F(PurchaseTest, WaitOverlayShowsOnceAndComesBackDuringItsFadeOut) {
  WaittingDialog::Hide();  // nothing to hide
  EXPECT_EQ(WaittingDialog::instance(), nullptr);
  WaittingDialog::Show();
  WaittingDialog* first = WaittingDialog::instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject()->name(), "WaittingDialog");
  WaittingDialog::Show();
  EXPECT_EQ(WaittingDialog::instance(), first);
  engine::Time::SetTimeScale(0.f);  // the fades run on unscaled time
  // Twenty steps of 0.05 s are one second, enough for the fade to end.
  Step(20, 0.05f);
  EXPECT_FLOAT_EQ(first->alpha(), 1.f);

  WaittingDialog::Hide();
  // Only 0.15 s pass, so the overlay is still fading when Show is called again. Show must take the
  // same object back and cancel its removal; otherwise the next twenty steps would end without an
  // instance.
  Step(3, 0.05f);
  EXPECT_LT(first->alpha(), 1.f);
  WaittingDialog::Show();
  Step(20, 0.05f);
  EXPECT_EQ(WaittingDialog::instance(), first);
  EXPECT_FLOAT_EQ(first->alpha(), 1.f);
  WaittingDialog::Hide();
  Step(20, 0.05f);
  EXPECT_EQ(WaittingDialog::instance(), nullptr);
}

}  // namespace
