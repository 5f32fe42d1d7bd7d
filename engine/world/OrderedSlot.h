#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

// Where an object sits in the OrderedList that holds it (engine/world/
// WorldRegistry.h), kept by the object so that adding and removing need no
// search of the list.
struct OrderedSlot {
  size_t index = SIZE_MAX;
};

}  // namespace engine
