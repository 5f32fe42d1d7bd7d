/*
 * Checks the Archive key-value store through its static calls, first on top of the engine's Prefs
 * and then on a substitute back end. Values are read back at once, after a save and reopen, and
 * after deletion, with defaults standing in for absent keys. The last test installs a
 * RecordingArchive, which logs the calls and gives altered answers, so that a result from anywhere
 * else would show.
 */
#include <gtest/gtest.h>

#include <map>

#include "data/Archive.h"
#include "engine/prefs/Prefs.h"
#include "tests/support/EngineTest.h"

namespace {

class ArchiveTest : public testing_support::EngineTest {
 protected:
  // The installed back end is static state and would carry over into the next test, so it is
  // removed before the engine shuts down.
  void TearDown() override {
    Archive::SetArchiveInterface(nullptr);
    EngineTest::TearDown();
  }
};

TEST_F(ArchiveTest, BooleansAreTheIntsOneAndZero) {
  Archive::SetInt("two", 2);
  Archive::SetInt("one", 1);
  EXPECT_FALSE(Archive::GetBool("two"));
  // The key exists, so the default of true is not used: a stored 2 is simply not 1, hence false.
  EXPECT_FALSE(Archive::GetBool("two", true));
  EXPECT_TRUE(Archive::GetBool("one"));
  EXPECT_TRUE(Archive::GetBool("absent", true));
  EXPECT_FALSE(Archive::GetBool("absent"));
  Archive::SetBool("flag", false);
  EXPECT_FALSE(Archive::GetBool("flag", true));
  // The default 7 would come back if SetBool(false) removed the key instead of storing 0.
  EXPECT_EQ(Archive::GetInt("flag", 7), 0);
  Archive::SetBool("flag", true);
  EXPECT_EQ(Archive::GetInt("flag"), 1);
}

TEST_F(ArchiveTest, DefaultsForKeysNotStored) {
  EXPECT_EQ(Archive::GetInt("x"), 0);
  EXPECT_EQ(Archive::GetInt("x", 5), 5);
  EXPECT_EQ(Archive::GetFloat("x"), 0.f);
  EXPECT_EQ(Archive::GetFloat("x", 2.5f), 2.5f);
  EXPECT_EQ(Archive::GetString("x"), "");
  EXPECT_EQ(Archive::GetString("x", "def"), "def");
}

TEST_F(ArchiveTest, SetValuesReadBackBeforeSaveAndSurviveAReopenAfterIt) {
  Archive::SetInt("coin", 250);
  Archive::SetFloat("level_data_0L1MaxGameTime", 61.5f);
  // This number is too large for a 32-bit int, so it is kept as text and parsed with stoll after
  // the reopen.
  Archive::SetString("player_data_h1StaminaStartRecoverTime", "63890409600");
  EXPECT_EQ(Archive::GetInt("coin"), 250);
  EXPECT_EQ(Archive::GetFloat("level_data_0L1MaxGameTime"), 61.5f);
  EXPECT_EQ(Archive::GetString("player_data_h1StaminaStartRecoverTime"), "63890409600");
  EXPECT_TRUE(Archive::Save());

  // Closing and reopening at the same path drops what is in memory, so the reads below depend on
  // what Save wrote.
  engine::Prefs::Close();
  engine::Prefs::Open(data->path());
  EXPECT_EQ(Archive::GetInt("coin"), 250);
  EXPECT_EQ(std::stoll(Archive::GetString("player_data_h1StaminaStartRecoverTime")), 63890409600ll);
}

TEST_F(ArchiveTest, DeleteKeyAndDeleteAll) {
  Archive::SetInt("a", 1);
  Archive::SetString("b", "x");
  Archive::DeleteKey("a");
  EXPECT_EQ(Archive::GetInt("a", -1), -1);
  EXPECT_EQ(Archive::GetString("b"), "x");
  Archive::SetBool("c", true);
  Archive::DeleteAll();
  EXPECT_EQ(Archive::GetString("b", "gone"), "gone");
  // Reading with both defaults proves the key is absent: a stored value would give the same answer
  // twice.
  EXPECT_TRUE(Archive::GetBool("c", true));
  EXPECT_FALSE(Archive::GetBool("c"));
  EXPECT_TRUE(Archive::Save());
}

// A back end that records what reaches it.
class RecordingArchive : public IArchive {
 public:
  std::vector<std::string> calls;
  // Ints are really kept, so a set followed by a get can be checked for a round trip; other kinds
  // are only logged.
  std::map<std::string, int> ints;
  float GetFloat(std::string_view k) override { return Note("GetFloat", k), 1.f; }
  // The overloads with a default return something derived from it, here d + 1, and log a "+", so a
  // call sent to the wrong overload shows in the result. The comma operator logs first and then
  // yields the value.
  float GetFloat(std::string_view k, float d) override { return Note("GetFloat+", k), d + 1; }
  // Indexing the map creates a missing key with 0, which serves as the answer for an int not yet
  // set.
  int GetInt(std::string_view k) override { return Note("GetInt", k), ints[std::string(k)]; }
  int GetInt(std::string_view k, int d) override { return Note("GetInt+", k), d + 1; }
  bool GetBool(std::string_view k) override { return Note("GetBool", k), true; }
  bool GetBool(std::string_view k, bool d) override { return Note("GetBool+", k), !d; }
  std::string GetString(std::string_view k) override { return Note("GetString", k), "s"; }
  std::string GetString(std::string_view k, std::string_view d) override {
    return Note("GetString+", k), std::string(d) + "!";
  }
  void SetFloat(std::string_view k, float) override { Note("SetFloat", k); }
  void SetInt(std::string_view k, int v) override {
    Note("SetInt", k);
    ints[std::string(k)] = v;
  }
  void SetString(std::string_view k, std::string_view) override { Note("SetString", k); }
  void SetBool(std::string_view k, bool) override { Note("SetBool", k); }
  void DeleteAll() override { Note("DeleteAll", ""); }
  void DeleteKey(std::string_view k) override { Note("DeleteKey", k); }
  bool Save() override { return Note("Save", ""), false; }

