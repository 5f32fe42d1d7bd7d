// The settings panel and the coin offer box drawn headless by the software
// renderer at 720x1280. The pictures go to the build tree's "screenshots"
// folder (or SKARNOTH_SCREENSHOT_DIR) for a look; the checks catch a blank
// or misplaced frame.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dialogs/CheatingBox.h"
#include "dialogs/MessageBox.h"
#include "dialogs/OfferBoxes.h"
#include "dialogs/PrivacyPopupPanel.h"
#include "dialogs/SettingPopupPanel.h"
#include "dialogs/SmallPanels.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/dialogs/SettingsTestSupport.h"
#include "tests/support/Screenshot.h"

namespace {

using engine::PixelBuffer;

class DialogScreenshotTest : public settings_test::SettingsTest {
 protected:
  PixelBuffer Shoot(const std::string& name) {
    engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
    EXPECT_TRUE(engine::Backend::renderer().drawsPixels());
    Step();
    return testing_support::SaveScreenshot(name);
  }
  // Pixels in a rectangle of the top-down picture that pass `test`.
  template <class F>
  static int Count(const PixelBuffer& px, int x0, int y0, int x1, int y1, F test) {
    return testing_support::CountPixels(px, x0, y0, x1, y1, test);
  }
  static bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
  static bool Dark(const uint8_t* p) { return p[0] < 110 && p[1] < 110 && p[2] < 110; }
  static bool Green(const uint8_t* p) { return p[1] > 140 && p[1] > p[0] + 40 && p[1] > p[2] + 40; }
  static bool Blue(const uint8_t* p) { return p[2] > 120 && p[2] > p[0] + 30; }
};

TEST_F(DialogScreenshotTest, TheSettingsPanelDrawsItsRows) {
  Start("default");  // both links, no notice, no publisher row: one grid row
  SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
  ASSERT_NE(panel, nullptr);
  Step(45);  // the opening animation is over
  const PixelBuffer px = Shoot("SettingPopupPanel");
  ASSERT_EQ(px.width, 720);
  ASSERT_EQ(px.height, 1280);
  // The 620 x 650 frame sits in the middle: rows from y = 315 + 90 down.
  const int top = (1280 - 650) / 2;
  EXPECT_TRUE(Dark(px.At(10, 10))) << "the backdrop darkens the scene";
  EXPECT_GT(Count(px, 60, top + 100, 660, top + 600, Blue), 20000) << "the blue frame";
  // The title bar's white caption on the frame's top edge.
  EXPECT_GT(Count(px, 160, top - 40, 560, top + 40, White), 400);
  // Three switch rows, each with its dark label and a green switch on the right.
  for (int row = 0; row < 3; ++row) {
    const int y = top + 104 + row * 100;
    EXPECT_GT(Count(px, 140, y + 15, 400, y + 75, Dark), 300) << "label of row " << row;
    EXPECT_GT(Count(px, 520, y + 20, 640, y + 70, Green), 1500) << "switch of row " << row;
  }
  // The links row: two yellow buttons.
  const int links = top + 404;
  EXPECT_GT(Count(px, 80, links + 10, 620, links + 80,
                  [](const uint8_t* p) { return p[0] > 200 && p[1] > 140 && p[2] < 120; }),
            12000);
  // The version label near the bottom edge, dimmed while the testers' lock is off.
  EXPECT_GT(Count(px, 160, top + 650 - 105, 560, top + 650 - 50,
                  [](const uint8_t* p) { return p[0] > 130 && p[1] > 140 && p[2] > 170; }),
            150);
}

TEST_F(DialogScreenshotTest, TheCoinOfferBoxDrawsItsOffer) {
  Start("default");
  TokenMessageBox::Create();
  ASSERT_FALSE(PopupPanel::popups().empty());
  Step(45);
  const PixelBuffer px = Shoot("TokenMessageBox");
  const int top = (1280 - 560) / 2;
  EXPECT_TRUE(Dark(px.At(10, 10)));
  EXPECT_GT(Count(px, 60, top + 80, 660, top + 520, Blue), 20000) << "the blue frame";
  EXPECT_GT(Count(px, 160, top - 40, 560, top + 40, White), 400) << "the title";
  EXPECT_GT(Count(px, 200, top + 100, 520, top + 460,
                  [](const uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 90; }),
            800)
      << "the coin";
}

TEST_F(DialogScreenshotTest, ThePrivacyPagesAndTheDebugPanelDraw) {
  Start("default");
  PrivacyPopupPanel::Create(canvas->transform());
  Step(45);
  PixelBuffer px = Shoot("PrivacyPopupPanel");
  const int top = (1280 - 780) / 2;
  EXPECT_GT(Count(px, 160, top - 40, 560, top + 40, White), 400) << "the title";
  for (int i = 0; i < 6; ++i) {
    const int y = top + 130 - 44 + i * 106;
    EXPECT_GT(Count(px, 130, y + 15, 480, y + 75, Dark), 200) << "page " << i;
  }
  PopupPanel::popups().back()->Close();
  Step();
  CheatingBox::Create();
  Step();
  px = Shoot("CheatingBox");
  EXPECT_GT(Count(px, 60, 300, 660, 980, Blue), 20000) << "the frame and its buttons";
  EXPECT_GT(Count(px, 60, 300, 660, 980, White), 2000) << "the captions";
}

TEST_F(DialogScreenshotTest, EveryOtherDialogDrawsItsFrame) {
  Start("default");
  const std::pair<const char*, std::function<void()>> dialogs[] = {
      {"MessageBox", [this] { MessageBox::Create(layer, nullptr); }},
      {"HealthMessageBox", [this] { HealthMessageBox::Create(layer); }},
      {"RatePanel", [this] { RatePanel::Create(layer, nullptr); }},
      {"StaminaMessageBox", [] { StaminaMessageBox::Create(nullptr, nullptr); }},
      {"MagnetMessageBox", [] { MagnetMessageBox::Create(nullptr); }},
      {"TalentResetMessageBox", [] { TalentResetMessageBox::Create(); }},
  };
  for (const auto& [name, open] : dialogs) {
    open();
    Step(45);
    const PixelBuffer px = Shoot(name);
    EXPECT_TRUE(Dark(px.At(10, 10))) << name << ": the backdrop";
    EXPECT_GT(Count(px, 60, 400, 660, 880, Blue), 20000) << name << ": the frame";
    for (auto* go : {layer->gameObject(), canvas}) {
      engine::Transform* t = go->transform();
      for (int i = t->childCount() - 1; i >= 0; --i)
        if (t->GetChild(i) != layer) engine::DestroyImmediate(t->GetChild(i)->gameObject());
    }
    engine::Time::SetTimeScale(1.f);
    Step();
  }
}

// The magnet offer pictures what it offers: a red magnet, not a gold star.
TEST_F(DialogScreenshotTest, TheMagnetOfferShowsAMagnet) {
  Start("default");
  MagnetMessageBox::Create(nullptr);
  Step(45);
  const PixelBuffer px = Shoot("MagnetMessageBox");
  // The 150 x 150 picture sits 10 below the box's middle.
  auto red = [](const uint8_t* p) { return p[0] > 170 && p[1] < 90 && p[2] < 90; };
  auto gold = [](const uint8_t* p) { return p[0] > 200 && p[1] > 170 && p[2] < 90; };
  EXPECT_GT(Count(px, 285, 575, 435, 725, red), 2000) << "the magnet's red horseshoe";
  EXPECT_LT(Count(px, 285, 575, 435, 725, gold), 300) << "no star";
  engine::Time::SetTimeScale(1.f);
}

}  // namespace
