#pragma once
#include <cstdint>

namespace engine {

// Walk tags of the interface components (Component::walkTag): the canvas
// walk tells groups, masks and graphics apart by this byte alone.
inline constexpr uint8_t kUiWalkGroup = 1;
inline constexpr uint8_t kUiWalkMask = 2;
inline constexpr uint8_t kUiWalkGraphic = 3;

}  // namespace engine
