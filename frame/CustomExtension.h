#pragma once
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/Image.h"

struct AttributeUnitTemplate;
struct CardTemplate;
struct HomeCapacityTemplate;

// Shared helpers of the interface: short number text, the image effects on
// the shared materials, and the description texts of attributes and cards.
class CustomExtension {
 public:
  // From 1,000 the value in thousands with "K", from 1,000,000 in millions
  // with "M", at most two decimals ("0.##", rounded half away from zero);
  // negative values stay plain. The float form switches above 999 and 999,999.
  static std::string KM(int value);
  static std::string KM(float value);

  // The resting pulse of an icon: its colour swings between the resting
  // gray and (bright, bright, bright) under the highlight material, with an
  // optional bob of 8 units; both loop on the game clock after `delay`.
  static void Display(engine::Image* image, float bright, bool move, float delay);
  // Stops the pulse (not the bob) and shows the resting look.
  static void StopDisplay(engine::Image* image);
  // One short flash from (bright, bright, bright) back to the resting gray.
  static void Flash(engine::Image* image, float bright);
  // The flowing-light material, told where the image's sprite lies.
  static void Fluxay(engine::Image* image);
  // The sprite's rectangle in its texture as fractions (x, y, width, height).
  static engine::Vector4 TexelSize(const engine::Image* image);
  // The locked look.
  static void Gray(engine::Image* image);

  static std::string Description(const AttributeUnitTemplate* attribute, float value);
  static std::string IncrementDescription(const AttributeUnitTemplate* attribute, float value);
  static std::string Description(const CardTemplate* card);
  // The card's follow-up cards in cell order; a key without a row gives an
  // empty entry.
  static std::vector<const CardTemplate*> GetSubsequentCards(const CardTemplate* card);
  // A tab with unlockLevel n opens once n levels are unlocked.
  static bool IsLocked(const HomeCapacityTemplate* tab);
};
