/*
 * Drives the cheat box through its named buttons and checks what a press leaves behind: a label, a
 * stored key, a coin count, an analytics event or a log line. SetUp starts the game, opens the box
 * and steps once; the tests then tap by object name and read the game state, the recording
 * services and the logs. Presses within a test build on one another, so their order matters.
 */
#include <string>

#include "data/Archive.h"
#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "data/Tables.h"
#include "dialogs/CheatingBox.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Text.h"
#include "tests/dialogs/SettingsTestSupport.h"

namespace {

class CheatingBoxTest : public settings_test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Start("default");
    EXPECT_FALSE(CheatingBox::enableCameraViewAdjust) << "off at every start";
    CheatingBox::Create();
    box = canvas->GetComponentInChildren<CheatingBox>(true);
    // A fatal failure in SetUp keeps the test body from running, so the tests use box without
    // checking it again.
    ASSERT_NE(box, nullptr);
    Step();
  }
  std::string Label(const char* name) {
    auto* t = VoskUtils::FindComponent<engine::Text>(box->gameObject(), name);
    return t ? t->text() : "<none>";
  }
  void Press(const char* name) { Tap(box->gameObject(), name); }

  CheatingBox* box = nullptr;
};

TEST_F(CheatingBoxTest, TheAdvertSwitchShowsItsStateAndHidesTheBannerWhenTurnedOn) {
  EXPECT_EQ(Label("removeAdText"), "去广告:未开");
  Press("removeAd");
  EXPECT_TRUE(GameManager::adRemoved());
  EXPECT_TRUE(Archive::GetBool("adRemoved"));
  EXPECT_EQ(services->bannerHides, 1);
  EXPECT_EQ(Label("removeAdText"), "去广告:已开");
  Press("removeAd");
  EXPECT_FALSE(GameManager::adRemoved());
  EXPECT_TRUE(engine::Prefs::HasKey("adRemoved")) << "false is stored, not forgotten";
  // Still 1: turning the switch off hides no banner a second time.
  EXPECT_EQ(services->bannerHides, 1);
  EXPECT_EQ(Label("removeAdText"), "去广告:未开");
}

TEST_F(CheatingBoxTest, CoinButtonsAddEachTimeAndReportEachGrant) {
  const int start = GameManager::coin();
  Press("addcoin10000");
  Press("addcoin10000");
  Press("addcoin100");
  // Two grants of 10000 and one of 100 make 20100.
  EXPECT_EQ(GameManager::coin(), start + 20100);
  EXPECT_EQ(services->Count("zq_get_coins"), 3u);
  EXPECT_EQ(services->Count("zq_get_coins coin_type=coin method=cheating coin_num=10000 "), 2u);
  // The space after the number closes the field. Without it the text would also match the two
  // 10000 events and count 3.
  EXPECT_EQ(services->Count("zq_get_coins coin_type=coin method=cheating coin_num=100 "), 1u);
}

TEST_F(CheatingBoxTest, TheCameraSwitchFlipsTheProcessWideFlag) {
  EXPECT_EQ(Label("cameraviewAdjusttext"), "镜头调整:关");
  Press("cameraviewAdjust");
  EXPECT_TRUE(CheatingBox::enableCameraViewAdjust);
  EXPECT_EQ(Label("cameraviewAdjusttext"), "镜头调整:开");
  Press("cameraviewAdjust");
  EXPECT_FALSE(CheatingBox::enableCameraViewAdjust);
  EXPECT_EQ(Label("cameraviewAdjusttext"), "镜头调整:关");
}

TEST_F(CheatingBoxTest, UnlockClearAndTheNativeHelpersAndClose) {
  const int last = static_cast<int>(LevelTemplate::Dic().size()) - 1;
  ASSERT_GT(last, 0);
  Press("unlockLevel");
  // The default -1 stands for a missing key and cannot equal last, which is above 0.
  EXPECT_EQ(Archive::GetInt("max_level_index", -1), last);
  Press("unlockLevel");
  EXPECT_EQ(Archive::GetInt("max_level_index", -1), last) << "again the same index";

  // Puts the coin key in the store first, so that its absence after the clearing proves something.
  Press("addcoin100");
  ASSERT_TRUE(engine::Prefs::HasKey("coin"));
  Press("clearArchive");
  EXPECT_FALSE(engine::Prefs::HasKey("coin"));
  EXPECT_FALSE(engine::Prefs::HasKey("max_level_index"));

  Press("copyudid");
  EXPECT_EQ(logs->Count("WriteText2Pasteboard =>text:" + engine::Platform::DeviceId()), 1u);
  Press("copydeviceinfo");
  // The shorter text matches both writes, the device id above and the device info, hence 2.
  EXPECT_EQ(logs->Count("WriteText2Pasteboard =>text:"), 2u);
  Press("showaddebugger");
  EXPECT_EQ(logs->Count("显示广告调试框"), 1u);

  // The Ref reads null once the box is destroyed, while the raw pointer box would be left
  // dangling.
  engine::Ref<CheatingBox> alive = box;
  Press("close");
  Step();
  EXPECT_EQ(alive.get(), nullptr);
}

}  // namespace
