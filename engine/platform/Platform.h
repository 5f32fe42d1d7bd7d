#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

// The device's local date and time.
struct LocalDateTime {
  int year = 1970, month = 1, day = 1;  // month 1..12, day 1..31
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 4;  // 0 = Sunday
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual LocalDateTime Now() const = 0;
};

// The system's local clock.
class SystemWallClock : public WallClock {
 public:
  LocalDateTime Now() const override;
};

// A clock that shows what it is told: tests set and advance it.
class FixedWallClock : public WallClock {
 public:
  explicit FixedWallClock(LocalDateTime t = {2026, 1, 1, 12, 0, 0, 0, 4}) : now_(t) {}
  LocalDateTime Now() const override { return now_; }
  void Set(LocalDateTime t) { now_ = t; }
  void AdvanceSeconds(int64_t s);

 private:
  LocalDateTime now_;
};

// Days since 1 January of year 1 (proleptic Gregorian), and the inverse.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// Uniform random numbers (engine/platform/SeededRandom.h has the default
// source).
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // [0, 1)
  virtual float Value() = 0;
  // [min, max) for integers; max <= min gives min.
  virtual int Range(int min, int maxExclusive);
  // [min, max] for floats.
  virtual float Range(float min, float max);
};

enum class SystemLanguage { English, Chinese, ChineseSimplified, ChineseTraditional, Unknown };

// Device and application facts, each replaceable for tests.
class Platform {
 public:
  static WallClock& Clock();
  static void SetClock(std::shared_ptr<WallClock> c);
  static RandomSource& Random();
  static void SetRandom(std::shared_ptr<RandomSource> r);

  // From the "language" override, else LC_ALL, LC_MESSAGES, LANG.
  static SystemLanguage Language();
  static void SetLanguageOverride(std::string code);  // "en", "zh", or "" for the system's
  static SystemLanguage LanguageFromLocale(const std::string& locale);

  static std::string ApplicationIdentifier();
  static void SetApplicationIdentifier(std::string id);
  static std::string Version();
  static void SetVersion(std::string v);
  static std::string Platform_Name();  // "Linux"

  // The persistent data folder: the chosen folder, else the folder the data
  // folder's environment variable names, else $XDG_DATA_HOME/<name>, else
  // ~/.local/share/<name>. Made on demand.
  static const std::filesystem::path& PersistentDataPath();
  // The game's identity, handed in before the data folder is first used and
  // kept by Reset: its application id, its data folder's name (empty keeps
  // "app") and the environment variable that names the whole data folder
  // (empty: none).
  static void SetIdentity(std::string applicationId, std::string dataFolderName, std::string dataFolderEnv);
  static void SetPersistentDataPath(std::filesystem::path p);
  // A random id made once per install and kept in the data folder.
  static std::string DeviceId();

  // Safe area and screen size in pixels (the window backend sets them).
  static int ScreenWidth();
  static int ScreenHeight();
  static void SetScreenSize(int w, int h);
  // The safe area in screen pixels, origin bottom-left (the whole screen by default).
  struct SafeRect { float x = 0, y = 0, width = 0, height = 0; };
  static SafeRect SafeArea();
  static void SetSafeArea(SafeRect r);

  // Restores every default (tests).
  static void Reset();
};

}  // namespace engine
