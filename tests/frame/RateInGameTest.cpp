/*
 * Checks when GameManager offers the in-game rating and what an answer changes, then uses the same
 * fixture for the level lock of a home tab. The fixture installs a prompt hook that opens no
 * panel: it counts the request and keeps the answer callback, and a test plays the user by calling
 * answer.
 */
#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "frame/CustomExtension.h"
#include "frame/GameApplication.h"
#include "tests/frame/ServicesFake.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
class RateInGameTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    services = frame_test::ServicesFake::Start();
    GameManagerTexts::openRatePanel = [this](Transform* parent, std::function<void(bool)> choose) {
      ++opened;
      lastParent = parent;
      answer = std::move(choose);
    };
  }
  void TearDown() override {
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    GameManagerTexts::openRatePanel = nullptr;
    frame_test::ServicesFake::Stop();
    EngineTest::TearDown();
  }
  std::shared_ptr<frame_test::ServicesFake> services;
  int opened = 0;
  Transform* lastParent = nullptr;
  std::function<void(bool)> answer;
};
}  // namespace

TEST_F(RateInGameTest, OffersAtMostTwiceADayAndSixTimesInAll) {
  ASSERT_TRUE(GameManager::difference()->showRateInGame);
  auto* parent = GameObject::Create("parent");
  GameManager::SetRateInGameTimesToday(2);
  GameManager::RateInGame(parent->transform());
  EXPECT_EQ(opened, 0) << "answered twice today";

  GameManager::SetRateInGameTimesToday(1);
  GameManager::SetRateInGameTimes(5);
  GameManager::RateInGame(parent->transform());
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(lastParent, parent->transform());
  answer(false);
  answer(false);  // one answer per prompt
  // The counters rise on the answer, from 5 to 6 and from 1 to 2. Had the second answer counted as
  // well, they would be 7 and 3.
  EXPECT_EQ(GameManager::rateInGameTimes(), 6);
  EXPECT_EQ(GameManager::rateInGameTimesToday(), 2);
  EXPECT_EQ(services->Count("zq_like_game result=nexttime"), 1u);
  GameManager::RateInGame(parent->transform());
  EXPECT_EQ(opened, 1);
  clock->AdvanceSeconds(24 * 3600);  // a new day: today's count starts at 0, the total still stops it
  EXPECT_EQ(GameManager::rateInGameTimesToday(), 0);
  GameManager::RateInGame(parent->transform());
  EXPECT_EQ(opened, 1);
}

TEST_F(RateInGameTest, ALikeOpensTheRatingAndEndsTheOfferForGood) {
  GameApplication::Instance();
  GameManager::RateInGame(nullptr);
  ASSERT_EQ(opened, 1);
  answer(true);
  EXPECT_TRUE(GameManager::hasRateLike());
  EXPECT_EQ(logs->Count("RateByUrl"), 1u) << "the desktop cannot rate inside the game";
  EXPECT_EQ(services->Count("zq_like_game result=like"), 1u);
  // With the total back at 0, only the stored like can still hold the prompt back.
  GameManager::SetRateInGameTimes(0);
  GameManager::RateInGame(nullptr);
  EXPECT_EQ(opened, 1);
  // Without an installed prompt nothing opens (and nothing breaks).
  GameManager::SetHasRateLike(false);
  GameManagerTexts::openRatePanel = nullptr;
  // The like was cleared above, so the call gets as far as the absent hook, which is logged.
  GameManager::RateInGame(nullptr);
  EXPECT_EQ(logs->Count("no rating prompt"), 1u);
}

TEST_F(RateInGameTest, AHomeTabOpensOnceItsLevelCountIsUnlocked) {
  GameManager::GameProgress p;
  p.maxLevelNumber = 3;  // levels 1 to 3 unlocked
  // The source holds its own copy of p. It is reset at the end so that later tests do not read
  // this progress.
  GameManager::SetProgressSource([p] { return p; });
  HomeCapacityTemplate three, four;
  three.unlockLevel = 3;
  four.unlockLevel = 4;
  EXPECT_FALSE(CustomExtension::IsLocked(&three));
  EXPECT_TRUE(CustomExtension::IsLocked(&four));
  GameManager::SetProgressSource(nullptr);
}
