/*
 * Takes pick-ups from instantiation through Collect to the end of their flight, and checks value,
 * motion, reports and the flash that goes with a collect. A test makes an item, sends it to a
 * target transform and steps frames until a Ref to its object turns null, since the raw item
 * pointer cannot tell that the object is gone. Reports arrive through the static onCollected event
 * into a list in the fixture. The flash tests depend on a pool that outlasts single flights, so
 * they count frames against its one second of life.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/SceneItem.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "engine/core/Transform.h"
#include "engine/world/ParticleSystem.h"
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
    // The handler captures this fixture, so it is valid only while the fixture lives.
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
    // The unit is returned because removing the modifier needs the same reference.
    auto u = MakeAttributeUnit(AttributeUnitTemplate::Tem(row), amount);
    AttributeNotifier::AddAttributeUnit(u);
    return u;
  }

  // The collect's flash on a pick-up.
  static GameObject* FlashOn(Transform* item) {
    // Looks under the pick-up only, so it gives null when no flash hangs there.
    Transform* t = item->Find("flash");
    return t ? t->gameObject() : nullptr;
  }

  Transform* hero = nullptr;
  // Items as reported. Their objects go at the end of the flight, so tests read only how many
  // there are and never follow the pointers.
  std::vector<SceneItem*> reports;
};

// 1 × 1.5 = 1.5 gives 1, which tells truncation from rounding; 2 × 1.5 gives exactly 3, and a
// bonus of 0 leaves 200 as it is.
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
    // Without this the flat bonuses would add up over the rows: the second would run at factor 2
    // and give 4 instead of 3.
    AttributeNotifier::RemoveAttributeUnit(u);
  }
}

TEST_F(SceneItemTest, AFlightReachesTheHeroOnceAtAnyFrameTime) {
  // From 60 frames a second down to 10: a long frame must neither carry the item past the hero for
  // good nor report it twice.
  for (float dt : {1.f / 60.f, 1.f / 30.f, 1.f / 20.f, 0.1f}) {
    SCOPED_TRACE(dt);
    reports.clear();
    SceneItem* item = Make("Entities/Items/ExpSmall", {3, 0, 0});
    Ref<GameObject> go(item->gameObject());
    item->Collect(hero);
    EXPECT_GT(item->velocity().x, 0.f);  // bursts away from the hero first
    // The cap of 400 frames makes a flight that never arrives fail at the check below instead of
    // looping for ever.
    for (int i = 0; i < 400 && go.get(); ++i) Step(1, dt);
    EXPECT_FALSE(go.get());
    ASSERT_EQ(reports.size(), 1u);
  }
}

TEST_F(SceneItemTest, ASecondCollectChangesNothingNotEvenTheTarget) {
  SceneItem* item = Make("Entities/Items/Coin", {2, 0, 0});
  item->Collect(hero);
  // Taken with no frame in between, so the comparison can be exact.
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
  // Two frames put the item in flight before its target is destroyed; two more let it notice and
  // end itself.
  Step(2);
  DestroyImmediate(hero->gameObject());
  Step(2);
  EXPECT_FALSE(go.get());
  EXPECT_TRUE(reports.empty());
}

// The flash of a collect: made on the pick-up as its flight starts, under
// the hero from its arrival for a second, then kept for the next collect.
TEST_F(SceneItemTest, TheFlashOfACollectIsTakenAgainByTheNext) {
  SceneItem* first = Make("Entities/Items/Coin", {3, 0, 0});
  Ref<GameObject> firstGo(first->gameObject());
  first->Collect(hero);
  Ref<GameObject> flash(FlashOn(first->transform()));
  ASSERT_TRUE(flash);
  for (int i = 0; i < 400 && firstGo.get(); ++i) Step();
  ASSERT_FALSE(firstGo.get());
  // The flash began as a child of the pick-up, so it outlives it only by being moved to the hero
  // before the pick-up is destroyed.
  ASSERT_TRUE(flash);
  EXPECT_EQ(flash->transform()->parent(), hero) << "on arrival it goes with the hero";
  Step(54);  // 0.9 s
  EXPECT_TRUE(flash->activeInHierarchy());
  // 54 + 8 = 62 frames, about 1.03 s after the arrival and so just past the flash's second.
  Step(8);
  ASSERT_TRUE(flash) << "kept, not destroyed";
  EXPECT_FALSE(flash->activeSelf());
  EXPECT_EQ(hero->childCount(), 0) << "and no longer under the hero";

  // Comes from the other side, so a pose left over from the first collect would show.
  SceneItem* second = Make("Entities/Items/Coin", {-3, 0, 0});
  second->Collect(hero);
  EXPECT_EQ(FlashOn(second->transform()), flash.get()) << "the second collect takes the kept one";
  EXPECT_TRUE(flash->activeInHierarchy());
  EXPECT_EQ(flash->transform()->localPosition(), Vector3::zero()) << "at its template's pose";
  auto* ps = flash->GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_TRUE(ps->isPlaying()) << "playing from the start, as a new one does";
}

// A flash goes with the object it is under when that object goes first, and
// is not handed out again; one already back in the pool is.
TEST_F(SceneItemTest, AFlashWhoseParentGoesMeanwhileIsNotTakenAgain) {
  struct Case {
    const char* what;
    int heroGoesAt;  // frames after the arrival; -1: three frames into the flight
    bool kept;
  };
  const Case cases[] = {
      {"the hero goes during the flight, and the pick-up with it", -1, false},
      {"the hero goes before the flash's second is up", 30, false},
      {"the hero goes after the flash came back", 70, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A hero for this row only, so the fixture's own hero is still there for the collect that
    // follows.
    GameObject* other = GameObject::Create("other hero");
    SceneItem* item = Make("Entities/Items/ExpSmall", {3, 0, 0});
    Ref<GameObject> itemGo(item->gameObject());
    item->Collect(other->transform());
    Ref<GameObject> flash(FlashOn(item->transform()));
    ASSERT_TRUE(flash);
    if (c.heroGoesAt < 0) {
      Step(3);
    } else {
      for (int i = 0; i < 400 && itemGo.get(); ++i) Step();
      ASSERT_FALSE(itemGo.get());
      Step(c.heroGoesAt);
    }
    DestroyImmediate(other);
    // 70 frames are about 1.17 s, so a flash that can come back has done so. In the rows, 30
    // frames (0.5 s) fall before its return and 70 after it.
    Step(70);
    EXPECT_FALSE(itemGo.get());
    EXPECT_EQ(static_cast<bool>(flash), c.kept);

    SceneItem* next = Make("Entities/Items/ExpSmall", {-3, 0, 0});
    Ref<GameObject> nextGo(next->gameObject());
    next->Collect(hero);
    GameObject* taken = FlashOn(next->transform());
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->activeInHierarchy());
    if (c.kept) {
      EXPECT_EQ(taken, flash.get()) << "it outlived the hero in the pool";
    }
    for (int i = 0; i < 400 && nextGo.get(); ++i) Step();
    // Lets this flash finish its second as well before the next row collects.
    Step(70);
  }
}

// Item and hero share the origin, so there is no horizontal direction to burst in; only the upward
// speed of 16 is left, with no NaN from a zero offset.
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
  // Half a second at the default frame time, by which the scale has grown from 0.01 to 1.
  Step(30);
  EXPECT_NEAR(item->transform()->localScale().x, 1.f, 1e-4f);
  EXPECT_EQ(item->type(), SceneItem::Type::treasure);
}

TEST_F(SceneItemTest, AtTimeScaleZeroAFlightHangsInTheAir) {
  SceneItem* item = Make("Entities/Items/ExpSmall", {3, 0, 0});
  item->Collect(hero);
  // Gets the item moving first, so that standing still afterwards comes from the time scale.
  Step(3);
  const Vector3 at = item->transform()->position();
  Time::SetTimeScale(0.f);
  Step(30);
  EXPECT_EQ(item->transform()->position(), at);
  // The time scale is global, so it is put back before the test ends.
  Time::SetTimeScale(1.f);
}

}  // namespace
