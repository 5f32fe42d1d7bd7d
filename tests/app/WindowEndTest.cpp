// The game in a window on a virtual display of its own (Xvfb), as a player
// runs it: it must end promptly when the display goes away and when it is
// sent SIGTERM or SIGINT, in any scene, with its stored settings whole.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/prefs/Prefs.h"
#include "tests/support/EngineTest.h"

extern char** environ;

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What the game has stored by a moment of its life: the selected hero from
// its start, the hero's stamina once Play spends it, the level's play count
// once the battle starts.
enum class Stored { StartUp, PlaySpent, RunCounted };
constexpr const char* kSelectedHeroKey = "selected_player_key";
constexpr const char* kStaminaKey = "player_data_hero_rangerCurrentStamina";
constexpr const char* kPlayCountKey = "level_data_0level_01PlayTimes";

constexpr const char* kBattleReached = "scene change to 'GameScene' done";
constexpr const char* kHomeReached = "scene change to 'HomeScene' done";
constexpr const char* kDisplayLost = "the connection to the display is lost";
constexpr const char* kForcedEnd = "frames did not stop within a second of the signal";

bool HaveXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/Xvfb").c_str(), X_OK) == 0) return true;
  return false;
}

// A child process: started with posix_spawn, killed and reaped with the
// object unless it was already seen to end.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The child's stdout and stderr go to `log`; `passFd`, when given,
  // becomes its descriptor 3.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
             int passFd = -1) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    // The test runner's blocked or ignored signals must not reach the game.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  void Signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    status_ = status;
    return false;
  }
  // The wait status once the child has ended within `limit`.
  std::optional<int> WaitEnd(Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (running()) {
      if (Clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// One game in a window on a virtual display of its own, with its own data
// folder. A failure is a message, so that runs can go on side by side.
class WindowedGame {
 public:
  // Starts the display (on a free number Xvfb picks itself) and the game,
  // whose scripted finger taps the level page's Play button.
  std::string Start() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    const bool xvfb = display_.Start({"Xvfb", "-displayfd", "3", "-screen", "0", "720x1280x24", "-nolisten", "tcp"},
                                     BaseEnvironment(), dir_.path() / "xvfb.log", pipeFds[1]);
    close(pipeFds[1]);
    std::string number;
    const auto until = Clock::now() + 20s;
    while (xvfb && Clock::now() < until && number.find('\n') == std::string::npos) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[16];
      const ssize_t n = read(pipeFds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) return "the virtual display did not start: " + ReadAll(dir_.path() / "xvfb.log");
    number.pop_back();

    std::vector<std::string> env = BaseEnvironment();
    env.push_back("DISPLAY=:" + number);
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");  // the X libraries' own leaks are not ours
    // Taps at frame 300 (at least 5 s of game time: the home scene is up
    // after 3.6 s) and again later, should the home scene be slow; in the
    // battle a tap is a short walk.
    if (!game_.Start({SKARNOTH_BINARY, "--frames", "100000", "--finger", "300:tap:202,526", "--finger",
                      "480:tap:202,526", "--data-dir", dir_.path().string()},
                     env, log()))
      return "the game did not start";
    return "";
  }

  // Waits for a log line of the game.
  std::string WaitFor(const std::string& line, Clock::duration limit = 40s) {
    const auto until = Clock::now() + limit;
    while (ReadAll(log()).find(line) == std::string::npos) {
      if (!game_.running()) return "the game ended before \"" + line + "\":\n" + ReadAll(log());
      if (Clock::now() >= until) return "no \"" + line + "\" in time:\n" + ReadAll(log());
      std::this_thread::sleep_for(10ms);
    }
    return "";
  }

  Child& display() { return display_; }
  Child& game() { return game_; }
  fs::path log() const { return dir_.path() / "game.log"; }
  std::string logText() const { return ReadAll(log()); }

  // What is wrong with the stored settings after the game ended: the
  // store must open as it is, nothing moved aside, and hold the values
  // written while the game ran.
  std::string CheckStore(Stored by) const {
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().string().rfind("prefs.db.corrupt", 0) == 0) return "the store was moved aside";
    engine::PrefsStore store(dir_.path() / "prefs.db");
    if (!store.isOpen()) return "the store does not open";
    if (store.GetString(kSelectedHeroKey).empty()) return std::string("no ") + kSelectedHeroKey + " in the store";
    if (by >= Stored::PlaySpent && !store.HasKey(kStaminaKey)) return std::string("no ") + kStaminaKey + " in the store";
    if (by >= Stored::RunCounted && store.GetInt(kPlayCountKey) != 1)
      return std::string(kPlayCountKey) + " is " + std::to_string(store.GetInt(kPlayCountKey)) + ", not 1";
    return "";
  }

 private:
  static std::vector<std::string> BaseEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      const std::string name = kv.substr(0, kv.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "SDL_AUDIODRIVER" ||
          name == "ASAN_OPTIONS" || name.rfind("SKARNOTH_", 0) == 0)
        continue;
      env.push_back(kv);
    }
    return env;
  }

  testing_support::TempDir dir_;
  Child display_;  // destroyed after the game, which is killed first
  Child game_;
};

