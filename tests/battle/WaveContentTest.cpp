// The shipped wave trees against the tables: every level's tree exists,
// names only enemy templates that exist, can be won, sounds its alarms with
// texts that exist, and asks for more enemies than the level before it.
#include <string>
#include <vector>

#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "data/Tables.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "tests/battle/GameSceneFixture.h"

namespace {

// Collects facts from the wave templates' JSON and holds them against the level tables, without
// running a wave. Walk goes down a tree recursively and adds what it finds to one TreeFacts, which
// the first test then checks level by level, carrying the enemy total over to compare with the
// next. The second test loads the first level's scene instead and looks at the state of the live
// spawners.
struct TreeFacts {
  int spawners = 0;
  int completions = 0;
  double enemies = 0.0;  // what the tree asks for, at its budgets
  std::vector<std::string> resources;
  std::vector<std::string> alarmKeys;
  bool boss = false;
};

// The facts add up across calls, so the caller passes a fresh TreeFacts for each tree. A node
// without a components or children array simply adds nothing.
void Walk(const engine::Json& node, TreeFacts& f) {
  if (auto comps = node.find("components"); comps != node.end() && comps->is_array()) {
    for (const engine::Json& c : *comps) {
      // Settings the template leaves out are read with a default, so a spawner that names no
      // spawnTimes counts as 8 steps of one enemy each.
      if (c.value("type", "") != "Spawner") continue;
      ++f.spawners;
      if (c.value("triggerCompleteGame", false)) ++f.completions;
      if (c.value("enableAlarm", false)) f.alarmKeys.push_back(c.value("alarmTextKey", ""));
      // Completions and alarms are taken before this check, because a wave that spawns nothing can
      // still report the win or sound an alarm; only its enemies are left out.
      if (!c.value("enableSpawn", true)) continue;
      const double per = c.value("spawnCountPerTime", 1);
      const std::string mode = c.value("finishMode", "both");
      // A wave limited by time is estimated as lifeTime over interval: 8 s at 0.5 s gives 16
      // steps. The floor of 0.05 keeps an interval of 0 from dividing by zero and caps such a wave
      // at 160 steps for 8 s. Other modes count their step budget.
      const double steps = mode == "lifeTime" ? c.value("lifeTime", 8.0) / std::max(0.05, c.value("interval", 1.0))
                                              : c.value("spawnTimes", 8);
      f.enemies += per * steps;
      for (const engine::Json& r : c.value("spawnResources", engine::Json::array())) {
        f.resources.push_back(r.get<std::string>());
        f.boss = f.boss || f.resources.back().find("/Boss") != std::string::npos;
      }
    }
  }
  if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
    for (const engine::Json& k : *kids) Walk(k, f);
}

using WaveContentTest = battle_test::GameSceneTest;

TEST_F(WaveContentTest, EveryLevelHasAWinnableTreeOfRealEnemiesThatGrowsInOrder) {
  // Starting from 0, the first level only needs some enemies. After that the order of the levels
  // matters: a level asking for 100 requires more than 115 from the next.
  double previous = 0.0;
  ASSERT_EQ(levels->levels.size(), 5u);
  for (const auto& level : levels->levels) {
    const std::string& path = level->template_->spawner;
    SCOPED_TRACE(path);
    auto t = engine::Resources::LoadTemplate(path);
    // The root is dereferenced below, so a missing template has to end the test here.
    ASSERT_TRUE(t && t->root);
    TreeFacts f;
    Walk(*t->root, f);
    EXPECT_GE(f.spawners, 10);
    EXPECT_GE(f.completions, 1) << "a tree that never completes cannot be won";
    EXPECT_TRUE(f.boss) << "every level has its boss";
    for (const std::string& r : f.resources) EXPECT_NE(engine::Resources::LoadTemplate(r), nullptr) << r;
    for (const char* key : {"@3010", "@3011", "@3012"})
      EXPECT_NE(std::find(f.alarmKeys.begin(), f.alarmKeys.end(), key), f.alarmKeys.end()) << key;
    // A text equal to its own key is taken as a missing one.
    for (const std::string& key : f.alarmKeys) EXPECT_NE(GameManager::GetText(key), key) << key;
    EXPECT_GT(f.enemies, previous * 1.15) << "each level asks for clearly more than the one before";
    previous = f.enemies;
  }
}

TEST_F(WaveContentTest, TheFirstLevelsTreeStartsOnlyItsRoot) {
  ASSERT_NE(Load(0), nullptr);
  engine::GameObject* tree = scene->enemySpawner();
  ASSERT_NE(tree, nullptr);
  auto* root = tree->GetComponent<Skarnoth::Spawner>();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->state(), Skarnoth::Spawner::State::waiting);
  // Passing true includes inactive objects, so waves on switched-off nodes are checked too. The
  // list also holds the root, which is why it is skipped.
  for (auto* s : tree->GetComponentsInChildren<Skarnoth::Spawner>(true)) {
    if (s == root) continue;
    EXPECT_EQ(s->state(), Skarnoth::Spawner::State::idle) << s->gameObject()->name();
  }
}

}  // namespace
