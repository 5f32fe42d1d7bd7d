/*
 * Polls the animator once per frame and compares each layer with what was remembered from the
 * frame before, turning the differences into enter, completed, update and exit events. The
 * remembered hash, state info and transition flag are kept per layer and are rebuilt together when
 * the controller or layer count changes. Handlers run in the middle of the walk and may destroy
 * this component, so it is checked again before its members are used.
 */
#include "frame/AnimatorStateEvents.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

using engine::Animator;
using engine::AnimatorStateInfo;

void AnimatorStateEvents::Start() {
  mAnimator = GetComponent<Animator>();
  if (!mAnimator) engine::Log::Warning("AnimatorStateEvents on '", gameObject()->name(), "': no animator to watch");
  Reset();
}

// Without an animator the layer count is 0, so all the per-layer lists end up empty.
void AnimatorStateEvents::Reset() {
  Animator* a = mAnimator.get();
  controller_ = a ? a->controller() : nullptr;
  mLayerCount = a ? a->layerCount() : 0;
  mLayerLastStateNameHash.assign(static_cast<size_t>(mLayerCount), -1);
  mLayerLastStateInfos.assign(static_cast<size_t>(mLayerCount), AnimatorStateInfo{});
  mLayerStateIsInTranslated.assign(static_cast<size_t>(mLayerCount), false);
}

void AnimatorStateEvents::OnStateEnter(const AnimatorStateInfo& info, int layer) {
  if (!onStateEnter.Empty()) onStateEnter.Raise(mAnimator.get(), info, layer);
}
void AnimatorStateEvents::OnStateEnterCompleted(const AnimatorStateInfo& info, int layer) {
  if (!onStateEnterCompleted.Empty()) onStateEnterCompleted.Raise(mAnimator.get(), info, layer);
}
void AnimatorStateEvents::OnStateUpdate(const AnimatorStateInfo& info, int layer) {
  if (!onStateUpdate.Empty()) onStateUpdate.Raise(mAnimator.get(), info, layer);
}
void AnimatorStateEvents::OnStateExit(const AnimatorStateInfo& info, int layer) {
  if (!onStateExit.Empty()) onStateExit.Raise(mAnimator.get(), info, layer);
}

void AnimatorStateEvents::LateUpdate() {
  Animator* animator = mAnimator.get();
  if (!animator) return;
  // A new controller is a new set of states: start watching afresh.
  if (animator->controller() != controller_ || animator->layerCount() != mLayerCount) Reset();
  engine::Ref<AnimatorStateEvents> self(this);
  for (int l = 0; l < mLayerCount; ++l) {
    // A handler may remove us, or replace the animator's controller.
    if (!self || mAnimator.get() != animator || animator->controller() != controller_) return;
    const size_t i = static_cast<size_t>(l);
    // During a transition the state being entered counts as the layer's state. For A to B, the
    // first frame raises enter B, later ones update B, and the first frame after it raises exit A,
    // completed B and update B.
    if (animator->IsInTransition(l)) {
      AnimatorStateInfo info = animator->GetNextAnimatorStateInfo(l);
      if (!mLayerStateIsInTranslated[i]) {
        // Stored once at the start, because the exit is raised only when the transition is over
        // and the animator has moved on by then.
        mLayerLastStateInfos[i] = animator->GetPreviousAnimatorStateInfo(l);  // the state being left
        mLayerStateIsInTranslated[i] = true;
      }
      if (info.fullPathHash == mLayerLastStateNameHash[i]) {
        OnStateUpdate(info, l);
      } else {
        mLayerLastStateNameHash[i] = info.fullPathHash;
        OnStateEnter(info, l);
      }
      continue;
    }
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(l);
    if (mLayerStateIsInTranslated[i]) {
      mLayerStateIsInTranslated[i] = false;
      AnimatorStateInfo left = mLayerLastStateInfos[i];
      OnStateExit(left, l);
      // Self is empty if the handler destroyed this component; touching a member after that would
      // be use of freed memory.
      if (!self) return;
      OnStateEnterCompleted(info, l);
      if (!self) return;
      OnStateUpdate(info, l);
      if (!self) return;
      mLayerLastStateInfos[i] = info;
    } else if (info.fullPathHash == mLayerLastStateNameHash[i]) {
      OnStateUpdate(info, l);
    } else {
      // A change without a transition: exit A, enter B and completed B come in the same frame, and
      // updates start on the next. On the layer's first frame the hash is still -1, so there is
      // nothing to exit.
      if (mLayerLastStateNameHash[i] != -1) {
        AnimatorStateInfo left = mLayerLastStateInfos[i];
        OnStateExit(left, l);
        if (!self) return;
      }
      mLayerLastStateNameHash[i] = info.fullPathHash;
      mLayerLastStateInfos[i] = info;
      OnStateEnter(info, l);
      if (!self) return;
      OnStateEnterCompleted(info, l);
    }
  }
}
