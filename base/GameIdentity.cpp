/*
 * Passes this game's names to the engine's platform, service and bridge settings.
 */
#include "base/GameIdentity.h"

#include "engine/platform/DesktopNativeBridge.h"
#include "engine/platform/Platform.h"
#include "engine/platform/ServiceSettings.h"

void GameIdentity::Install() {
  engine::Platform::SetIdentity(kApplicationId, kDataFolderName, kDataFolderEnv);
  engine::ServiceSettings::SetEnvironmentNames(kRemoteConfigHostEnv, kPromotionHostEnv);
  engine::DesktopNativeBridge::SetBridgeClass(kBridgeClass);
}

namespace {
// The comma operator supplies a value, so the initialiser can call a void function.
const bool kInstalled = (GameIdentity::Install(), true);
}  // namespace
