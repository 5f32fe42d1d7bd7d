/*
 * Checks the endless ground: nine tiles of 128 by 128 units that follow the camera as a 3 by 3
 * block. The camera position is rounded to a cell, and a tile's slot in the grid follows from its
 * cell modulo three, so a move shifts just the tiles that fell out of the block. Tests move the
 * camera, let a frame pass and read the tile positions back. The last test measures the shipped
 * tile templates against the same cell size.
 */
#include <cmath>
#include <set>
#include <string>

#include "battle/Map.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/world/Camera.h"
#include "engine/world/GroundRenderer.h"
#include "engine/world/WorldSprite.h"
#include "frame/VoskUtils.h"
#include "tests/support/EngineTest.h"

using Skarnoth::Map;

namespace {

// Builds a small world by hand, with a parent for the art, a camera and a map of Meadow tiles. The
// pointers are owned by the engine's objects, so a test that destroys one must not use its pointer
// again.
class GroundTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    art = engine::GameObject::Create("Art3D")->transform();
    camera = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
    map = Map::Create("Entities/Maps/Meadow", art);
    ASSERT_NE(map, nullptr);
  }
  // The map follows the camera during a frame, so the step is needed before tiles or lastX are
  // read. The height of 30 has no effect on the cell.
  void CameraAt(float x, float z) {
    camera->transform()->SetPosition({x, 30.f, z});
    Step();
  }
  engine::Vector3 TileOf(int index) { return map->grids()[static_cast<size_t>(index)]->position(); }

  engine::Transform* art = nullptr;
  engine::Camera* camera = nullptr;
  Map* map = nullptr;
};

TEST_F(GroundTest, TheMapHasNineTilesCentredOnCellZeroAndAFixedGroundCollider) {
  EXPECT_EQ(map->gameObject()->name(), "__Map__");
  EXPECT_EQ(map->transform()->parent(), art);
  ASSERT_EQ(map->grids().size(), 9u);
  std::set<std::pair<int, int>> cells;
  for (int i = 0; i < 9; ++i) {
    const engine::Vector3 p = TileOf(i);
    // Tile centres lie 128 apart, so dividing by 128 and rounding gives the cell back.
    const int x = static_cast<int>(std::lround(p.x / 128.f)), z = static_cast<int>(std::lround(p.z / 128.f));
    EXPECT_EQ(Map::GridIndex(x, z), i);
    cells.insert({x, z});
  }
  EXPECT_EQ(cells.size(), 9u);
  // Pairs sort by x first and then by z, so the first and last entries are the opposite corners of
  // the block.
  EXPECT_EQ(*cells.begin(), (std::pair<int, int>{-1, -1}));
  EXPECT_EQ(*cells.rbegin(), (std::pair<int, int>{1, 1}));
  auto* box = map->GetComponent<engine::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), (engine::Vector3{2000.f, 200.f, 2000.f}));
  // The box is 200 high and centred at -100, which puts its top at y = 0, level with the tiles.
  EXPECT_EQ(box->center(), (engine::Vector3{0.f, -100.f, 0.f}));
}

TEST_F(GroundTest, TheCameraCellRoundsToTheNearestCellWithHalvesUpward) {
  // Halves go up on both sides of zero: 64 gives 1, while -64 gives 0 and not -1. Rounding away
  // from zero would make cell 0 narrower than its neighbours.
  struct Case { float x; int cell; } cases[] = {
      {0.f, 0}, {63.9f, 0}, {64.f, 1}, {191.9f, 1}, {192.f, 2}, {-64.f, 0}, {-64.1f, -1}, {-192.f, -1}, {-192.1f, -2}};
  for (const Case& c : cases) EXPECT_EQ(Map::CellOf(c.x), c.cell) << c.x;
  // Converting such values to an int is undefined in C++, so they must be caught first and mapped
  // to cell 0.
  for (float bad : {NAN, INFINITY, -INFINITY, 3e38f}) EXPECT_EQ(Map::CellOf(bad), 0) << bad;
  // The index is x mod 3 plus 3 * (z mod 3), with remainders kept non-negative. For (-1, -1) that
  // is 2 + 3 * 2 = 8, and for (-4, 3) it is 2 + 0 = 2.
  EXPECT_EQ(Map::GridIndex(-1, -1), 8);
  EXPECT_EQ(Map::GridIndex(2, 0), 2);
  EXPECT_EQ(Map::GridIndex(-4, 3), 2);
}

