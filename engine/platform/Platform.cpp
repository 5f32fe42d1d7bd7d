/*
 * Supplies the game with its surroundings: wall clock, random numbers, language, identity, data
 * folder, device id and screen. The static Platform functions share one State object, which
 * setters change and Reset rebuilds. The identity is held apart from it so that it outlives a
 * Reset. Calendar arithmetic for the fixed clock turns a date into a day count and back.
 * SetIdentity has to run before the first PersistentDataPath call to influence the folder, because
 * the chosen path is then kept.
 */
#include "engine/platform/Platform.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sys/time.h>

#include "engine/core/Log.h"
#include "engine/platform/SeededRandom.h"

namespace engine {
namespace fs = std::filesystem;

LocalDateTime SystemWallClock::Now() const {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  // tm counts years from 1900 and months from 0; tv_usec is cut down to milliseconds.
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec,         static_cast<int>(tv.tv_usec / 1000), tm.tm_wday};
}

// Years are taken to begin in March, which puts the leap day last. 1 January of year 1 thus
// becomes day 306 of year 0, and taking off 306 gives 0.
int64_t DaysFromCivil(int y, int m, int d) {
  // Days since 0001-01-01.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1 and year 399 within it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before it: April gives 155
  // / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 306;  // 0000-03-01 based -> 0001-01-01 based
}

// The inverse of DaysFromCivil: 0 becomes 306, which is month 10 counted from March, so January,
// day 1, and the year goes from 0 to 1.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 306;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days so that the last day of a cycle stays in its year: 146096 -
  // 100 + 4 - 1 = 145999, and divided by 365 that is 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

void FixedWallClock::AdvanceSeconds(int64_t s) {
  int64_t days = DaysFromCivil(now_.year, now_.month, now_.day);
  int64_t total = days * 86400 + now_.hour * 3600 + now_.minute * 60 + now_.second + s;
  // Rounds down so the remainder is never negative: a total of -1 gives day -1 and 86399 seconds,
  // or 23:59:59 of the day before.
  int64_t d = total >= 0 ? total / 86400 : (total - 86399) / 86400;
  int64_t rem = total - d * 86400;
  CivilFromDays(d, now_.year, now_.month, now_.day);
  now_.hour = static_cast<int>(rem / 3600);
  now_.minute = static_cast<int>(rem % 3600 / 60);
  now_.second = static_cast<int>(rem % 60);
  // 0001-01-01 was a Monday.
  now_.dayOfWeek = static_cast<int>(((d % 7) + 7 + 1) % 7);
}

int RandomSource::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // 64 bits, since the distance between two ints can exceed an int.
  int64_t span = int64_t(maxExclusive) - min;
  int64_t v = min + static_cast<int64_t>(Value() * static_cast<double>(span));
  // Covers a Value() of exactly 1: Range(0, 6) would reach 6 and is brought back to 5.
  return static_cast<int>(v >= maxExclusive ? maxExclusive - 1 : v);
}

float RandomSource::Range(float min, float max) { return min + (max - min) * Value(); }

float SeededRandom::Value() {
  return std::uniform_real_distribution<float>(0.f, 1.f)(gen_);
}

int SeededRandom::Range(int min, int maxExclusive) {
  // Also keeps the distribution's bounds in order; its upper bound is inclusive, hence the minus 1
  // below.
  if (maxExclusive <= min) return min;
  return std::uniform_int_distribution<int>(min, maxExclusive - 1)(gen_);
}

namespace {
struct State {
  std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>();
  std::shared_ptr<RandomSource> random = std::make_shared<SeededRandom>();
  std::string languageOverride;
  std::string appId;
  std::string dataFolderName = "app";
  std::string dataFolderEnv;
  std::string version = "1.0";
  fs::path dataPath;
  std::string deviceId;
  int screenW = 720, screenH = 1280;
  bool hasSafeArea = false;
  Platform::SafeRect safeArea;
};
State& S() {
  static State s;
  return s;
}
// An unset variable and an empty one look the same to callers.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

WallClock& Platform::Clock() { return *S().clock; }
void Platform::SetClock(std::shared_ptr<WallClock> c) { S().clock = c ? std::move(c) : std::make_shared<SystemWallClock>(); }
RandomSource& Platform::Random() { return *S().random; }
void Platform::SetRandom(std::shared_ptr<RandomSource> r) { S().random = r ? std::move(r) : std::make_shared<SeededRandom>(); }

SystemLanguage Platform::LanguageFromLocale(const std::string& locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX") return SystemLanguage::English;
  std::string l = locale.substr(0, 2);
  if (l == "zh") {
    // "zh_TW.UTF-8" and "zh-Hant" are traditional; "zh_CN.UTF-8" falls through to simplified.
    if (locale.find("TW") != std::string::npos || locale.find("HK") != std::string::npos ||
        locale.find("Hant") != std::string::npos)
      return SystemLanguage::ChineseTraditional;
    return SystemLanguage::ChineseSimplified;
  }
  if (l == "en") return SystemLanguage::English;
  return SystemLanguage::Unknown;
}

SystemLanguage Platform::Language() {
  State& s = S();
  if (!s.languageOverride.empty()) return LanguageFromLocale(s.languageOverride);
  // The usual locale precedence: the first variable that is not empty decides, and later ones are
  // not consulted.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = Env(var);
    if (!v.empty()) return LanguageFromLocale(v);
  }
  return SystemLanguage::English;
}

