/*
 * Taps the buttons of the privacy page popup and checks which addresses reach the browser. The
 * fixture starts the application on the "default" channel, and its Open helper creates the panel
 * under the canvas and waits for it to settle. The tests then read the recorded addresses, the log
 * lines and the popup stack. Page settings are rewritten in a temporary copy of the assets, so the
 * shipped file stays as it is for the test that examines its addresses.
 */
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/PrivacyPopupPanel.h"
#include "engine/platform/Browser.h"
#include "tests/dialogs/SettingsTestSupport.h"

namespace {

class PrivacyPopupPanelTest : public settings_test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Start("default");
  }
  engine::GameObject* Open() {
    PrivacyPopupPanel::Create(canvas->transform());
    engine::GameObject* panel = Top();
    EXPECT_NE(panel, nullptr);
    Settle();
    return panel;
  }
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // cache is cleared. Without the clearing, a lookup could still be answered from text loaded
  // earlier.
  void WritePages(const std::string& text) {
    std::ofstream(root->path() / "Settings" / "PrivacyPages.json", std::ios::trunc) << text;
    engine::Resources::ClearCache();
  }
  const std::vector<const char*> pages = {"privacy", "user", "authentication", "systemPermission",
                                          "personCollectList", "sdkList"};
};

TEST_F(PrivacyPopupPanelTest, EachPageButtonOpensItsAddressEveryTimeAndThePanelStays) {
  engine::GameObject* panel = Open();
  for (const char* page : pages) {
    Tap(panel, page);
    Tap(panel, page);
  }
  // Six pages tapped twice give twelve entries in page order, so a button that worked for its
  // first tap alone would fail here.
  const std::vector<std::string> expected = {
      "https://www.example.com/skarnoth/privacy",         "https://www.example.com/skarnoth/privacy",
      "https://www.example.com/skarnoth/terms",           "https://www.example.com/skarnoth/terms",
      "https://www.example.com/skarnoth/identity",        "https://www.example.com/skarnoth/identity",
      "https://www.example.com/skarnoth/permissions",     "https://www.example.com/skarnoth/permissions",
      "https://www.example.com/skarnoth/personal-information", "https://www.example.com/skarnoth/personal-information",
      "https://www.example.com/skarnoth/sdk-list",        "https://www.example.com/skarnoth/sdk-list"};
  EXPECT_EQ(openedUrls, expected);
  EXPECT_EQ(Top(), panel);
  Tap(panel, "close");
  Step();
  EXPECT_TRUE(PopupPanel::popups().empty());
}

TEST_F(PrivacyPopupPanelTest, MissingOrMalformedPageSettingsOpenNothingAndSayWhy) {
  struct Case {
    const char* what;
    const char* text;  // null: no file
    const char* log;
  };
  // The "not texts" case gives the buttons a number, a null, an object and a list, and leaves
  // sdkList out altogether. The "unsafe" case ends with an https address that is refused for the
  // space inside it.
  const std::vector<Case> cases = {
      {"missing", nullptr, "are missing"},
      {"not JSON", "{\"privacy\": \"https://www.example.com/", "are not a JSON object"},
      {"a list", "[\"https://www.example.com/\"]", "are not a JSON object"},
      {"not texts", "{\"privacy\": 1, \"user\": null, \"authentication\": {}, \"systemPermission\": [], "
                    "\"personCollectList\": \"\"}",
       "give no address"},
      {"unsafe", "{\"privacy\": \"javascript:alert(1)\", \"user\": \"file:///etc/passwd\", \"authentication\": "
                 "\"; rm -rf ~\", \"systemPermission\": \"$(reboot)\", \"personCollectList\": \"ftp://x\", "
                 "\"sdkList\": \"https://www.example.com/a b\"}",
       "OpenUrl refused"},
  };
  // One panel serves all the cases, so they also show that a change to the settings takes effect
  // while the panel is open.
  engine::GameObject* panel = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text) {
      WritePages(c.text);
    } else {
      std::filesystem::remove(root->path() / "Settings" / "PrivacyPages.json");
      engine::Resources::ClearCache();
    }
    logs->lines.clear();
    for (const char* page : pages) Tap(panel, page);
    EXPECT_TRUE(openedUrls.empty());
    // One matching line is enough, which leaves open whether the reason is logged for each tap or
    // once for the file.
    EXPECT_GE(logs->Count(c.log), 1u);
    EXPECT_EQ(Top(), panel);
  }
}

TEST_F(PrivacyPopupPanelTest, TheShippedPagesAreSafeAddresses) {
  for (const char* page : pages) {
    const std::string url = PrivacyPopupPanel::PageUrl(page);
    EXPECT_TRUE(engine::Browser::IsOpenableUrl(url)) << page << ": " << url;
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test,
    // and a plain http address would fail it.
    EXPECT_EQ(url.rfind("https://", 0), 0u) << page;
  }
}

}  // namespace