TEST_F(GroundTest, MovingOneCellRelaysOnlyTheColumnLeftBehind) {
  CameraAt(63.9f, 0.f);
  EXPECT_EQ(map->lastX(), 0);
  engine::Vector3 before[9];
  for (int i = 0; i < 9; ++i) before[i] = TileOf(i);
  // A step of 0.1 crosses the cell border. Columns -1 and 2 share the remainder 2, so the same
  // three slots are reused.
  CameraAt(64.f, 0.f);
  EXPECT_EQ(map->lastX(), 1);
  int moved = 0;
  for (int i = 0; i < 9; ++i) {
    if (TileOf(i) == before[i]) continue;
    ++moved;
    EXPECT_FLOAT_EQ(before[i].x, -128.f) << "column -1 goes";
    EXPECT_FLOAT_EQ(TileOf(i).x, 256.f) << "to column 2";
  }
  EXPECT_EQ(moved, 3);
  // A jump over several cells at once: -500 / 128 is about -3.9 and -300 / 128 about -2.3, giving
  // cell (-4, -2) with its centre at (-512, -256).
  CameraAt(-500.f, -300.f);
  EXPECT_EQ(map->lastX(), -4);
  EXPECT_EQ(map->lastZ(), -2);
  for (int i = 0; i < 9; ++i) {
    const engine::Vector3 p = TileOf(i);
    EXPECT_LE(std::fabs(p.x + 512.f), 128.f);
    EXPECT_LE(std::fabs(p.z + 256.f), 128.f);
    EXPECT_FLOAT_EQ(p.y, 0.f);
  }
}

TEST_F(GroundTest, NoTileIsMadeOrDestroyedAfterInitAndNoCameraIsHarmless) {
  const int children = map->transform()->childCount();
  // Crosses several cells along both axes in steps of 37, shorter than a cell, so the tiles are
  // relaid many times.
  for (float x = -400.f; x <= 400.f; x += 37.f) CameraAt(x, -x);
  EXPECT_EQ(map->transform()->childCount(), children);
  engine::Destroy(camera->gameObject());
  Step(2);
  EXPECT_EQ(map->transform()->childCount(), children);
}

TEST_F(GroundTest, AMissingTileTemplateLeavesTheColliderAndLogs) {
  Map* bare = Map::Create("Entities/Maps/NoSuchTile", art);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->grids().empty());
  EXPECT_NE(bare->GetComponent<engine::BoxCollider>(), nullptr);
  EXPECT_GE(logs->Count("NoSuchTile"), 1u);
  // With no tiles to move, the map must still track the camera: 300 / 128 is about 2.3, so cell 2.
  CameraAt(300.f, 0.f);
  EXPECT_EQ(bare->lastX(), 2);
}

TEST_F(GroundTest, EveryShippedTileCoversItsWholeCellWithResolvableFloorArt) {
  for (const char* name : {"Meadow", "Dunes", "FrozenPass", "EmberWastes", "ShadowCitadel"}) {
    const std::string path = std::string("Entities/Maps/") + name;
    engine::GameObject* tile = VoskUtils::Instantiate(path, nullptr);
    ASSERT_NE(tile, nullptr) << path;
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    int floors = 0;
    for (engine::Transform* child : tile->transform()->children()) {
      auto* g = child->gameObject()->GetComponent<engine::GroundRenderer>();
      ASSERT_NE(g, nullptr) << path << "/" << child->gameObject()->name();
      engine::SpriteFrame frame;
      EXPECT_TRUE(engine::SpriteAtlases::Find(g->sprite, frame)) << path << ": " << g->sprite.name;
      // Pieces with another sorting order lie on top of the floor. Their art must resolve, but
      // they don't count towards the coverage.
      if (g->sortingOrder != 0) continue;
      ++floors;
      const engine::Vector3 p = child->position();
      minX = std::min(minX, p.x - g->size.x / 2.f);
      maxX = std::max(maxX, p.x + g->size.x / 2.f);
      // The sprite lies flat, so its height runs along z.
      minZ = std::min(minZ, p.z - g->size.y / 2.f);
      maxZ = std::max(maxZ, p.z + g->size.y / 2.f);
    }
    EXPECT_EQ(floors, 64) << path;
    // The floor has to span -64 to 64, exactly one 128-unit cell, or neighbouring tiles would
    // leave a gap or overlap.
    EXPECT_FLOAT_EQ(minX, -64.f) << path;
    EXPECT_FLOAT_EQ(maxX, 64.f) << path;
    EXPECT_FLOAT_EQ(minZ, -64.f) << path;
    EXPECT_FLOAT_EQ(maxZ, 64.f) << path;
  }
}

}  // namespace
