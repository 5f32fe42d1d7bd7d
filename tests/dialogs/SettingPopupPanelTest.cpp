/*
 * Exercises the settings popup through simulated taps: which rows a channel shows, where its links
 * lead, the hidden way into the debug panel, and the three switches. A test adds channel rows to
 * the copied tables, starts the application on one of them, creates the panel under the popup
 * layer and lets it settle before tapping. Results are read from the popup stack, the opened
 * addresses, the log and the archive. Time moves only by explicit steps, so the two-second delay
 * before the debug panel can be checked from both sides.
 */
#include <string>
#include <vector>

#include "data/Archive.h"
#include "data/GameManager.h"
#include "dialogs/CheatingBox.h"
#include "dialogs/PrivacyPopupPanel.h"
#include "dialogs/SettingElements.h"
#include "dialogs/SettingPopupPanel.h"
#include "dialogs/SmallPanels.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "base/ABTestManager.h"
#include "tests/dialogs/SettingsTestSupport.h"

namespace {

using settings_test::Channel;
using settings_test::SettingsTest;

// A missing node counts as hidden, so a row expected to be off passes whether it is inactive or
// absent.
bool Active(engine::GameObject* go) { return go && go->activeSelf(); }

// The search starts at the root canvas because the box is placed there and not in the popup layer.
// Null means that the debug panel has not opened.
CheatingBox* OpenCheatingBox(engine::GameObject* canvas) { return canvas->GetComponentInChildren<CheatingBox>(true); }

// ---- rows and frame ---------------------------------------------------------------

TEST_F(SettingsTest, RowsFollowTheChannelRowAndEachActiveGridRowAddsToTheFrame) {
  struct Case {
    Channel channel;
    bool agreement, privacy, user, health, fenwyn;
    float height;
  };
  // The frame is 550 high without rows and gains 100 for each row in the grid. Privacy and user
  // share the agreement row, so either one alone gives 650. With everything on, the agreement,
  // health and publisher rows make 550 + 3 * 100 = 850.
  const std::vector<Case> cases = {
      {{"none"}, false, false, false, false, false, 550.f},
      {{"useronly", false, true}, true, false, true, false, false, 650.f},
      {{"privacyonly", true}, true, true, false, false, false, 650.f},
      {{"health", false, false, true}, false, false, false, true, false, 650.f},
      {{"publisher", false, false, false, true}, false, false, false, false, true, 650.f},
      {{"everything", true, true, true, true}, true, true, true, true, true, 850.f},
  };
  std::vector<Channel> channels;
  for (const Case& c : cases) channels.push_back(c.channel);
  // The rows go in together before Start, since adding them rewrites the table and resets the
  // configuration. After that a change of channel needs new game services and nothing more.
  AddChannels(channels);
  Start("none");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel.key);
    UseChannel(c.channel.key);
    ASSERT_EQ(GameManager::difference()->key, c.channel.key);
    SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Active(panel->ccagreement()), c.agreement);
    EXPECT_EQ(Active(panel->ccprivacy()), c.privacy);
    EXPECT_EQ(Active(panel->ccuser()), c.user);
    EXPECT_EQ(Active(panel->cchealthMsgNode()), c.health);
    EXPECT_EQ(Active(Node(panel->gameObject(), "fenwynPrivacy")), c.fenwyn);
    const engine::Vector2 size = panel->ccframe()->rectTransform()->sizeDelta();
    EXPECT_FLOAT_EQ(size.y, c.height);
    EXPECT_FLOAT_EQ(size.x, 620.f) << "the width is the template's";
    EXPECT_EQ(panel->ccversion_Text()->text(), GameManager::GetText("@5002", {ABTestManager::abtValue()}));
    // Comparing with GetText alone would still pass if the lookup gave back something other than
    // the wording, so the shown text is pinned here too.
    EXPECT_EQ(panel->ccversion_Text()->text(), "Version " + ABTestManager::abtValue());
    panel->Close();
    Step();
  }
  EXPECT_TRUE(PopupPanel::popups().empty());
}

TEST_F(SettingsTest, OnlyActiveDirectChildrenOfTheGridsCount) {
  AddChannels({{"none"}});
  Start("none");
  SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
  engine::Transform* grids = panel->ccgridsTransform();
  // A shown row whose parent is hidden still counts; a grandchild does not.
  engine::GameObject* extra = engine::GameObject::Create("extraRow", grids, true);
  engine::GameObject::Create("nested", extra->transform(), true);
  panel->ccgrids()->SetActive(false);
  panel->OnRefreshUI();
  // The result is 550 + 100 for extraRow. Counting the nested object would give 750, and judging
  // rows by whether they are visible under the hidden grid would give 550.
  EXPECT_FLOAT_EQ(panel->ccframe()->rectTransform()->sizeDelta().y, 650.f);
}

