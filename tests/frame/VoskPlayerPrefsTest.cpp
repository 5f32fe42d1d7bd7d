/*
 * Checks a static JSON settings store, which is cleared before and after because its content
 * outlives the test.
 */
#include "frame/VoskPlayerPrefs.h"

#include <gtest/gtest.h>

#include <string>

TEST(VoskPlayerPrefsTest, JsonSettingsStoreTypesAndNulls) {
  VoskPlayerPrefs::Clear();
  VoskPlayerPrefs::SetInt("a", 3);
  EXPECT_FLOAT_EQ(VoskPlayerPrefs::GetFloat("a", 1.f), 1.f) << "an integer is not a real";
  EXPECT_EQ(VoskPlayerPrefs::GetInt("a", 0), 3);
  // Deleting leaves the key with a null, which later reads treat as missing, so the default 7
  // comes back.
  VoskPlayerPrefs::DeleteKey("a");
  EXPECT_EQ(VoskPlayerPrefs::ToJson(), "{\"a\":null}");
  EXPECT_EQ(VoskPlayerPrefs::GetInt("a", 7), 7);
  VoskPlayerPrefs::Serialize(std::string("[1,2]"));
  EXPECT_EQ(VoskPlayerPrefs::ToJson(), "{}");
  VoskPlayerPrefs::Serialize(std::string("{\"s\":\"x\",\"f\":2.5}"));
  EXPECT_EQ(VoskPlayerPrefs::GetString("s"), "x");
  EXPECT_FLOAT_EQ(VoskPlayerPrefs::GetFloat("f"), 2.5f);
  VoskPlayerPrefs::Clear();
}
