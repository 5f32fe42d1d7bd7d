#pragma once

struct DifferenceTemplate;

// The game's static services. For now only their start: the channel row.
class GameManager {
 public:
  // Runs once in the application object's start-up.
  static void Init();
  // The channel row chosen by the channel tag; null before Init, or when the
  // channel table has no rows.
  static const DifferenceTemplate* difference() { return sDifference; }

 private:
  static inline const DifferenceTemplate* sDifference = nullptr;
};
