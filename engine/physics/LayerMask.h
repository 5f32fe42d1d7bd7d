#pragma once
#include <string>
#include <string_view>

namespace engine {

// The 32 object layers by name, and masks of layers (bit n for layer n).
class LayerMask {
 public:
  static constexpr int kLayerCount = 32;
  static constexpr int kEverything = -1;

  // The layer with this name, or -1.
  static int NameToLayer(std::string_view name);
  // The name of a layer, or "" when it has none (or is out of range).
  static const std::string& LayerToName(int layer);
  // Names a layer; an empty name clears it. Layer 0 is always "Default".
  static void SetLayerName(int layer, std::string name);
  // The mask of the named layers; unknown names add nothing.
  template <class... Names>
  static int GetMask(const Names&... names) {
    return (0 | ... | MaskOf(std::string_view(names)));
  }
  // Back to the engine's names: "Default" (0), "TransparentFX" (1),
  // "Ignore Raycast" (2), "Water" (4), "UI" (5).
  static void ResetNames();

 private:
  static int MaskOf(std::string_view name);
};

}  // namespace engine
