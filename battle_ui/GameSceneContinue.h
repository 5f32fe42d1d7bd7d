#pragma once
#include <functional>

#include "dialogs/MessageBoxGetfree.h"

// The revive offer after the hero's death: a rewarded advert revives, the
// close button declines (and the run goes on to its defeat panel). When more
// than one revive is allowed its text counts the revives used.
class GameSceneContinue : public MessageBoxGetfree {
  SK_COMPONENT(GameSceneContinue, MessageBoxGetfree)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneContinue";
  static void Create(engine::Transform* parent, std::function<void(bool)> chooseCallback);

  GameManager::eAdsTag adTrack() const override { return GameManager::eAdsTag::reward_end_continue; }

 protected:
  void Awake() override;
};
