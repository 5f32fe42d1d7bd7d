#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/core/Math.h"

TEST(MathTest, TruncateToIntSaturatesAndMapsNaNToZero) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int out;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-std::numeric_limits<float>::quiet_NaN(), 0},
      {inf, INT_MAX},
      {-inf, INT_MIN},
      {2147483648.f, INT_MAX},     // 2^31: the first float above the range
      {2147483520.f, 2147483520},  // the largest float inside it
      {-2147483648.f, INT_MIN},    // -2^31 itself is in range
      {-2147483904.f, INT_MIN},    // the next float below it
      {3e38f, INT_MAX},
      {-3e38f, INT_MIN},
      {2.9f, 2},
      {-2.9f, -2},
      {-0.5f, 0},
      {0.f, 0},
      {-0.f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::Mathf::TruncateToInt(c.in), c.out) << c.in;
}

TEST(MathTest, SmoothDampApproachesWithoutOvershootInBothDirections) {
  for (const float target : {10.f, -10.f}) {
    float v = 0.f, speed = 0.f, last = 0.f;
    for (int i = 0; i < 180; ++i) {
      v = engine::Mathf::SmoothDamp(v, target, speed, 0.3f, 1.f / 60.f);
      EXPECT_GE(std::fabs(v), std::fabs(last)) << "step " << i;
      EXPECT_LE(std::fabs(v), std::fabs(target)) << "step " << i;
      last = v;
    }
    EXPECT_NEAR(v, target, 0.05f);
  }
  // Coming in fast, a long step would pass the target: it stops on it instead.
  float speed = 1000.f;
  EXPECT_EQ(engine::Mathf::SmoothDamp(9.f, 10.f, speed, 0.3f, 0.5f), 10.f);
  EXPECT_EQ(speed, 0.f);
}
