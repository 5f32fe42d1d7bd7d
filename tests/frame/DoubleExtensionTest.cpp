/*
 * Checks how large numbers are shortened, first with the default steps and then with custom units.
 */
#include "frame/DoubleExtension.h"

#include <gtest/gtest.h>

TEST(DoubleExtensionTest, MegaStringWithDefaultAndCustomSteps) {
  DoubleExtension::ResetForTests();
  // By default the brackets hold the power of ten: 12345 is 1.2345 x 10^4, cut to 1.2.
  EXPECT_EQ(DoubleExtension::MegaString(12345), "1.2 [4]");
  EXPECT_EQ(DoubleExtension::MegaString(950), "9.5 [2]");
  EXPECT_EQ(DoubleExtension::MegaString(0), "0");
  DoubleExtension::Setup({"K", "M", "B"}, 3, 1, 2, 0);
  EXPECT_EQ(DoubleExtension::MegaString(1234567), "1.23M");
  EXPECT_EQ(DoubleExtension::MegaString(999), "999");
  DoubleExtension::Setup({"K", "M", "B"}, 3, 2, 2, 1);
  EXPECT_EQ(DoubleExtension::MegaString(-1234.5), "-1,234.5");
  DoubleExtension::ResetForTests();
}
