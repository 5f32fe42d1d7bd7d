#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace Skarnoth {

// The arena's ground, endless to the eye: nine copies of one square tile laid
// in a 3 x 3 block around the cell under the main camera, and laid again
// whenever the camera moves into another cell. Each tile keeps the cell of
// its position modulo 3, so a one-cell move re-places only one row or column.
class Map : public engine::Component {
  SK_COMPONENT(Map, engine::Component)

 public:
  // Edge of one tile and one cell, in world units.
  static constexpr float MAP_SIZE = 128.f;

  // An object "__Map__" under `parent` with the tiles of the template at
  // `resPath`, centred on cell (0, 0).
  static Map* Create(const std::string& resPath, engine::Transform* parent);

  // The ground collider (top face at the map's height 0) and the nine tiles.
  void Init(const std::string& resPath);
  // Centres the block on cell (x, z).
  void ResetMapGrids(int x, int z);
  // Places the tile that belongs to cell (x, z).
  void SetGrid(int x, int z);

  // The cell a world position lies in (nearest cell, halves upward).
  static int CellOf(float worldCoordinate);
  // The tile that serves cell (x, z).
  static int GridIndex(int x, int z);

  const std::vector<engine::Ref<engine::Transform>>& grids() const { return mGrids; }
  int lastX() const { return mLastX; }
  int lastZ() const { return mLastZ; }

 protected:
  void Update() override;

 private:
  std::vector<engine::Ref<engine::Transform>> mGrids;
  int mLastX = 0;
  int mLastZ = 0;
};

}  // namespace Skarnoth