// ---- links and notice -------------------------------------------------------------

TEST_F(SettingsTest, LinksOpenTheChannelAddressesAndTheNoticeStacksOverThePanel) {
  AddChannels({{"everything", true, true, true, true}});
  Start("everything");
  SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
  Settle();
  Tap(panel->ccprivacy());
  Tap(panel->ccuser());
  EXPECT_EQ(openedUrls, (std::vector<std::string>{"https://www.example.com/skarnoth/privacy",
                                                   "https://www.example.com/skarnoth/terms"}));
  EXPECT_EQ(Top(), panel->gameObject()) << "the panel stays open";

  // The notice goes on top of the stack and the settings panel is deactivated but not closed. That
  // is why confirming the notice can bring the same panel back.
  Tap(panel->cchealthMsg());
  ASSERT_NE(Top(), panel->gameObject());
  EXPECT_NE(Top()->GetComponent<HealthMessageBox>(), nullptr);
  EXPECT_EQ(Top()->transform()->parent(), layer) << "beside the settings panel";
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  Settle();
  Tap(Top(), "confirm");
  Step();
  EXPECT_EQ(Top(), panel->gameObject());
  EXPECT_TRUE(panel->gameObject()->activeSelf());
}

// The channel row is outside input: only http and https addresses reach the browser.
TEST_F(SettingsTest, UnsafeChannelAddressesOpenNothing) {
  const std::vector<std::string> unsafe = {"javascript:alert(document.cookie)", "file:///etc/passwd",
                                           "; rm -rf ~", "$(reboot)", "`reboot`",
                                           "https://www.example.com/a b;rm -rf ~", "http://", ""};
  std::vector<Channel> channels;
  for (size_t i = 0; i < unsafe.size(); ++i) {
    // The index keeps the keys distinct, and both switches are on so that both links are there to
    // be tapped.
    Channel c{"unsafe" + std::to_string(i), true, true};
    c.privacyUrl = unsafe[i];
    c.userUrl = unsafe[i];
    channels.push_back(c);
  }
  AddChannels(channels);
  Start(channels[0].key);
  for (const Channel& c : channels) {
    SCOPED_TRACE(c.privacyUrl);
    UseChannel(c.key);
    // Log lines pile up across the loop, so they are cleared for each channel. The two taps below
    // must then give exactly two refusals.
    logs->lines.clear();
    SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
    Settle();
    Tap(panel->ccprivacy());
    Tap(panel->ccuser());
    EXPECT_TRUE(openedUrls.empty());
    EXPECT_EQ(logs->Count("OpenUrl refused"), 2u);
    EXPECT_EQ(Top(), panel->gameObject());
    panel->Close();
    Step();
  }
}

// ---- the debug lock -----------------------------------------------------------------

// Without the remote flag "cheating" as a true boolean the label takes no taps.
class LockedTest : public SettingsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LockedTest, TapsOnTheVersionLabelChangeNothing) {
  AddChannels({{"none"}});
  Start("none", GetParam());
  SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
  Settle();
  EXPECT_FALSE(panel->ccversion_CustomButton()->enabled());
  // Going two taps past the unlocking count means that a label which did listen would leave a
  // counter other than 0.
  for (int i = 0; i < SettingPopupPanel::kCheatingTapCount + 2; ++i) Tap(panel->ccversion());
  EXPECT_EQ(panel->mClickVersionTimes, 0);
  EXPECT_FALSE(panel->IsInvoking("OnShowCheating"));
  // 300 steps of 0.05 s make 15 s, far longer than the two-second delay, so a call that was
  // pending would have run by now.
  Step(300, 0.05f);
  EXPECT_EQ(OpenCheatingBox(canvas), nullptr);
  EXPECT_EQ(Top(), panel->gameObject());
}

// With null no remote configuration arrives at all. The other bodies lack the flag, set it to
// false, or hold "true" as text or 1 as a number, and none of them may unlock the label.
INSTANTIATE_TEST_SUITE_P(RemoteFlag, LockedTest,
                         ::testing::Values(nullptr, R"({"ads": true})", R"({"cheating": false})",
                                           R"({"cheating": "true"})", R"({"cheating": 1})"));

