/*
 * Checks how a test group is drawn from weights, kept in Prefs and read back on later launches. A
 * launch is played by resetting the manager's static state, installing a scripted random source
 * and calling SetWithWeights. Prefs outlive that reset, which is how the second launch finds the
 * group of the first.
 */
#include "base/ABTestManager.h"

#include <vector>

#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "tests/support/EngineTest.h"

namespace {

// A random source that answers from a script (then zeros).
class ScriptedRandom : public engine::RandomSource {
 public:
  explicit ScriptedRandom(std::vector<int> ints) : ints_(std::move(ints)) {}
  float Value() override { return 0.f; }
  // The upper bound is ignored, so a scripted number is returned even when it lies outside the
  // range asked for.
  int Range(int min, int) override { return next_ < ints_.size() ? ints_[next_++] : min; }

 private:
  std::vector<int> ints_;
  size_t next_ = 0;
};

class ABTestManagerTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ABTestManager::ResetForTests();
  }
  void TearDown() override {
    ABTestManager::ResetForTests();
    EngineTest::TearDown();
  }
};

}  // namespace

TEST_F(ABTestManagerTest, FirstLaunchDrawsAndStoresLaterLaunchesReadBack) {
  engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{3}));
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(ABTestManager::abtValue(), "v1.0.3");
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0", -1), 3);

  // Next launch: the stored group is read back and nothing is drawn.
  ABTestManager::ResetForTests();
  // A draw would give group 0 here, so reading 3 proves that the stored group won.
  engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{0}));
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(ABTestManager::Get(), 3);

  // A new version draws afresh and leaves the old key.
  ABTestManager::ResetForTests();
  engine::Platform::SetVersion("1.1");
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(ABTestManager::abtValue(), "v1.1.0");
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0", -1), 3);
}

TEST_F(ABTestManagerTest, DrawsFixedAndText) {
  struct Case { std::vector<int> weights; int roll; int group; };
  // With {1, 2}, roll 0 falls within the first weight and gives group 0, while roll 1 passes it
  // and gives group 1. Weights that are all zero give their count, so {0, 0} yields 2, one past
  // the last index.
  const Case cases[] = {{{0, 0, 1}, 0, 2}, {{1, 2}, 1, 1}, {{1, 2}, 0, 0}, {{}, 0, 0}, {{0, 0}, 0, 2}};
  for (const Case& c : cases) {
    // A group stored by the previous case could otherwise be read back instead of drawn.
    engine::Prefs::DeleteAll();
    engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{c.roll}));
    ABTestManager::SetWithWeights("t", c.weights);
    EXPECT_EQ(ABTestManager::Get("t"), c.group) << c.weights.size() << " weights, roll " << c.roll;
  }
  // A stored group out of range is drawn again and overwritten.
  engine::Prefs::SetInt("abtest_v1.0", 7);
  engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{4}));
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0"), 4);

  ABTestManager::ResetForTests();
  EXPECT_EQ(ABTestManager::abtValue(), "v1.0.0") << "before the draw the group reads 0";
  EXPECT_EQ(ABTestManager::ToString(), "");
  ABTestManager::Fixed(3);
  ABTestManager::Fixed("shop", 1);
  EXPECT_EQ(ABTestManager::ToString(), "v1.0-3,shop-1");
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0"), 4) << "Fixed stores nothing";
}
