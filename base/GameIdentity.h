#pragma once

// What names this game to the engine and the outside world. The engine holds
// none of it; GameIdentity::Install hands it in (it runs at start-up of every
// program that links this library, and may run again).
struct GameIdentity {
  static constexpr const char* kApplicationId = "com.drevka.skarnoth";
  static constexpr const char* kDataFolderName = "skarnoth";
  static constexpr const char* kDataFolderEnv = "SKARNOTH_DATA_DIR";
  static constexpr const char* kRemoteConfigHostEnv = "SKARNOTH_CONFIG_HOST";
  static constexpr const char* kPromotionHostEnv = "SKARNOTH_PROMOTION_HOST";
  // The phone's native bridge class, which the desktop simulates.
  static constexpr const char* kBridgeClass = "com.drevka.UBridge";
  static constexpr const char* kWindowTitle = "Skarnoth";

  static void Install();
};
