/*
 * Checks MegaNumber, which holds a mantissa scaled by 10^9 and a step that counts factors of 1000.
 * "1500000000_1" is thus 1.5 x 1000 = 1500, which is why it compares greater than 999 at step 0.
 */
#include "frame/MegaNumber.h"

#include <gtest/gtest.h>

TEST(MegaNumberTest, ParsePrintCompareAndArithmetic) {
  MegaNumber a("1500000000_1");
  EXPECT_GT(a, MegaNumber("999000000000_0"));
  EXPECT_EQ(a.ToString(), "1500000000_1");

  struct Case { const char* a; char op; const char* b; const char* result; };
  // The first row is 999.5 + 0.6 = 1000.1, which moves up a step to 1.0001. The fourth, 3 - 5,
  // stops at zero instead of going negative.
  const Case cases[] = {
      {"999500000000_0", '+', "600000000_0", "1000100000_1"},
      {"5000000000_1", '-', "7000000000_0", "4993000000_1"},
      {"5000000000_1", '-', "5000000000_1", "0_0"},
      {"3000000000_0", '-', "5000000000_0", "0_0"},
      {"1000000000_9", '+', "1000000000_0", "1000000000_9"},  // too small to count
      {"1000000000_1", '-', "1000000_0", "999999000000_0"},  // 1000 - 0.001 drops a step
  };
  for (const Case& c : cases) {
    MegaNumber x(c.a), y(c.b);
    MegaNumber r = c.op == '+' ? x + y : x - y;
    EXPECT_EQ(r.ToString(), c.result) << c.a << " " << c.op << " " << c.b;
  }
  // 2 x 1500000 is 3000000, or 3 at step 2; dividing 3000000 by 3000 gives 1000, or 1 at step 1.
  EXPECT_EQ((MegaNumber("2000000000_0") * 1500000.f).ToString(), "3000000000_2");
  EXPECT_EQ((MegaNumber("3000000000_2") / 3000.f).ToString(), "1000000000_1");
  EXPECT_EQ((MegaNumber("500000000_0")).ToString(), "500000000_0") << "parsing does not normalise";
  MegaNumber tiny("500000000_0");
  tiny.Normalize();
  EXPECT_EQ(tiny.ToString(), "0_0") << "below 1 at step 0 becomes zero";
  // Only the mantissa comes back, without the factor of 1000 from the step.
  EXPECT_FLOAT_EQ(MegaNumber("1500000000_1").floatValue(), 1.5f);
  EXPECT_EQ(MegaNumber::FromFloat(-2.5f, 3).ToString(), "2500000000_3");
  EXPECT_EQ(MegaNumber("garbage").ToString(), "0_0");
}
