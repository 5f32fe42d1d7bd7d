// Hands the game services what they need of the application frame: objects
// made from templates, fly effects under the interface, sound effects,
// haptic pulses and the rating.
#include "data/GameManagerTexts.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "frame/GameApplication.h"
#include "frame/ParticleSystemTarget.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

using namespace engine;

namespace {

GameObject* MakeFlyEffect(const std::string& path, Vector3 beginPos, Transform* end) {
  GameObject* go = VoskUtils::Instantiate(path);
  if (!go) return nullptr;
  // Interface objects are drawn only under a canvas.
  if (Canvas* canvas = VoskUtils::RootCanvas()) go->transform()->SetParent(canvas->transform(), false);
  go->transform()->SetPosition(beginPos);
  if (ParticleSystemTarget* target = go->GetComponent<ParticleSystemTarget>()) target->Target = end;
  else Log::Warning("fly effect '", path, "' has no ParticleSystemTarget");
  return go;
}

bool InstallFrameServices() {
  GameManagerTexts::makeObject = [](const std::string& path, Transform* parent) {
    return VoskUtils::Instantiate(path, parent);
  };
  GameManagerTexts::makeFlyEffect = &MakeFlyEffect;
  GameManagerTexts::playSound = [](const std::string& key) { SampleSound2D::PlayEffect(key); };
  GameManagerTexts::tapticImpact = [](TapticImpactType type) { GameApplication::Instance()->TapticImpact(type); };
  GameManagerTexts::openRating = [] {
    GameApplication* app = GameApplication::Instance();
    if (app->CanRateInGame()) app->RateInGame();
    else app->RateByUrl();
  };
  return true;
}

const bool kInstalled = InstallFrameServices();

}  // namespace