// Runs `count` cases side by side (each is seconds of waiting on a game)
// and reports each one's failure with its number.
template <class Case>
void RunSideBySide(int count, Case run) {
  std::vector<std::future<std::string>> runs;
  for (int i = 0; i < count; ++i) runs.push_back(std::async(std::launch::async, run, i));
  for (int i = 0; i < count; ++i) EXPECT_EQ(runs[i].get(), "") << "case " << i;
}

// The display server stops (killed, or told to end) at moments spread over
// the first second and a half of a run: the game ends within 5 s with one
// log line and a failure status, and what it stored is there. Repeated,
// since where the game is when the connection breaks is a matter of timing.
TEST(WindowEnd, DisplayLossDuringARunEndsTheGame) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is missing";
  constexpr int kRepeats = 10;
  RunSideBySide(kRepeats, [](int i) -> std::string {
    // Half the repetitions at a time: fewer at once keeps each game's frames
    // near their pace on a busy machine.
    std::this_thread::sleep_for(i < kRepeats / 2 ? 0s : 7s);
    WindowedGame game;
    if (auto e = game.Start(); !e.empty()) return e;
    if (auto e = game.WaitFor(kBattleReached); !e.empty()) return e;
    std::this_thread::sleep_for(std::chrono::milliseconds(150 * i));
    // A write into the closed connection raises SIGPIPE before Xlib sees its
    // error; when it does is a matter of timing, so every other run is sent
    // one first: the game must outlive it and still end by the display's loss.
    if (i % 2 == 0) game.game().Signal(SIGPIPE);
    game.display().Signal(i % 2 ? SIGTERM : SIGKILL);
    const auto status = game.game().WaitEnd(5s);
    if (!status) return "still running 5 s after the display went away:\n" + game.logText();
    const std::string log = game.logText();
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) == 0)
      return "ended with " + Describe(*status) + ", not a failure status:\n" + log;
    if (Count(log, kDisplayLost) != 1) return "not one line about the lost display:\n" + log;
    return game.CheckStore(Stored::RunCounted);
  });
}

// SIGTERM or SIGINT in each scene and during the change to the battle: a
// clean end (status 0) within 2 s, and the stored settings whole.
TEST(WindowEnd, SignalEndsTheGameCleanlyInEveryScene) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is missing";
  struct Case {
    const char* where;
    const char* after;          // the log line the signal follows
    std::chrono::milliseconds delay;
    const char* notYet;         // a line that must not come before the end
    int signal;
    Stored stored;
  };
  // The remote configuration's first failure comes in the splash's first
  // frames; the Play button's haptic click starts the change to the battle,
  // which fades for 0.3 s before the battle loads.
  static const Case kCases[] = {
      {"splash", "retry after 2 seconds", 800ms, kHomeReached, SIGINT, Stored::StartUp},
      {"home", kHomeReached, 300ms, kBattleReached, SIGTERM, Stored::StartUp},
      {"change to the battle", "TapticImpact => Medium", 0ms, kBattleReached, SIGTERM, Stored::PlaySpent},
      {"battle", kBattleReached, 500ms, nullptr, SIGINT, Stored::RunCounted},
      {"battle", kBattleReached, 1200ms, nullptr, SIGTERM, Stored::RunCounted},
  };
  RunSideBySide(std::size(kCases), [](int i) -> std::string {
    const Case& c = kCases[i];
    const std::string where = std::string(c.where) + ": ";
    WindowedGame game;
    if (auto e = game.Start(); !e.empty()) return where + e;
    if (auto e = game.WaitFor(c.after); !e.empty()) return where + e;
    std::this_thread::sleep_for(c.delay);
    game.game().Signal(c.signal);
    const auto status = game.game().WaitEnd(2s);
    if (!status) return where + "still running 2 s after the signal:\n" + game.logText();
    const std::string log = game.logText();
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return where + "ended with " + Describe(*status) + ":\n" + log;
    if (c.notYet && log.find(c.notYet) != std::string::npos)
      return where + "the signal came too late to land there:\n" + log;
    if (auto e = game.CheckStore(c.stored); !e.empty()) return where + e;
    return "";
  });
}

// A display server that stands still leaves the game waiting inside a
// frame, where it cannot see the signal: it is still ended a second later,
// with a log line and a failure status, and the store is whole.
TEST(WindowEnd, SignalEndsTheGameWhenAFrameHangs) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is missing";
  WindowedGame game;
  ASSERT_EQ(game.Start(), "");
  ASSERT_EQ(game.WaitFor(kBattleReached), "");
  game.display().Signal(SIGSTOP);
  std::this_thread::sleep_for(300ms);
  game.game().Signal(SIGTERM);
  const auto status = game.game().WaitEnd(2s);
  game.display().Signal(SIGCONT);
  ASSERT_TRUE(status) << "still running 2 s after the signal:\n" << game.logText();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << Describe(*status);
  EXPECT_EQ(Count(game.logText(), kForcedEnd), 1u) << game.logText();
  EXPECT_EQ(game.CheckStore(Stored::RunCounted), "");
}

}  // namespace
