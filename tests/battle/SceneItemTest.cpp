#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/SceneItem.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "engine/core/Transform.h"
#include "frame/VoskUtils.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::SceneItem;

namespace {

class SceneItemTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    CopyAssets("Entities");
    CopyAssets("Effect");
    Skarnoth::BattleEventsForTests::collected().Clear();
    SceneItem::onCollected.Add([this](SceneItem* item) { reports.push_back(item); });
    hero = GameObject::Create("hero")->transform();
  }
  void TearDown() override {
    Skarnoth::BattleEventsForTests::collected().Clear();
    BattleTest::TearDown();
  }
  SceneItem* Make(const char* path, Vector3 at) {
    GameObject* go = VoskUtils::Instantiate(path, nullptr);
    EXPECT_NE(go, nullptr);
    go->transform()->SetPosition(at);
    return go->GetComponent<SceneItem>();
  }
  // A flat modifier on one factor of the game-wide set, removed by the test.
  AttributeUnitRef Factor(const char* row, float amount) {
    auto u = MakeAttributeUnit(AttributeUnitTemplate::Tem(row), amount);
    AttributeNotifier::AddAttributeUnit(u);
    return u;
  }

  Transform* hero = nullptr;
  std::vector<SceneItem*> reports;
};

TEST_F(SceneItemTest, ValueIsCountTimesTheFactorOfTheGameSetTruncated) {
  ASSERT_NE(GameManager::attributeSet(), nullptr);
  struct Case {
    const char* what;
    const char* path;
    int count;
    float coinBonus;
    int value;
  };
  const Case cases[] = {
      {"coin 1 at factor 1.5", "Entities/Items/Coin", 1, 0.5f, 1},
      {"coin 2 at factor 1.5", "Entities/Items/Coin", 2, 0.5f, 3},
      {"treasure at factor 1", "Entities/Items/Treasure", 200, 0.f, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneItem* item = Make(c.path, {});
    ASSERT_NE(item, nullptr);
    item->count = c.count;
    auto u = Factor("m_coin_factor_up", c.coinBonus);
    EXPECT_EQ(item->value(), c.value);
    AttributeNotifier::RemoveAttributeUnit(u);
  }
}

TEST_F(SceneItemTest, AFlightReachesTheHeroOnceAtAnyFrameTime) {
  for (float dt : {1.f / 60.f, 1.f / 30.f, 1.f / 20.f, 0.1f}) {
    SCOPED_TRACE(dt);
    reports.clear();
    SceneItem* item = Make("Entities/Items/ExpSmall", {3, 0, 0});
    Ref<GameObject> go(item->gameObject());
    item->Collect(hero);
    EXPECT_GT(item->velocity().x, 0.f);  // bursts away from the hero first
    for (int i = 0; i < 400 && go.get(); ++i) Step(1, dt);
    EXPECT_FALSE(go.get());
    ASSERT_EQ(reports.size(), 1u);
  }
}

TEST_F(SceneItemTest, ASecondCollectChangesNothingNotEvenTheTarget) {
  SceneItem* item = Make("Entities/Items/Coin", {2, 0, 0});
  item->Collect(hero);
  const Vector3 v = item->velocity();
  Transform* other = GameObject::Create("other")->transform();
  item->Collect(other);
  EXPECT_EQ(item->target(), hero);
  EXPECT_EQ(item->velocity(), v);
}

TEST_F(SceneItemTest, AFlightWhoseHeroGoesEndsWithoutAReport) {
  SceneItem* item = Make("Entities/Items/ExpSmall", {4, 0, 0});
  Ref<GameObject> go(item->gameObject());
  item->Collect(hero);
  Step(2);
  DestroyImmediate(hero->gameObject());
  Step(2);
  EXPECT_FALSE(go.get());
  EXPECT_TRUE(reports.empty());
}

TEST_F(SceneItemTest, APickUpRightUnderTheHeroStartsStraightUp) {
  SceneItem* item = Make("Entities/Items/ExpSmall", {});
  item->Collect(hero);
  EXPECT_NEAR(item->velocity().x, 0.f, 1e-5f);
  EXPECT_NEAR(item->velocity().z, 0.f, 1e-5f);
  EXPECT_NEAR(item->velocity().y, 16.f, 1e-4f);
}

TEST_F(SceneItemTest, ATreasurePopsIn) {
  SceneItem* item = Make("Entities/Items/Treasure", {});
  EXPECT_NEAR(item->transform()->localScale().x, 0.01f, 1e-5f);
  Step(30);
  EXPECT_NEAR(item->transform()->localScale().x, 1.f, 1e-4f);
  EXPECT_EQ(item->type(), SceneItem::Type::treasure);
}

TEST_F(SceneItemTest, AtTimeScaleZeroAFlightHangsInTheAir) {
  SceneItem* item = Make("Entities/Items/ExpSmall", {3, 0, 0});
  item->Collect(hero);
  Step(3);
  const Vector3 at = item->transform()->position();
  Time::SetTimeScale(0.f);
  Step(30);
  EXPECT_EQ(item->transform()->position(), at);
  Time::SetTimeScale(1.f);
}

}  // namespace
