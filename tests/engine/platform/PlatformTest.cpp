/*
 * Checks day counting, a clock advanced by hand, the locale to language table, the device id,
 * random ranges and the choice of data folder. Platform keeps its settings in static state, so the
 * tests that change it end with Reset. The identity outlives Reset, so the last test also hands in
 * a neutral one first.
 */
#include <cstdlib>

#include "engine/platform/Platform.h"
#include "engine/platform/SeededRandom.h"
#include "tests/support/EngineTest.h"

using namespace engine;

// Day 0 is 1 January of year 1, which puts 1 January 1970 at 719162. Each row is converted both
// ways, and 29 February 2000 covers a century year that is a leap year.
TEST(PlatformTest, CivilDaysFromYearOne) {
  struct Case { int y, m, d; int64_t days; };
  const Case cases[] = {{1, 1, 1, 0}, {1970, 1, 1, 719162}, {2000, 2, 29, 730178}, {2026, 12, 31, 739980}};
  for (const Case& c : cases) {
    EXPECT_EQ(DaysFromCivil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    CivilFromDays(c.days, y, m, d);
    // Packs a date into one number, 2026-12-31 as 20261231, so one comparison covers all three
    // parts.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(PlatformTest, FixedClockAdvancesAcrossMonthAndYearEnds) {
  FixedWallClock clock({2026, 12, 31, 23, 59, 30, 0, 4});
  // 23:59:30 plus 45 seconds is 00:00:15 on the next day, so every larger unit has to roll over.
  clock.AdvanceSeconds(45);
  LocalDateTime t = clock.Now();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 15);
  EXPECT_EQ(t.dayOfWeek, 5);  // 1 January 2027 is a Friday
  clock.AdvanceSeconds(-86400);
  EXPECT_EQ(clock.Now().year, 2026);
}

TEST(PlatformTest, LanguageFromLocale) {
  struct Case { const char* locale; SystemLanguage lang; };
  const Case cases[] = {{"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
                        {"zh_TW.UTF-8", SystemLanguage::ChineseTraditional},
                        {"en_US.UTF-8", SystemLanguage::English},
                        {"C", SystemLanguage::English},
                        {"de_DE", SystemLanguage::Unknown}};
  for (const Case& c : cases) EXPECT_EQ(Platform::LanguageFromLocale(c.locale), c.lang) << c.locale;
  Platform::SetLanguageOverride("zh");
  EXPECT_EQ(Platform::Language(), SystemLanguage::ChineseSimplified);
  Platform::Reset();
}

TEST(PlatformTest, DeviceIdIsMadeOncePerInstall) {
  testing_support::TempDir dir;
  Platform::SetPersistentDataPath(dir.path());
  std::string id = Platform::DeviceId();
  EXPECT_EQ(id.size(), 36u);
  Platform::SetPersistentDataPath(dir.path());  // forgets the cached id
  EXPECT_EQ(Platform::DeviceId(), id);
  testing_support::TempDir other;
  Platform::SetPersistentDataPath(other.path());
  EXPECT_NE(Platform::DeviceId(), id);
  Platform::Reset();
}

TEST(PlatformTest, RandomRangesStayInBounds) {
  SeededRandom r(7);
  for (int i = 0; i < 1000; ++i) {
    int v = r.Range(3, 6);
    EXPECT_GE(v, 3);
    EXPECT_LT(v, 6);
    float f = r.Value();
    EXPECT_GE(f, 0.f);
    EXPECT_LT(f, 1.f);
  }
  // The upper bound is exclusive, so 3 to 6 gives 3, 4 or 5; an empty range gives its lower bound.
  EXPECT_EQ(r.Range(5, 5), 5);
}

// The game hands in its identity; the engine keeps it through Reset and
// finds the data folder by it.
TEST(PlatformTest, TheHandedInIdentityNamesTheDataFolderAndSurvivesReset) {
  testing_support::TempDir env, xdg;
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer from getenv; afterwards oldXdg only tells
  // whether the variable was set.
  const std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("XDG_DATA_HOME", xdg.path().c_str(), 1);
  unsetenv("ENGINE_TEST_DATA_DIR");

  Platform::SetIdentity("com.example.enginetest", "enginetest", "ENGINE_TEST_DATA_DIR");
  Platform::Reset();
  EXPECT_EQ(Platform::ApplicationIdentifier(), "com.example.enginetest");
  EXPECT_EQ(Platform::PersistentDataPath(), xdg.path() / "enginetest");

  setenv("ENGINE_TEST_DATA_DIR", env.path().c_str(), 1);
  Platform::Reset();
  EXPECT_EQ(Platform::PersistentDataPath(), env.path()) << "the variable names the whole folder";

  Platform::SetIdentity("", "", "");
  Platform::Reset();
  // ENGINE_TEST_DATA_DIR is still set here, so an empty variable name also stops the lookup, while
  // the folder name stays.
  EXPECT_EQ(Platform::PersistentDataPath(), xdg.path() / "enginetest") << "an empty name keeps the last one";
  EXPECT_EQ(Platform::ApplicationIdentifier(), "");

  Platform::SetIdentity("", "app", "");
  unsetenv("ENGINE_TEST_DATA_DIR");
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  Platform::Reset();
}
