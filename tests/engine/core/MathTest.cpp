#include <gtest/gtest.h>

#include <climits>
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