 private:
  void Note(const char* op, std::string_view k) { calls.push_back(std::string(op) + ":" + std::string(k)); }
};

TEST_F(ArchiveTest, AnInstalledBackEndReceivesEveryOperationAndItsResultsAreReturned) {
  auto backend = std::make_shared<RecordingArchive>();
  Archive::SetArchiveInterface(backend);
  Archive::SetInt("k", 9);
  EXPECT_EQ(Archive::GetInt("k"), 9);
  // Although 9 is stored, the answer is 1 + 1, which shows that the default reached the back end.
  EXPECT_EQ(Archive::GetInt("k", 1), 2);
  EXPECT_EQ(Archive::GetFloat("k"), 1.f);
  EXPECT_EQ(Archive::GetFloat("k", 1.f), 2.f);
  EXPECT_TRUE(Archive::GetBool("k"));
  EXPECT_FALSE(Archive::GetBool("k", true));
  EXPECT_EQ(Archive::GetString("k"), "s");
  EXPECT_EQ(Archive::GetString("k", "d"), "d!");
  Archive::SetFloat("f", 1.f);
  Archive::SetString("s", "v");
  Archive::SetBool("b", true);
  Archive::DeleteKey("k");
  Archive::DeleteAll();
  EXPECT_FALSE(Archive::Save());  // the back end's answer, unchanged
  // One entry per Archive call above: nine calls on ints, floats, bools and strings up to the last
  // GetString, then three sets, two deletes and the save.
  EXPECT_EQ(backend->calls.size(), 15u);
  EXPECT_FALSE(engine::Prefs::HasKey("k"));  // nothing reached the engine store

  // Passing null returns to the engine store: the next write lands in Prefs and the recorded count
  // stays at 15.
  Archive::SetArchiveInterface(nullptr);
  Archive::SetInt("k", 3);
  EXPECT_EQ(engine::Prefs::GetInt("k"), 3);
  EXPECT_EQ(backend->calls.size(), 15u);
}

}  // namespace