// Shared steps for the tests in which the label does listen. The tap count is taken from the
// panel's own constant, so these tests follow it if it changes.
class LockTest : public SettingsTest {
 protected:
  SettingPopupPanel* Open() {
    SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
    Settle();
    return panel;
  }
  void TapVersion(SettingPopupPanel* panel, int times) {
    for (int i = 0; i < times; ++i) Tap(panel->ccversion());
  }
  static constexpr int kTaps = SettingPopupPanel::kCheatingTapCount;
};

TEST_F(LockTest, TheExactTapCountAndTwoQuietSecondsOpenTheDebugPanel) {
  AddChannels({{"none"}});
  Start("none", R"({"cheating": true})");
  SettingPopupPanel* panel = Open();
  ASSERT_TRUE(panel->ccversion_CustomButton()->enabled());
  // This reference reads as null once the panel is destroyed, while the raw pointer would dangle,
  // so the check after closing goes through it.
  engine::Ref<SettingPopupPanel> alive = panel;

  // Fewer taps schedule nothing, however long the pause.
  TapVersion(panel, kTaps - 1);
  EXPECT_EQ(panel->mClickVersionTimes, kTaps - 1);
  EXPECT_FALSE(panel->IsInvoking("OnShowCheating"));
  // Ten seconds pass without resetting the counter, which is why a single further tap completes
  // the count below.
  Step(200, 0.05f);
  EXPECT_EQ(OpenCheatingBox(canvas), nullptr);

  TapVersion(panel, 1);
  EXPECT_TRUE(panel->IsInvoking("OnShowCheating"));
  Step(38, 0.05f);  // 1.9 s
  EXPECT_EQ(OpenCheatingBox(canvas), nullptr);
  // Four more steps bring the wait to 2.1 s, just past the two seconds.
  Step(4, 0.05f);
  CheatingBox* box = OpenCheatingBox(canvas);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->transform()->parent(), canvas->transform()) << "under the root canvas";
  // The panel's closing takes effect during a step, so its destruction and the empty stack are
  // checked after one.
  Step();
  EXPECT_EQ(alive.get(), nullptr) << "the settings panel closed";
  EXPECT_TRUE(PopupPanel::popups().empty()) << "the debug panel is not a popup";
}

TEST_F(LockTest, ATapTooManyShutsTheLockUntilANewPanel) {
  AddChannels({{"none"}});
  Start("none", R"({"cheating": true})");
  SettingPopupPanel* panel = Open();
  TapVersion(panel, kTaps);
  // 20 steps of 0.05 s make one second, so the call is still pending when the extra tap arrives
  // and cancels it.
  Step(20, 0.05f);
  TapVersion(panel, 1);
  EXPECT_FALSE(panel->IsInvoking("OnShowCheating"));
  // Five more seconds show that the call was cancelled and not merely put off.
  Step(100, 0.05f);
  TapVersion(panel, kTaps);  // far past the count: every tap only cancels
  Step(100, 0.05f);
  EXPECT_EQ(OpenCheatingBox(canvas), nullptr);
  EXPECT_EQ(Top(), panel->gameObject());

  Tap(panel->ccclose());
  Step();
  EXPECT_TRUE(PopupPanel::popups().empty());
  // The counter belongs to the panel object, so a new panel starts from 0 and can be unlocked
  // although the previous one was shut.
  SettingPopupPanel* fresh = Open();
  EXPECT_EQ(fresh->mClickVersionTimes, 0);
  TapVersion(fresh, kTaps);
  // 45 steps make 2.25 s, enough for the delayed call to run.
  Step(45, 0.05f);
  EXPECT_NE(OpenCheatingBox(canvas), nullptr);
}

TEST_F(LockTest, ClosingInsideTheTwoSecondsOpensNothing) {
  AddChannels({{"none"}});
  Start("none", R"({"cheating": true})");
  SettingPopupPanel* panel = Open();
  TapVersion(panel, kTaps);
  // Half a second into the delay the call is still pending. Closing the panel must take the call
  // with it, and the five seconds that follow would reveal one that survived.
  Step(10, 0.05f);
  Tap(panel->ccclose());
  Step(100, 0.05f);
  EXPECT_TRUE(PopupPanel::popups().empty());
  EXPECT_EQ(OpenCheatingBox(canvas), nullptr);
}

// ---- switches ------------------------------------------------------------------------