void Platform::SetLanguageOverride(std::string code) { S().languageOverride = std::move(code); }
std::string Platform::ApplicationIdentifier() { return S().appId; }
void Platform::SetApplicationIdentifier(std::string id) { S().appId = std::move(id); }
std::string Platform::Version() { return S().version; }
void Platform::SetVersion(std::string v) { S().version = std::move(v); }
std::string Platform::Platform_Name() { return "Linux"; }

const fs::path& Platform::PersistentDataPath() {
  State& s = S();
  if (s.dataPath.empty()) {
    // The variable named by dataFolderEnv gives the whole path; the fallbacks below append the
    // folder name to a base directory.
    const std::string d = s.dataFolderEnv.empty() ? std::string() : Env(s.dataFolderEnv.c_str());
    if (!d.empty()) s.dataPath = d;
    else if (std::string x = Env("XDG_DATA_HOME"); !x.empty()) s.dataPath = fs::path(x) / s.dataFolderName;
    else if (std::string h = Env("HOME"); !h.empty()) s.dataPath = fs::path(h) / ".local/share" / s.dataFolderName;
    else s.dataPath = fs::temp_directory_path() / s.dataFolderName;
  }
  std::error_code ec;
  // Runs on every call, so a folder removed during play is made again. On failure the path is
  // returned all the same.
  fs::create_directories(s.dataPath, ec);
  if (ec) Log::Error("data folder '", s.dataPath.string(), "' cannot be made: ", ec.message());
  return s.dataPath;
}

namespace {
struct Identity {
  std::string appId;
  std::string dataFolderName = "app";
  std::string dataFolderEnv;
};
Identity& TheIdentity() {
  static Identity identity;
  return identity;
}
void ApplyIdentity(State& s) {
  const Identity& id = TheIdentity();
  s.appId = id.appId;
  s.dataFolderName = id.dataFolderName;
  s.dataFolderEnv = id.dataFolderEnv;
}
}  // namespace

void Platform::SetIdentity(std::string applicationId, std::string dataFolderName, std::string dataFolderEnv) {
  Identity& id = TheIdentity();
  id.appId = std::move(applicationId);
  // An empty name keeps the current one, so the fallback paths always end in a folder of their
  // own.
  if (!dataFolderName.empty()) id.dataFolderName = std::move(dataFolderName);
  id.dataFolderEnv = std::move(dataFolderEnv);
  ApplyIdentity(S());
}

void Platform::SetPersistentDataPath(fs::path p) {
  S().dataPath = std::move(p);
  // The cached id came from the old folder; the next DeviceId call reads or makes one in the new
  // folder.
  S().deviceId.clear();
}

std::string Platform::DeviceId() {
  State& s = S();
  if (!s.deviceId.empty()) return s.deviceId;
  fs::path file = PersistentDataPath() / "device_id";
  {
    std::ifstream in(file);
    std::string id;
    // 32 hex digits and 4 dashes make 36; a file whose first line has another length is replaced
    // by a new id.
    if (in && std::getline(in, id) && id.size() == 36) {
      s.deviceId = id;
      return id;
    }
  }
  unsigned char b[16] = {};
  std::ifstream ur("/dev/urandom", std::ios::binary);
  if (!ur.read(reinterpret_cast<char*>(b), sizeof b)) {
    std::random_device rd;
    for (auto& x : b) x = static_cast<unsigned char>(rd());
  }
  // Sets the version 4 and variant bits of a random UUID: 0xab becomes 0x4b here, and 0xff becomes
  // 0xbf in byte 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += hex[b[i] >> 4];
    id += hex[b[i] & 15];
  }
  // Written beside the target and then renamed over it, so a stop in the middle of writing leaves
  // device_id as it was.
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << id << "\n";
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) Log::Warning("device id cannot be stored: ", ec.message());
  // Kept even if storing failed, so the id stays the same until the cache is cleared.
  s.deviceId = id;
  return id;
}

int Platform::ScreenWidth() { return S().screenW; }
int Platform::ScreenHeight() { return S().screenH; }
void Platform::SetScreenSize(int w, int h) { S().screenW = w; S().screenH = h; }

Platform::SafeRect Platform::SafeArea() {
  const State& s = S();
  // Until an area is set, the whole screen counts as safe and follows SetScreenSize.
  if (s.hasSafeArea) return s.safeArea;
  return SafeRect{0.f, 0.f, static_cast<float>(s.screenW), static_cast<float>(s.screenH)};
}

void Platform::SetSafeArea(SafeRect r) {
  S().safeArea = r;
  S().hasSafeArea = true;
}

void Platform::Reset() {
  // Replaces the clock and random source too, so references from Clock() or Random() must not be
  // kept across this. The new State has a blank identity, hence the next call.
  S() = State{};
  ApplyIdentity(S());
}

}  // namespace engine
