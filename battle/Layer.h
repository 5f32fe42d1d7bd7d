#pragma once
#include <cstdint>

// The battle's physics layers and the matching single-layer masks (bit n for
// layer n). Battle code often combines these bits into plain numbers.
struct Layer {
  static constexpr int32_t Player = 8;
  static constexpr int32_t Enemy = 9;
  static constexpr int32_t AnimateTrigger = 10;
  static constexpr int32_t SceneItem = 11;
  static constexpr int32_t Obstacle = 12;
  static constexpr int32_t ObstacleIgnoreHit = 13;
  static constexpr int32_t SceneItemMagnet = 14;

  static constexpr int32_t Mask_Player = 1 << Player;
  static constexpr int32_t Mask_Enemy = 1 << Enemy;
  static constexpr int32_t Mask_AnimateTrigger = 1 << AnimateTrigger;
  static constexpr int32_t Mask_SceneItem = 1 << SceneItem;
  static constexpr int32_t Mask_Obstacle = 1 << Obstacle;
  static constexpr int32_t Mask_ObstacleIgnoreHit = 1 << ObstacleIgnoreHit;
  static constexpr int32_t Mask_SceneItemMagnet = 1 << SceneItemMagnet;
  static constexpr int32_t Mask_All = -1;
};