TEST_F(SettingsTest, SwitchesFlipTheStoredStatesAndTwoTapsRestoreThem) {
  AddChannels({{"none"}});
  Start("none");
  SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
  Settle();
  auto* elements = panel->ccSettingElements()->GetComponent<SettingElements>();
  ASSERT_NE(elements, nullptr);
  // Ties a switch's two nodes to its archive key and to a reader of the live state. The reader
  // negates the two mute states, so that true means "on" for all three switches.
  struct Switch {
    const char* toggle;
    const char* text;
    const char* key;
    std::function<bool()> on;
  };
  const std::vector<Switch> switches = {
      {"VoiceToggle", "VoiceText", "IsSoundEffectMute", [] { return !SampleSound2D::IsSoundEffectMute(); }},
      {"MusicToggle", "MusicText", "IsBackgroundMute", [] { return !SampleSound2D::IsBackgroundMute(); }},
      {"TapticToggle", "TapticText", "IsTapticImpactOpened", [this] { return app->IsTapticImpactOpened(); }},
  };
  // Reads the state a player would see. Exactly one of the two sprites must be shown, so an image
  // without a sprite fails as well, and the label has to agree with the sprite.
  const auto looksOn = [&](const Switch& s) {
    auto* image = VoskUtils::FindComponent<engine::Image>(panel->gameObject(), s.toggle);
    auto* text = VoskUtils::FindComponent<engine::Text>(panel->gameObject(), s.text);
    const bool spriteOn = image->sprite() && image->sprite()->name == "setting_on";
    const bool spriteOff = image->sprite() && image->sprite()->name == "setting_off";
    EXPECT_NE(spriteOn, spriteOff) << s.toggle;
    EXPECT_EQ(text->text(), spriteOn ? "On" : "Off") << s.text;
    return spriteOn;
  };
  // A fresh install: everything on.
  for (const Switch& s : switches) {
    EXPECT_TRUE(s.on()) << s.toggle;
    EXPECT_TRUE(looksOn(s)) << s.toggle;
  }
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.toggle);
    Tap(panel->gameObject(), s.toggle);
    EXPECT_FALSE(s.on());
    EXPECT_FALSE(looksOn(s));
    // The taptic switch stores "on"; the two mute switches store "muted".
    const bool stored = Archive::GetBool(s.key);
    // After the first tap the switch is off, so a mute key holds true and the taptic key holds
    // false. The key is turned into a string to compare its characters and not its pointer.
    EXPECT_EQ(stored, std::string(s.key) != "IsTapticImpactOpened");
    // The other two switches must be unaffected. Comparing the name pointers is enough to skip the
    // switch itself, because both entries come from the same vector.
    for (const Switch& other : switches)
      if (other.toggle != s.toggle) {
        EXPECT_TRUE(other.on()) << other.toggle;
      }
    Tap(panel->gameObject(), s.toggle);
    EXPECT_TRUE(s.on());
    EXPECT_TRUE(looksOn(s));
    EXPECT_EQ(Archive::GetBool(s.key), !stored);
  }
  // A new panel shows what is stored.
  Tap(panel->gameObject(), "MusicToggle");
  panel->Close();
  Step();
  // Music has now been tapped three times and voice twice, so the new panel must show music off
  // and voice on.
  SettingPopupPanel* again = SettingPopupPanel::Create(layer);
  EXPECT_EQ(VoskUtils::FindComponent<engine::Image>(again->gameObject(), "MusicToggle")->sprite()->name, "setting_off");
  EXPECT_EQ(VoskUtils::FindComponent<engine::Image>(again->gameObject(), "VoiceToggle")->sprite()->name, "setting_on");
}

TEST_F(SettingsTest, ThePublisherRowOpensThePrivacyPagesOverTheSettingsPanel) {
  AddChannels({{"publisher", false, false, false, true}});
  Start("publisher");
  SettingPopupPanel* panel = SettingPopupPanel::Create(layer);
  Settle();
  Tap(panel->gameObject(), "fenwynPrivacyToggle");
  ASSERT_NE(Top(), nullptr);
  ASSERT_NE(Top()->GetComponent<PrivacyPopupPanel>(), nullptr);
  EXPECT_EQ(Top()->transform()->parent(), canvas->transform()) << "under the root canvas";
  // The settings panel is hidden although the privacy pages have a different parent, so hiding
  // follows the popup stack and not the object tree. Closing the top popup activates the panel
  // again.
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  Settle();
  Tap(Top(), "close");
  Step();
  EXPECT_EQ(Top(), panel->gameObject());
  EXPECT_TRUE(panel->gameObject()->activeSelf());
}

}  // namespace
