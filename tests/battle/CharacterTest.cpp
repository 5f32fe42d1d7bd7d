/*
 * Checks how a character handles hit points and hits: clamping, change events, the body flash,
 * flying numbers, knock-back and the life bar. A dummy plays the hero or enemy; BeAttack reaches
 * its damage hook, which lowers the hit points, and the visible results are read from the body's
 * material, the number objects under FlyNumberManager and forceMovement. Frames last a sixtieth of
 * a second, so step counts fix how far a flash has faded. One test builds the dummy from a
 * template file instead of by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "battle/Character.h"
#include "battle/CharacterFollower.h"
#include "battle/DamageHandle.h"
#include "battle/FlyNumber.h"
#include "battle/TemplateFields.h"
#include "engine/core/GameObject.h"

#include "engine/world/Camera.h"
#include "engine/world/SpriteRenderer.h"
#include "tests/battle/BattleTest.h"

using namespace engine;

namespace {

// A character whose damage hook takes the hit off its hit points, as the
// hero's and the enemies' do.
class HitPointDummy : public Skarnoth::Character {
  SK_COMPONENT(HitPointDummy, Skarnoth::Character)

 public:
  int maxHp = 100;
  int hpMax() override { return maxHp; }
  // Subtracts and leaves the clamping to SetHp, so a blow larger than what is left ends at 0. True
  // reports the hit as accepted.
  bool OnNotifyBeAttack(Component*, int atk, Vector3, Vector3) override {
    SetHp(hp() - atk);
    return true;
  }
};

SK_REGISTER_COMPONENT(HitPointDummy, Skarnoth::Character::TemplateFields(t); t.Field("maxHp", &HitPointDummy::maxHp)
                                         .Base("Roamer"));

// Odds of 100 make the hit critical and the multiple doubles it, so 20 damage becomes 40.
class Critical : public Component, public IDamageHandle {
  SK_COMPONENT(Critical, Component)

 public:
  Color color() override { return {1, 0.8f, 0, 1}; }
  float atkStrikeMultiple() override { return 2.f; }
  float atkStrikeOdds() override { return 100.f; }
};

class CharacterTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    // The manager is static, so one left by an earlier test is dropped before numbers are counted.
    FlyNumberManager::sInstance.Reset();
    MakeTopDownCamera();
    canvas = MakeRootCanvas();
    attacker = GameObject::Create("attacker")->AddComponent<Component>();
  }
  HitPointDummy* Make(int maxHp, bool withBody) {
    GameObject* go = GameObject::Create("dummy");
    auto* c = go->AddComponent<HitPointDummy>();
    // The maximum goes in before SetHp, which clamps to it. In the other order Make(5000) would
    // start with 100, the default maximum.
    c->maxHp = maxHp;
    if (withBody) c->mainRenderer = GameObject::Create("body", go->transform())->AddComponent<SpriteRenderer>();
    c->SetHp(maxHp);
    return c;
  }
  // Needs a body renderer. A renderer without a material counts as not highlighted.
  static float Highlight(HitPointDummy* c) {
    const auto& m = c->mainRenderer->sharedMaterial();
    return m ? m->GetFloat("_Highlight") : 0.f;
  }
  std::vector<FlyNumber*> Numbers() {
    auto* m = FlyNumberManager::sInstance.get();
    return m ? m->gameObject()->GetComponentsInChildren<FlyNumber>(true) : std::vector<FlyNumber*>{};
  }

  GameObject* canvas = nullptr;
  Component* attacker = nullptr;
};

// A write raises one event, even 50 over 50. Writes out of range are stored at the nearest limit:
// INT_MAX becomes 100, while -5 and INT_MIN become 0.
TEST_F(CharacterTest, HitPointsStayWithinTheMaximumAndEveryWriteIsTold) {
  HitPointDummy* c = Make(100, false);
  int told = 0;
  c->onHPChanged.Add([&](Skarnoth::Character* who) {
    EXPECT_EQ(who, c);
    ++told;
  });
  const struct {
    int written, stored;
  } cases[] = {{50, 50}, {50, 50}, {INT_MAX, 100}, {-5, 0}, {INT_MIN, 0}, {0, 0}, {99, 99}};
  int n = 0;
  for (const auto& w : cases) {
    c->SetHp(w.written);
    EXPECT_EQ(c->hp(), w.stored) << w.written;
    EXPECT_EQ(told, ++n) << "also when nothing changed";
  }
  EXPECT_FLOAT_EQ(c->hpPercentage(), 0.99f);

  // A maximum of 0 (a broken stat row) gives no fraction to divide by.
  c->maxHp = 0;
  c->SetHp(30);
  EXPECT_EQ(c->hp(), 0);
  EXPECT_EQ(c->hpPercentage(), 0.f);
  c->maxHp = -10;
  c->SetHp(30);
  EXPECT_EQ(c->hp(), 0);
  EXPECT_EQ(c->hpPercentage(), 0.f);
}

// The knock-back is the direction at unit length times the force: {0, 0, 2} with 3 gives {0, 0,
// 3}. Hit points run 5000, 3500, 3490 and, after the doubled critical hit, 3450.
TEST_F(CharacterTest, AnAcceptedHitFlashesTheBodyShowsTheNumberAndKnocksBack) {
  HitPointDummy* c = Make(5000, true);
  HitPointDummy* other = Make(10, true);
  // Both bodies start from one shared material.
  auto shared = Material::Create("World/Body");
  c->mainRenderer->SetSharedMaterial(shared);
  other->mainRenderer->SetSharedMaterial(shared);
  c->BeAttack(attacker, 1500, {1, 0, 0}, {0, 0, 2}, 3.f);
  EXPECT_EQ(c->hp(), 3500);
  EXPECT_FLOAT_EQ(Highlight(c), 1.f);
  EXPECT_EQ(c->forceMovement, Vector3(0, 0, 3));
  auto numbers = Numbers();
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0]->text(), "1.5K");

  Step(3);  // 0.05 s
  const float mid = Highlight(c);
  EXPECT_GT(mid, 0.f);
  EXPECT_LT(mid, 1.f);
  c->BeAttack(attacker, 10, {1, 0, 0}, {0, 0, -1}, 0.f);
  EXPECT_FLOAT_EQ(Highlight(c), 1.f) << "a new hit restarts the flash";
  EXPECT_NE(c->forceMovement, Vector3::zero()) << "no force: the knock-back runs on";
  // Four frames after the second hit are seven after the first. The flash still shows here and is
  // gone after four more, about 0.13 s from the second hit.
  Step(4);
  EXPECT_GT(Highlight(c), 0.f);
  Step(4);
  EXPECT_FLOAT_EQ(Highlight(c), 0.f);

  // Only the body hit flashes.
  EXPECT_EQ(other->mainRenderer->sharedMaterial(), shared);
  EXPECT_EQ(shared->GetFloat("_Highlight"), 0.f);

  // A critical hit takes the attacker's colour and the critical line.
  auto* crit = GameObject::Create("crit")->AddComponent<Critical>();
  c->BeAttack(crit, 20, {}, {1, 0, 0}, 1.f);
  EXPECT_EQ(c->hp(), 3450);
  numbers = Numbers();
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers[2]->text(), "Critical!\n40");
  EXPECT_EQ(numbers[2]->color(), Color(1, 0.8f, 0, 1));
}

TEST_F(CharacterTest, ALethalHitOrAMissingBodyDoesNotFlash) {
  HitPointDummy* c = Make(100, true);
  c->BeAttack(attacker, 100, {}, {1, 0, 0}, 2.f);
  EXPECT_EQ(c->hp(), 0);
  EXPECT_EQ(Highlight(c), 0.f);
  EXPECT_EQ(Numbers().size(), 1u) << "the number still shows";
  EXPECT_EQ(c->forceMovement, Vector3(2, 0, 0)) << "and the body still flies";

  HitPointDummy* plain = Make(100, false);
  plain->BeAttack(attacker, 7, {}, {0, 0, 1}, 1.f);
  EXPECT_EQ(plain->hp(), 93);
  EXPECT_EQ(Numbers().size(), 2u);
}

TEST_F(CharacterTest, TheTemplateGivesTheBodyAndTheLifeBar) {
  WriteFile("Entities/Test/LifebarDummy.prefab.json", R"({
    "name": "LifebarDummy",
    "components": [
      {"type": "CapsuleCollider", "radius": 0.7},
      {"type": "HitPointDummy", "maxHp": 250, "enableLifebar": true, "lifebarOffsetY": 96, "bodyWeight": 300,
       "speed": 4.5, "mainRenderer": "body",
       "positiveFactor": [[0, 0.25], [1, 1]]}
    ],
    "children": [{"name": "body", "components": [{"type": "SpriteRenderer"}]}]
  })");
  // Another child is on the canvas first, so index 0 proves that the bar is placed before existing
  // children and not appended.
  GameObject::Create("hud", canvas->transform(), true);
  auto* c = Skarnoth::Entity::Create<HitPointDummy>("Entities/Test/LifebarDummy", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->maxHp, 250);
  EXPECT_EQ(c->weight(), 300);
  EXPECT_FLOAT_EQ(c->speed, 4.5f);
  EXPECT_FLOAT_EQ(c->radius(), 0.7f) << "the capsule on the object";
  EXPECT_FLOAT_EQ(c->positiveFactor.Evaluate(0.f), 0.25f);
  ASSERT_NE(c->mainRenderer.get(), nullptr);
  EXPECT_EQ(c->mainRenderer->gameObject()->name(), "body");

  CharacterLifebar* bar = c->mLifebar.get();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->transform()->parent(), canvas->transform());
  EXPECT_EQ(bar->transform()->GetSiblingIndex(), 0) << "beneath the rest of the interface";
  auto* bg = dynamic_cast<RectTransform*>(bar->ccbackgroundTransform());
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->anchoredPosition(), Vector2(0, 96));
  EXPECT_EQ(c->onHPChanged.Count(), 1u);

  // The character goes: so does its bar.
  GameObject* barObject = bar->gameObject();
  // The Ref turns null once the object is destroyed, where the raw pointer would dangle.
  Ref<GameObject> barRef(barObject);
  c->Destroy();
  Step(2);
  EXPECT_EQ(barRef.get(), nullptr);

  // Without a root canvas there is no bar, and nothing breaks.
  engine::Destroy(canvas);
  Step();
  // Earlier lines are cleared, so the warning counted below comes from creating this second dummy.
  logs->lines.clear();
  auto* lone = Skarnoth::Entity::Create<HitPointDummy>("Entities/Test/LifebarDummy", nullptr);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->mLifebar.get(), nullptr);
  EXPECT_GE(logs->Count("no root canvas"), 1u);
  lone->SetHp(10);
  lone->Destroy();
  Step();
}

}  // namespace
