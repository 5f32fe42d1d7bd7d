#include "engine/time/Time.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(TimeStopTest, TimeRunsOnlyOnceEveryHoldIsReleased) {
  Time::Reset();
  {
    TimeStop lower, upper;
    lower.Hold();
    upper.Hold();
    upper.Hold();  // a second hold of the same owner counts once
    EXPECT_EQ(Time::stopCount(), 2);
    upper.Release();
    upper.Release();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);  // the lower one still holds
    Time::SetTimeScale(1.f);                   // someone else resumed it by hand
    upper.Hold();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);  // a new hold stops it again
    upper.Release();
    lower.Release();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    EXPECT_FALSE(Time::stopped());
    lower.Hold();
  }  // a hold is released when its owner goes
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);

  TimeStop stale;
  stale.Hold();
  Time::Reset();  // forgets the hold: its late release leaves a new one alone
  TimeStop fresh;
  fresh.Hold();
  stale.Release();
  EXPECT_EQ(Time::stopCount(), 1);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);
  fresh.Release();
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
}
