/*
 * Runs named states in two stages: SetNextState records a request, and the next Update exits the
 * old state and enters the new one. The map owns the states, while the active, requested and
 * entering pointers only refer into it. Exit actions may call back into the machine, so Update
 * parks its target in mEntering, where Clear can reach it. StateLocked blocks new requests, but
 * one already recorded still goes through.
 */
#include "frame/LiteFSM.h"

LiteFSMState::~LiteFSMState() = default;

void LiteFSMState::OnNotifyUpdate() {
  // Counted before the actions run, so the first update after entering sees 1.
  LoopTimes += 1;
  if (UpdateAction) UpdateAction(this);
  OnUpdate.Raise(this);
}

void LiteFSMState::OnNotifyEnter() {
  LoopTimes = 0;
  OnEnter.Raise(this);
}

void LiteFSMState::OnNotifyExit() { OnExit.Raise(this); }

LiteFSM::LiteFSM() = default;
LiteFSM::~LiteFSM() = default;
LiteFSM::LiteFSM(LiteFSM&&) noexcept = default;
LiteFSM& LiteFSM::operator=(LiteFSM&&) noexcept = default;

LiteFSMState* LiteFSM::Add(const std::string& name, Action onEnter, Action onUpdate, Action onExit) {
  auto s = std::make_unique<LiteFSMState>();
  if (onEnter) s->OnEnter.Add(std::move(onEnter));
  s->UpdateAction = std::move(onUpdate);
  if (onExit) s->OnExit.Add(std::move(onExit));
  return Add(name, std::move(s));
}

LiteFSMState* LiteFSM::Add(const std::string& name) { return Add(name, std::make_unique<LiteFSMState>()); }

LiteFSMState* LiteFSM::Add(const std::string& name, std::unique_ptr<LiteFSMState> state) {
  state->Name = name;
  state->Performer = this;
  // On a duplicate the state passed in is destroyed with the throw, and the registered one stays.
  if (mStates.count(name)) throw DuplicateStateError("state '" + name + "' is already registered");
  LiteFSMState* raw = state.get();
  mStates.emplace(name, std::move(state));
  return raw;
}

std::optional<std::string> LiteFSM::nextState() const {
  if (mNext) return mNext->Name;
  if (mHasNextName) return mNextName;
  return std::nullopt;
}

void LiteFSM::SetNextState(std::optional<std::string> v) {
  if (StateLocked) return;
  if (!v) {
    SetNextState(static_cast<LiteFSMState*>(nullptr));
    return;
  }
  // Asking for the state already active cancels a pending change: with A active and B requested,
  // asking for A stays in A.
  if (mActiveState && mActiveState->Name == *v) {
    DropRequest();
    return;
  }
  auto it = mStates.find(*v);
  if (it != mStates.end()) {
    mNext = it->second.get();
    mHasNextName = false;
    mNextName.clear();
  } else {
    mNext = nullptr;
    mHasNextName = true;
    mNextName = std::move(*v);
  }
}

void LiteFSM::SetNextState(LiteFSMState* state) {
  if (StateLocked) return;
  DropRequest();
  if (state) {
    if (state != mActiveState) mNext = state;
    return;
  }
  if (mActiveState) {
    LiteFSMState* leaving = mActiveState;
    // Cleared before the exit action runs, so that action already sees a machine with no active
    // state.
    mActiveState = nullptr;
    leaving->OnNotifyExit();
  }
}

void LiteFSM::Update(float deltaTime) {
  if (mNext || mHasNextName) {
    LiteFSMState* target = mNext;
    if (!target) {
      auto it = mStates.find(mNextName);
      // The request is kept when this throws, so each later Update throws again until the state is
      // added or the request changes.
      if (it == mStates.end()) throw MissingStateError("state '" + mNextName + "' is not registered");
      target = it->second.get();
    }
    target->LastState = mActiveState ? std::string_view(mActiveState->Name) : std::string_view();
    target->TickTime = 0.f;
    if (mActiveState) {
      mEntering = target;
      mActiveState->OnNotifyExit();
      target = mEntering;
      mEntering = nullptr;
    }
    // Drops any request the exit action made, as the target was already chosen. One made by the
    // enter action comes later and survives until the next Update.
    DropRequest();
    if (!target) {
      // The exit action cleared the machine: a state added since under the
      // same name is entered instead.
      auto again = mStates.find(*mEnteringName);
      mEnteringName.reset();
      if (again == mStates.end()) {
        mActiveState = nullptr;
        return;
      }
      target = again->second.get();
    }
    mActiveState = target;
    mActiveState->OnNotifyEnter();
    return;
  }
  if (mActiveState) {
    mActiveState->DeltaTime = deltaTime;
    mActiveState->TickTime += deltaTime;
    mActiveState->OnNotifyUpdate();
  }
}

void LiteFSM::Clear() {
  // A pending request outlives its state as the name it asked for.
  if (mNext) {
    mNextName = mNext->Name;
    mHasNextName = true;
  }
  mNext = nullptr;
  // The name is copied before the map destroys the state, so Update can look for a replacement. No
  // exit action runs here, and the parameters keep their values.
  if (mEntering) mEnteringName = mEntering->Name;
  mEntering = nullptr;
  mActiveState = nullptr;
  mStates.clear();
}
