/*
 * Tests the play time that OnlineTime reports through the bridge as an analytics event. Reports go
 * out after each 30 seconds of game time and at focus loss or quit, and each carries the time
 * since the one before. The fixture builds the Android app on a fake bridge, and Reports() turns
 * the recorded calls back into numbers.
 */
#include <cstdlib>

#include "frame/OnlineTime.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;

class OnlineTimeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    bridge->SetResult("GetTag", "kavrok");
    ABTestManager::Fixed(2);
    app = MakeAndroidApp();
    reporter = app->GetComponent<OnlineTime>();
    ASSERT_NE(reporter, nullptr);
    // Drops the calls made while the app started, so that the tests count only what they cause
    // themselves.
    bridge->ClearCalls();
  }
  // The "time" of every report so far, checking the other two parameters.
  std::vector<float> Reports() {
    std::vector<float> out;
    for (const auto& c : bridge->CallsTo("AnalyticsCustom")) {
      EXPECT_EQ(c.args.at(0).AsString(), "Event_GameRunTime");
      std::string text = c.args.at(1).AsString();
      const std::string prefix = "time#%#";
      const std::string suffix = "#%#AppTag#%#kavrok#%#ABT#%#v1.0.2";
      EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
      EXPECT_TRUE(text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
          << text;
      // The number follows the prefix directly, and strtof stops at the '#' of the next separator.
      out.push_back(std::strtof(text.c_str() + prefix.size(), nullptr));
    }
    return out;
  }
  VoskApplicationImp* app = nullptr;
  OnlineTime* reporter = nullptr;
};

TEST_F(OnlineTimeTest, EveryThirtySecondsAndAtFocusLoss) {
  // 75 s hold two full periods of 30; the focus loss then sends the remaining 15.
  Step(300, 0.25f);  // 75 s
  app->OnApplicationFocus(false);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_NEAR(reports[0], 30.f, 0.3f);
  EXPECT_NEAR(reports[1], 30.f, 0.3f);
  EXPECT_NEAR(reports[2], 15.f, 0.3f);
}

TEST_F(OnlineTimeTest, BackgroundTimeIsNotCounted) {
  Step(20, 0.25f);
  reporter->OnApplicationFocus(false);
  // An hour away: the engine keeps no game time meanwhile.
  engine::Time::SetTimeScale(0.f);
  // The hour passes in real time only. The second report is 40 x 0.25 = 10 s and not 3610, so
  // regaining focus has to start the measurement afresh.
  engine->Step(3600.f);
  engine::Time::SetTimeScale(1.f);
  reporter->OnApplicationFocus(true);
  Step(40, 0.25f);
  reporter->OnApplicationFocus(false);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NEAR(reports[0], 5.f, 0.3f);
  EXPECT_NEAR(reports[1], 10.f, 0.3f);
}

TEST_F(OnlineTimeTest, PausedGameClockHoldsThePeriodicReport) {
  Step(40, 0.25f);  // 10 s of game time
  engine::Time::SetTimeScale(0.f);
  Step(400, 0.25f);  // 100 s paused
  EXPECT_TRUE(Reports().empty());
  engine::Time::SetTimeScale(1.f);
  // 81 steps are 20.25 s, which takes the game clock from 10 past 30. Game time decides when to
  // report, but the value is real time: 10 + 100 + 20 = 130.
  Step(81, 0.25f);  // the 30th game second
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NEAR(reports[0], 130.f, 0.3f);
  app->OnApplicationQuit();
  EXPECT_EQ(Reports().size(), 2u);
}

}  // namespace
