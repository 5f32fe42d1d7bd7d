/*
 * Drives a button through simulated touches and checks its look, its haptic pulses, its click
 * sound and its advert report. The fixture starts fake services, takes the application instance
 * and puts one button on screen; pulses are counted from the log, reports from the fake services
 * and clicks by a listener. Frames last 1/60 s, so a step count stands for a time, such as 6 steps
 * for 0.1 s.
 */
#include "engine/ui/CanvasGroup.h"
#include "frame/CustomButton.h"
#include "frame/GameApplication.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "tests/engine/ui/UiTest.h"
#include "tests/frame/ServicesFake.h"

using namespace engine;

namespace {
class CustomButtonTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The sound players keep static state, so they are reset on both sides of a test; otherwise an
    // earlier click would make ClickSounded() true.
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
    services = frame_test::ServicesFake::Start();
    app = GameApplication::Instance();  // haptics, the sound player and its lookups
    image = Box("button", {360, 640}, {200, 100});
    button = image->gameObject()->AddComponent<CustomButton>();
    button->graphic = image;
    button->onClick.Add([this] { ++clicks; });
  }
  void TearDown() override {
    frame_test::ServicesFake::Stop();
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
    UiTest::TearDown();
  }
  size_t Pulses(const char* strength) { return logs->Count(std::string("TapticImpact => ") + strength); }
  bool ClickSounded() { return SampleSound2D::QueryEffect("2001") != nullptr; }

  std::shared_ptr<frame_test::ServicesFake> services;
  GameApplication* app = nullptr;
  Image* image = nullptr;
  CustomButton* button = nullptr;
  int clicks = 0;
};
}  // namespace

// The press gives the light pulse and the tint, while the click, its sound and the medium pulse
// wait for the release.
TEST_F(CustomButtonTest, ATapTintsPulsesAndClicks) {
  Down({360, 640});
  EXPECT_TRUE(button->touched());
  EXPECT_EQ(Pulses("Light"), 1u);
  Step(6);
  EXPECT_NEAR(image->color().r, 0.5f, 0.01f);
  Up({360, 640});
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(ClickSounded());
  EXPECT_EQ(Pulses("Medium"), 1u);
  Step(6);
  EXPECT_NEAR(image->color().r, 1.f, 0.01f);
  // A second press while pressed adds nothing.
  PointerEventData e;
  button->OnPointerDown(e);
  button->OnPointerDown(e);
  // One light pulse from the tap plus one from the two direct calls, since the second call finds
  // the button already pressed.
  EXPECT_EQ(Pulses("Light"), 2u);
}

TEST_F(CustomButtonTest, DraggingOffReleasesWithoutAClickAndDraggingBackPressesAgain) {
  Down({360, 640});
  Move({360, 660});
  // This is 120 units from the press point, more than the whole height of 100, while the move
  // before it stays on the button.
  Move({360, 760});  // off the button
  EXPECT_FALSE(button->touched());
  Step(6);
  EXPECT_NEAR(image->color().r, 1.f, 0.01f) << "the look returns when the drag leaves";
  Up({360, 760});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(ClickSounded());
  EXPECT_EQ(Pulses("Medium"), 0u);

  Down({360, 640});
  Move({360, 760});
  Move({360, 650});  // back on
  EXPECT_TRUE(button->touched());
  Up({360, 650});
  // The log is not cleared between the two gestures, so the first press counts 1, the second press
  // 2 and the return onto the button 3.
  EXPECT_EQ(Pulses("Light"), 3u) << "press, return, and the second press";
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(ClickSounded());
  EXPECT_EQ(Pulses("Medium"), 1u);
}

TEST_F(CustomButtonTest, DisabledLooksGrayAndIgnoresTheFinger) {
  button->SetEnabled(false);
  EXPECT_EQ(image->color(), Color::gray()) << "at once";
  Tap({360, 640});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(Pulses("Light"), 0u);
  button->SetEnabled(true);
  EXPECT_EQ(image->color(), Color::white());
}

TEST_F(CustomButtonTest, ScaleAndFadeFeedbackRunOnUnscaledTime) {
  Time::SetTimeScale(0.f);
  button->animateType = CustomButton::AnimateType::scale;
  button->Touch();
  Step(6);
  EXPECT_NEAR(button->transform()->localScale().x, 0.95f, 1e-3f);
  button->Untouch();
  Step(6);
  EXPECT_NEAR(button->transform()->localScale().x, 1.f, 1e-3f);

  auto* faded = Rect("faded", {100, 100}, {100, 100});
  auto* group = faded->AddComponent<CanvasGroup>();
  // This button gets no graphic, so its feedback shows as the alpha of the CanvasGroup beside it:
  // 0.3 when pressed, 0.6 when disabled.
  auto* plain = faded->AddComponent<CustomButton>();
  plain->Touch();
  Step(6);
  EXPECT_NEAR(group->alpha(), 0.3f, 1e-3f);
  plain->SetEnabled(false);
  EXPECT_FLOAT_EQ(group->alpha(), 0.6f);
  Time::SetTimeScale(1.f);
}

TEST_F(CustomButtonTest, AnAdvertButtonIsReportedOncePerShowingAfterSixTenthsOfRealTime) {
  button->SetAdsTag(GameManager::eAdsTag::reward_coin_msgbox_getfree);
  const std::string report = "zq_ad_button_show ad_position=reward_coin_msgbox_getfree";
  Step(30);  // 0.5 s, then hidden
  button->gameObject()->SetActive(false);
  Step(30);
  EXPECT_EQ(services->Count(report), 0u);
  button->gameObject()->SetActive(true);
  Step(42);  // 0.7 s
  EXPECT_EQ(services->Count(report), 1u);
  Step(60);
  EXPECT_EQ(services->Count(report), 1u) << "once per showing";
  // Paused: real time still counts.
  Time::SetTimeScale(0.f);
  button->gameObject()->SetActive(false);
  button->gameObject()->SetActive(true);
  // 35 steps are 0.583 s, just short of 0.6, and 3 more make 0.633 s. The report staying away
  // until then also shows that hiding the button restarts the wait.
  Step(35);
  EXPECT_EQ(services->Count(report), 1u);
  Step(3);
  EXPECT_EQ(services->Count(report), 2u);
  Time::SetTimeScale(1.f);
  // An ordinary button is never reported.
  auto* other = Box("other", {100, 100}, {50, 50})->gameObject()->AddComponent<CustomButton>();
  (void)other;
  Step(60);
  // The shorter text matches a report from any button, so the unchanged count covers the untagged
  // one too.
  EXPECT_EQ(services->Count("zq_ad_button_show"), 2u);
}
