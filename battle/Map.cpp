/*
 * Builds one fixed ground collider and nine floor tiles, then keeps the tiles around the main
 * camera. Create makes the object and Init fills it and lays the first block; after that Update
 * turns the camera position into a cell and lays the tiles again only when that cell differs from
 * the last one. The collider does not follow, only the tiles move.
 */
#include "battle/Map.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/world/Camera.h"
#include "frame/VoskUtils.h"

namespace Skarnoth {

Map* Map::Create(const std::string& resPath, engine::Transform* parent) {
  engine::GameObject* go = VoskUtils::CreateGameObject("__Map__", parent);
  Map* map = go->AddComponent<Map>();
  map->Init(resPath);
  return map;
}

void Map::Init(const std::string& resPath) {
  auto* box = gameObject()->AddComponent<engine::BoxCollider>();
  box->SetSize({2000.f, 200.f, 2000.f});
  box->SetCenter({0.f, -100.f, 0.f});

  mGrids.clear();
  for (int i = 0; i < 9; ++i) {
    engine::GameObject* tile = VoskUtils::Instantiate(resPath, transform());
    if (!tile) {
      // The collider still carries the run; only the floor art is missing.
      engine::Log::Error("ground tile template '", resPath, "' is missing; the arena has no floor drawn");
      mGrids.clear();
      break;
    }
    mGrids.emplace_back(tile->transform());
  }
  ResetMapGrids(0, 0);
}

void Map::ResetMapGrids(int x, int z) {
  mLastX = x;
  mLastZ = z;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dx = -1; dx <= 1; ++dx) SetGrid(x + dx, z + dz);
}

// C++ % keeps the sign, so 3 is added to bring negative cells into 0..2: cell (-1, 4) is column 2,
// row 1, hence tile 5.
int Map::GridIndex(int x, int z) {
  const auto m = [](int v) { return ((v % 3) + 3) % 3; };
  return m(z) * 3 + m(x);
}

void Map::SetGrid(int x, int z) {
  const int index = GridIndex(x, z);
  // After a failed template load mGrids is empty, so every call ends here.
  if (index >= static_cast<int>(mGrids.size())) return;
  if (engine::Transform* t = mGrids[static_cast<size_t>(index)].get())
    t->SetPosition({static_cast<float>(x) * MAP_SIZE, 0.f, static_cast<float>(z) * MAP_SIZE});
}

int Map::CellOf(float worldCoordinate) {
  // The added half centres cell 0 on the origin: 63 gives 0, 64 gives 1 and -64 gives 0.
  const float c = std::floor(worldCoordinate / MAP_SIZE + 0.5f);
  // A camera thrown to nowhere (not a number, or beyond any cell count)
  // stays with the block where it is rather than overflowing the cell index.
  constexpr float kLimit = 16777216.f;
  if (!(c > -kLimit && c < kLimit)) return 0;
  return static_cast<int>(c);
}

void Map::Update() {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  const engine::Vector3 p = cam->transform()->position();
  if (!(std::isfinite(p.x) && std::isfinite(p.z))) return;
  const int cx = CellOf(p.x);
  const int cz = CellOf(p.z);
  if (cx != mLastX || cz != mLastZ) ResetMapGrids(cx, cz);
}

}  // namespace Skarnoth
