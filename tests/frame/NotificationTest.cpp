/*
 * Tests the texts and delays of local reminders. A recording subclass of the desktop app stores
 * each scheduled reminder instead of passing it on, and a settable clock decides the hour from
 * which the delays are worked out. A second test checks how one variant is drawn from a text with
 * separators.
 */
#include <map>

#include "engine/platform/Platform.h"
#include "frame/VoskApplicationStandaloneImp.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;

// The desktop implementation, keeping what it is asked to schedule.
class RecordingApp : public VoskApplicationStandaloneImp {
  SK_COMPONENT(RecordingApp, VoskApplicationStandaloneImp)
 public:
  void AddLocalNotification(const std::string& text, float waitSecond) override {
    scheduled.emplace_back(text, waitSecond);
  }
  std::vector<std::pair<std::string, float>> scheduled;
};

class NotificationTest : public AppTest {
 protected:
  RecordingApp* MakeApp() { return engine::GameObject::Create("app")->AddComponent<RecordingApp>(); }
};

TEST_F(NotificationTest, SevenRemindersByTheHourOfTheFocusLoss) {
  struct Case {
    const char* name;
    engine::LocalDateTime now;
    std::vector<float> delays;
  };
  // Delays come in the order first reminder, three at noon, three at 18:00. From 15:20:30 the noon
  // two days ahead is 20:39:30 plus one day, so 74370 + 86400 = 160770 s. In these rows, hours 6
  // to 22 give exactly one day for the first reminder, while earlier hours aim at 22:00 the same
  // day and begin the later ones a day sooner.
  const Case cases[] = {
      // 86400; 12:00 in 2, 4, 6 days; 18:00 in 3, 5, 7 days, across the end of January.
      {"afternoon at a month end", {2026, 1, 31, 15, 20, 30},
       {86400, 160770, 333570, 506370, 268770, 441570, 614370}},
      // 22:00 today; 12:00 in 1, 3, 5 days; 18:00 in 2, 4, 6 days, across the end of the year.
      {"night at a year end", {2026, 12, 31, 2, 10, 0}, {71400, 121800, 294600, 467400, 229800, 402600, 575400}},
      {"22 o'clock", {2026, 3, 10, 22, 59, 59}, {86400, 133201, 306001, 478801, 241201, 414001, 586801}},
      // Tomorrow at 22:00, between 22 and 23 hours ahead.
      {"23 o'clock", {2026, 2, 28, 23, 30, 0}, {81000, 131400, 304200, 477000, 239400, 412200, 585000}},
      {"five o'clock", {2028, 2, 28, 5, 0, 0}, {61200, 111600, 284400, 457200, 219600, 392400, 565200}},
      {"six o'clock", {2028, 2, 28, 6, 0, 0}, {86400, 194400, 367200, 540000, 302400, 475200, 648000}},
  };
  auto* app = MakeApp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock->Set(c.now);
    app->scheduled.clear();
    app->AddCommonLocalNotifications("tomorrow", "noon", "evening");
    ASSERT_EQ(app->scheduled.size(), 7u);
    // Exact comparison works because the delays are whole seconds, small enough for a float to
    // hold without rounding.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(app->scheduled[i].second, c.delays[i]) << i;
    EXPECT_EQ(app->scheduled[0].first, "tomorrow");
    EXPECT_EQ(app->scheduled[1].first, "noon");
    EXPECT_EQ(app->scheduled[6].first, "evening");
  }
}

TEST_F(NotificationTest, VariantsAreDrawnEvenly) {
  std::map<std::string, int> counts;
  for (int i = 0; i < 2000; ++i) ++counts[VoskApplication::getRandomString("a|||b")];
  EXPECT_EQ(counts.size(), 2u);
  // With 2000 even draws the standard deviation is about 22, so a margin of 120 does not fail by
  // chance in practice.
  EXPECT_NEAR(counts["a"], 1000, 120);
  EXPECT_EQ(VoskApplication::getRandomString("whole text"), "whole text");
  std::map<std::string, int> trailing;
  for (int i = 0; i < 200; ++i) ++trailing[VoskApplication::getRandomString("x|||")];
  EXPECT_GT(trailing[""], 0) << "a text that ends with the separator can give an empty text";
  EXPECT_GT(trailing["x"], 0);
  EXPECT_EQ(VoskApplication::getRandomString(""), "");
}

}  // namespace
