// The battle paused under its panels keeps its world draw list from frame
// to frame; whatever changes the world under the pause (a card taken, an
// enemy killed or removed, the hero's death, a revive) shows in the very
// next frame, exactly as a list built from nothing shows it.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "battle/Enemy.h"
#include "battle_ui/GameSceneContinue.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/world/Camera.h"
#include "engine/world/SpriteRenderer.h"
#include "engine/world/WorldDrawing.h"
#include "tests/battle/GameSceneFixture.h"
#include "tests/support/SameDrawList.h"

using namespace engine;
using battle_test::GameSceneTest;
using State = GameScene::State;
using Kind = Skarnoth::SceneItem::Type;

namespace {

class PausedDrawListTest : public GameSceneTest {
 protected:
  // One frame: the engine's step, then the kept list and one built from
  // nothing, which must be the same. True when the list changed.
  bool Frame() {
    Step(1, 1.f / 30.f);
    Camera* camera = Camera::main();
    EXPECT_NE(camera, nullptr);
    if (!camera) return false;
    const WorldDrawList before = kept;
    BuildWorldDrawList(*camera, kept);
    WorldDrawList fresh;
    BuildWorldDrawList(*camera, fresh);
    EXPECT_EQ(testing_support::DrawListDifference(kept, fresh), "") << "frame " << frames;
    ++frames;
    return !testing_support::DrawListDifference(kept, before).empty();
  }
  // Frames until `done` holds (at most `limit`).
  template <class F>
  void FramesUntil(F done, int limit = 300) {
    for (int i = 0; i < limit && !done(); ++i) Frame();
  }
  std::vector<Skarnoth::Enemy*> Walkers(int count) {
    std::vector<Skarnoth::Enemy*> out;
    for (int i = 0; i < count; ++i) {
      GameObject* go = VoskUtils::Instantiate("Entities/Enemies/Walker", nullptr);
      if (!go) break;
      Tween::Kill(go, true);
      const float a = 0.4f * float(i);
      go->transform()->SetPosition({4.f * std::cos(a), 0.f, 4.f * std::sin(a)});
      out.push_back(go->GetComponent<Skarnoth::Enemy>());
    }
    return out;
  }

  WorldDrawList kept;
  int frames = 0;
};

TEST_F(PausedDrawListTest, EveryChangeUnderThePauseShowsInTheNextFrame) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  std::vector<Skarnoth::Enemy*> walkers = Walkers(12);
  ASSERT_EQ(walkers.size(), 12u);
  for (int i = 0; i < 20; ++i) Frame();
  ASSERT_EQ(kept.keptBuilds, 0u) << "a running battle keeps nothing";

  // A card panel stops the run: the world stands and its list is kept.
  Collect(Kind::exp, ExpFor(1));
  ASSERT_NE(CardPanel(), nullptr);
  ASSERT_FLOAT_EQ(Time::timeScale(), 0.f);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_GE(kept.keptBuilds, 8u);

  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  Ref<Skarnoth::Enemy> hit(walkers[0]), removed(walkers[1]), killed(walkers[2]);
  const std::vector<Change> changes = {
      {"an enemy hit", [&] {
         if (auto* e = hit.get()) e->BeAttack(nullptr, 1, e->transform()->position(), Vector3::forward(), 0.f);
       }},
      {"an enemy removed", [&] {
         if (auto* e = removed.get()) Destroy(e->gameObject());
       }},
      {"an enemy killed", [&] {
         if (auto* e = killed.get()) e->BeAttack(nullptr, 1000000, e->transform()->position(), Vector3::forward(), 0.f);
       }},
      {"a unit's colour set by hand", [&] {
         if (auto* e = walkers[3]->GetComponentInChildren<SpriteRenderer>()) e->color = Color(1, 0, 0, 1);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply();
    EXPECT_TRUE(Frame()) << "the change did not show in the next frame";
    for (int i = 0; i < 5; ++i) Frame();
  }

  // The card taken: the panel goes and the run goes on, every frame drawn
  // as a new list would draw it.
  ASSERT_FALSE(CardPanel()->mCards.empty());
  Ref<GameScene31Panel> panel(CardPanel());
  panel->OnClickGetCard(panel->mCards[0]);
  FramesUntil([&] { return !panel.get(); });
  ASSERT_EQ(panel.get(), nullptr);
  for (int i = 0; i < 10; ++i) Frame();

  // The hero dies under another card panel; its death shows when the panel
  // closes, and the revive under the offer.
  Collect(Kind::exp, ExpFor(1));
  ASSERT_NE(CardPanel(), nullptr);
  for (int i = 0; i < 3; ++i) Frame();
  KillHero();
  for (int i = 0; i < 3; ++i) Frame();
  Ref<GameScene31Panel> second(CardPanel());
  ASSERT_NE(second.get(), nullptr);
  second->OnClickGetCard(second->mCards[0]);
  FramesUntil([&] { return Popup<GameSceneContinue>() != nullptr; });
  auto* offer = Popup<GameSceneContinue>();
  ASSERT_NE(offer, nullptr);
  for (int i = 0; i < 3; ++i) Frame();
  offer->OnClickGetfree();
  ASSERT_NE(scene->player(), nullptr);
  EXPECT_TRUE(Frame()) << "the revived hero did not show in the next frame";
  for (int i = 0; i < 20; ++i) Frame();
}

}  // namespace
