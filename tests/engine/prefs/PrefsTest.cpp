#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/prefs/Prefs.h"
#include "tests/support/EngineTest.h"

using engine::PrefsStore;
using testing_support::LogCapture;
using testing_support::TempDir;

TEST(PrefsTest, AwkwardKeysAndValuesRoundTrip) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quote'key\"", "it's \"quoted\""},
      {"percent%d%s", "100% %n %x"},
      {"sep%^%key", "a%^%b%-%\nc"},
      {"中文键", "文字 ünïcödé ✓"},
      {"'; DROP TABLE prefs; --", "x"},
      {"", "empty key"},
  };
  {
    PrefsStore s(dir.path() / "p.db");
    for (auto& [k, v] : cases) s.SetString(k, v);
    s.SetInt("int", -7);
    s.SetFloat("float", 2.5f);
    ASSERT_TRUE(s.Save());
  }
  PrefsStore s(dir.path() / "p.db");
  for (auto& [k, v] : cases) EXPECT_EQ(s.GetString(k), v) << k;
  EXPECT_EQ(s.GetInt("int"), -7);
  EXPECT_FLOAT_EQ(s.GetFloat("float"), 2.5f);
  EXPECT_EQ(s.GetInt("float", 9), 9) << "a value of another type reads as the default";
  EXPECT_EQ(s.GetString("int", "d"), "d");
  EXPECT_FALSE(s.HasKey("missing"));
}

TEST(PrefsTest, DeleteOneAndDeleteAllAreStored) {
  TempDir dir;
  {
    PrefsStore s(dir.path() / "p.db");
    s.SetInt("a", 1);
    s.SetInt("b", 2);
    s.Save();
    s.DeleteKey("a");
    s.Save();
  }
  {
    PrefsStore s(dir.path() / "p.db");
    EXPECT_FALSE(s.HasKey("a"));
    EXPECT_EQ(s.GetInt("b"), 2);
    s.DeleteAll();
    s.SetInt("c", 3);
    s.Save();
  }
  PrefsStore s(dir.path() / "p.db");
  EXPECT_FALSE(s.HasKey("b"));
  EXPECT_EQ(s.GetInt("c"), 3);
}

TEST(PrefsTest, SavedValueSurvivesSigkillRightAfterSave) {
  TempDir dir;
  auto file = dir.path() / "p.db";
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipefd[0]);
    PrefsStore s(file);
    for (int i = 0; i < 200; ++i) {
      std::string key = "k";
      key += std::to_string(i);
      s.SetInt(key, i);
    }
    s.SetString("coin", "12345");
    bool ok = s.Save();
    char c = ok ? 'y' : 'n';
    (void)!write(pipefd[1], &c, 1);
    // Keep writing unsaved changes while the parent kills us.
    for (;;) s.SetInt("unsaved", 1);
  }
  close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  close(pipefd[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(c, 'y');
  PrefsStore s(file);
  EXPECT_EQ(s.GetString("coin"), "12345");
  EXPECT_EQ(s.GetInt("k199"), 199);
  EXPECT_FALSE(s.HasKey("unsaved"));
}

TEST(PrefsTest, CorruptStoreIsMovedAsideAndTheGameStartsEmpty) {
  TempDir dir;
  auto file = dir.path() / "p.db";
  {
    std::ofstream out(file, std::ios::binary);
    out << "this is not a database at all, just some bytes";
    for (int i = 0; i < 5000; ++i) out << char(i * 31);
  }
  LogCapture logs;
  {
    PrefsStore s(file);
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.size(), 0u);
    s.SetInt("fresh", 1);
    EXPECT_TRUE(s.Save());
  }
  EXPECT_GE(logs.Count("moved aside"), 1u);
  int asides = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    asides += e.path().filename().string().find(".corrupt-") != std::string::npos;
  EXPECT_EQ(asides, 1) << "the damaged file is kept for inspection";
  PrefsStore again(file);
  EXPECT_EQ(again.GetInt("fresh"), 1);
}
