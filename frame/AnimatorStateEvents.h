#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/world/Animator.h"

// Watches the layers of the animator on its own object, every frame after
// animation, and raises an event when a state is entered, has finished
// entering (its transition is over, or it was entered without one), is
// updated (every frame it stays) and is left. A state entered again
// directly (same full path hash) raises updates, not a new enter.
class AnimatorStateEvents : public engine::Component {
  SK_COMPONENT(AnimatorStateEvents, engine::Component)

 public:
  // (animator, state info, layer index)
  using StateEvent = engine::Event<engine::Animator*, const engine::AnimatorStateInfo&, int>;
  StateEvent onStateEnter;
  StateEvent onStateEnterCompleted;
  StateEvent onStateUpdate;
  StateEvent onStateExit;

  engine::Ref<engine::Animator> mAnimator;
  std::vector<int> mLayerLastStateNameHash;  // -1 until the layer's first frame
  std::vector<engine::AnimatorStateInfo> mLayerLastStateInfos;
  std::vector<bool> mLayerStateIsInTranslated;  // a transition is in progress
  int mLayerCount = 0;

  void LateUpdate() override;

 protected:
  // Each raises its event when it has subscribers.
  virtual void OnStateEnter(const engine::AnimatorStateInfo& info, int layer);
  virtual void OnStateEnterCompleted(const engine::AnimatorStateInfo& info, int layer);
  virtual void OnStateUpdate(const engine::AnimatorStateInfo& info, int layer);
  virtual void OnStateExit(const engine::AnimatorStateInfo& info, int layer);
  void Start() override;

 private:
  void Reset();
  // The state infos point into this controller; kept alive while remembered.
  std::shared_ptr<const engine::AnimatorController> controller_;
};
