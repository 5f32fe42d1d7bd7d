#pragma once
#include <cstdint>
#include <vector>

// A picture handed around as its PNG bytes (the host application's icon, a
// picture to share). The interface layer makes a texture from it when it
// draws one.
struct IconImage {
  std::vector<uint8_t> png;
};
