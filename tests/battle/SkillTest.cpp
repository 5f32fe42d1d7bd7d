/*
 * Checks how a Skill is built from a table row or an object template, and how it passes calls on
 * to the weapons found in its hierarchy. Creation mounts the skill on its owner, gives each weapon
 * the camp's layer and masks, and stops it; later calls reach the weapons in hierarchy order. The
 * test weapons write their calls into one list through a static pointer, which the fixture sets
 * before a skill is made and takes away at the end.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "battle/Layer.h"
#include "battle/Skill.h"
#include "data/Tables.h"
#include "engine/res/Resources.h"
#include "frame/VoskUtils.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using battle_test::TestAreaWeapon;
using battle_test::TestWeapon;
using Skarnoth::Skill;

namespace {

// Holds the hero that owns the skills, the rows they are made from and the list their weapons
// write to.
class SkillTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    TestWeapon::calls = &calls;
    hero = Skarnoth::Entity::Create<Skarnoth::Entity>("Entities/Test/Hero", nullptr);
    ASSERT_NE(hero, nullptr);
  }
  void TearDown() override {
    // The pointer is static and would outlast the list, so it is cleared before the base class
    // tears the scene down.
    TestWeapon::calls = nullptr;
    BattleTest::TearDown();
  }
  const SkillTemplate* Row(std::string resPath, std::string mountPoint, SkillType type = SkillType::main) {
    // Growing a deque at its end leaves earlier elements where they are, so rows handed out before
    // stay valid while more are added.
    SkillTemplate& r = rows.emplace_back();
    // The size already includes the new row, so keys start at sk_test_1 and differ within a test.
    r.key = "sk_test_" + std::to_string(rows.size());
    r.type = type;
    r.resPath = std::move(resPath);
    r.mountPoint = std::move(mountPoint);
    return &r;
  }
  static std::vector<TestWeapon*> Weapons(Skill* s) {
    std::vector<TestWeapon*> out;
    // Keeps the skill's order, so index 0 is the first weapon in the hierarchy; an emitter of
    // another type would appear as null.
    for (auto* e : s->emitters()) out.push_back(dynamic_cast<TestWeapon*>(e));
    return out;
  }

  std::deque<SkillTemplate> rows;
  std::vector<std::string> calls;
  Skarnoth::Entity* hero = nullptr;
};

TEST_F(SkillTest, EachCampGivesItsWeaponsTheirLayerAndMasks) {
  struct Case {
    Skill::Camp camp;
    int layer, mask, search;
  } cases[] = {{Skill::Camp::player, Layer::Enemy, Layer::Mask_Enemy, -27905},
               {Skill::Camp::enemy, Layer::Player, Layer::Mask_Player, -28161},
               {static_cast<Skill::Camp>(7), 0, 0, 0}};
  // The last camp, 7, is no enumerator, and its weapons get zero for the layer and both masks.
  for (const Case& c : cases) {
    Skill* s = Skill::Create(Row("Entities/Skills/TestPair", ""), hero->transform(), c.camp);
    ASSERT_NE(s, nullptr);
    for (TestWeapon* w : Weapons(s)) {
      EXPECT_EQ(w->targetLayer, c.layer);
      EXPECT_EQ(w->targetMask, c.mask);
      EXPECT_EQ(w->searchMask, c.search);
    }
  }
  // 2^32 - 27905 is 0xFFFF92FF. The other camp's -28161 is 0xFFFF91FF, so the two search masks
  // differ only in bits 8 and 9, each having the one the other lacks.
  EXPECT_EQ(static_cast<uint32_t>(-27905), 0xFFFF92FFu);
}

TEST_F(SkillTest, ASkillMountsOnItsNamedNodeOrOnTheOwner) {
  GameObject* firePoint = VoskUtils::FindGameObjectByNameInAllChildren(hero->gameObject(), "firePoint");
  Skill* mounted = Skill::Create(Row("Entities/Skills/TestPair", "firePoint"), hero->transform(), Skill::Camp::player);
  Skill* fallback = Skill::Create(Row("Entities/Skills/TestPair", "noSuchNode"), hero->transform(), Skill::Camp::player);
  Skill* plain = Skill::Create(Row("Entities/Skills/TestPair", ""), hero->transform(), Skill::Camp::player);
  ASSERT_TRUE(mounted && fallback && plain);
  EXPECT_EQ(mounted->transform()->parent(), firePoint->transform());
  // The hero stands at the origin, so this is the node's own offset: the skill sits right on the
  // node it was mounted on.
  EXPECT_EQ(mounted->transform()->position(), Vector3(0, 1, 0.5f));
  EXPECT_EQ(fallback->transform()->parent(), hero->transform());
  EXPECT_EQ(plain->transform()->parent(), hero->transform());
  // The skill hands back the very row it was made from; rows[0] is the first one built above.
  EXPECT_EQ(mounted->template_(), &rows[0]);
}

TEST_F(SkillTest, WeaponsStartStoppedAndEveryCallFansOutInHierarchyOrder) {
  Skill* s = Skill::Create(Row("Entities/Skills/TestPair", ""), hero->transform(), Skill::Camp::player);
  ASSERT_NE(s, nullptr);
  auto weapons = Weapons(s);
  ASSERT_EQ(weapons.size(), 2u) << "the weapon on an inactive child is not collected";
  // Both entries come from creation alone, before the test has called anything.
  EXPECT_EQ(calls, (std::vector<std::string>{"TestPair.Stop", "second.Stop"}));
  calls.clear();
  s->Fire();
  s->TriggerImmediate();
  s->Stop();
  // Each call goes through both weapons before the next one starts, so the entries come in pairs.
  EXPECT_EQ(calls, (std::vector<std::string>{"TestPair.Fire", "second.Fire", "TestPair.Trigger", "second.Trigger",
                                             "TestPair.Stop", "second.Stop"}));
  s->SetFollowTarget(hero);
  EXPECT_EQ(weapons[1]->followTarget, hero);

  // Handlers are added once per weapon.
  int starts = 0, completes = 0, reloads = 0, reloaded = 0;
  s->RegistChargeEvent([&] { ++starts; }, [&] { ++completes; });
  s->RegistReloadingEvent([&](float d) { reloads += static_cast<int>(d); }, [&] { ++reloaded; });
  s->StartCharge();
  EXPECT_EQ(starts, 2);
  weapons[0]->StartReloading(3.f);
  weapons[1]->StartReloading(4.f);
  weapons[1]->EndReloading();
  // 3 + 4, one report from each weapon; only the second has ended its reload, so the other counter
  // stands at 1.
  EXPECT_EQ(reloads, 7);
  EXPECT_EQ(reloaded, 1);
  // 200 frames are about 3.3 s, past the longer of the two charges.
  Step(200);  // both charges complete (1 s and 2 s)
  EXPECT_EQ(completes, 2);
}

TEST_F(SkillTest, TriggerChargeAsksEveryWeaponAndReportsAnyRelease) {
  Skill* s = Skill::Create(Row("Entities/Skills/TestPair", ""), hero->transform(), Skill::Camp::player);
  ASSERT_NE(s, nullptr);
  auto weapons = Weapons(s);
  // The first weapon needs 1 s, the second 2 s: only the first has been held long enough.
  weapons[0]->minChargeTimes = 1.f;
  s->StartCharge();
  Step(90);  // 1.5 s
  ASSERT_NE(weapons[0]->chargeCompletedEffectObject(), nullptr);
  ASSERT_NE(weapons[1]->chargeEffectObject(), nullptr);
  // One weapon letting go is enough for true, even though the other was not held long enough and
  // does not fire.
  EXPECT_TRUE(s->TriggerCharge());
  EXPECT_EQ(weapons[0]->triggers, 1);
  EXPECT_EQ(weapons[1]->triggers, 0);
  EXPECT_EQ(weapons[0]->chargeCompletedEffectObject(), nullptr) << "every weapon's charge effects are cleared";
  EXPECT_EQ(weapons[1]->chargeEffectObject(), nullptr);
  s->StartCharge();
  // Half a second is short of both charge times, so no weapon lets go and the answer is false.
  Step(30);
  EXPECT_FALSE(s->TriggerCharge());
}

TEST_F(SkillTest, ASkillWithoutWeaponsDoesNothing) {
  Skill* s = Skill::Create(Row("Entities/Skills/NoWeapon", ""), hero->transform(), Skill::Camp::player);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->emitters().empty());
  EXPECT_GE(logs->Count("carries no weapon"), 1u);
  // With an empty weapon list these calls have nothing to go through and must simply return.
  s->Fire();
  s->Stop();
  s->TriggerImmediate();
  s->StartCharge();
  s->RegistChargeEvent([] {}, [] {});
  EXPECT_FALSE(s->TriggerCharge());
}

TEST_F(SkillTest, BadRowsAndTemplatesMakeNoSkill) {
  // The cast picks the overload that takes a row, since a bare nullptr would fit the template
  // overload as well.
  EXPECT_EQ(Skill::Create(static_cast<const SkillTemplate*>(nullptr), hero->transform(), Skill::Camp::player), nullptr);
  EXPECT_EQ(Skill::Create(Row("Entities/Skills/Missing", ""), hero->transform(), Skill::Camp::player), nullptr);
  EXPECT_EQ(Skill::Create(std::shared_ptr<const Template>(), hero->transform(), Skill::Camp::enemy), nullptr);
  // Three refused creations, with at least one error logged for each.
  EXPECT_GE(logs->Count(LogLevel::Error), 3u);
}

TEST_F(SkillTest, AnObjectTemplateMakesASkillWithoutARow) {
  auto t = Resources::LoadTemplate("Entities/Skills/TestPair");
  ASSERT_NE(t, nullptr);
  Skill* s = Skill::Create(t, hero->transform(), Skill::Camp::enemy);
  ASSERT_NE(s, nullptr);
  // No table row took part, so there is none to hand back, yet camp, mount and masks are set as
  // usual.
  EXPECT_EQ(s->template_(), nullptr);
  EXPECT_EQ(s->camp(), Skill::Camp::enemy);
  EXPECT_EQ(s->transform()->parent(), hero->transform());
  EXPECT_EQ(Weapons(s)[0]->searchMask, -28161);
}

TEST_F(SkillTest, AnAreaAttackLeavesTheSkillAtItsWorldPose) {
  hero->transform()->SetPosition({10, 0, 5});
  Skill* s = Skill::Create(Row("Entities/Skills/TestArea", ""), hero->transform(), Skill::Camp::player);
  ASSERT_NE(s, nullptr);
  auto weapons = Weapons(s);
  ASSERT_EQ(weapons.size(), 2u);
  auto* area = dynamic_cast<TestAreaWeapon*>(weapons[1]);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->transform()->parent(), nullptr);
  EXPECT_EQ(area->followParent.get(), s->transform());
  // One unit along x from the hero at (10, 0, 5). Without a parent this is the weapon's own
  // position, so detaching has kept the place it had under the skill.
  EXPECT_EQ(area->transform()->position(), Vector3(11, 0, 5));
  EXPECT_EQ(area->transform()->lossyScale(), Vector3(2, 2, 2));
  EXPECT_EQ(area->searchMask, -27905) << "detached first, then given the camp's masks";
  // Although detached, it is still in the skill's list and gets the stop given at creation exactly
  // once.
  EXPECT_EQ(area->stops, 1);
  s->Fire();
  EXPECT_TRUE(area->isFiring()) << "still driven by the skill";
}

}  // namespace
