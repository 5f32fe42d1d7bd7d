#include "frame/LiteFSM.h"

LiteFSMState::~LiteFSMState() = default;

void LiteFSMState::OnNotifyUpdate() {
  LoopTimes += 1;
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
  if (onUpdate) s->OnUpdate.Add(std::move(onUpdate));
  if (onExit) s->OnExit.Add(std::move(onExit));
  return Add(name, std::move(s));
}

LiteFSMState* LiteFSM::Add(const std::string& name) { return Add(name, std::make_unique<LiteFSMState>()); }

LiteFSMState* LiteFSM::Add(const std::string& name, std::unique_ptr<LiteFSMState> state) {
  state->Name = name;
  state->Performer = this;
  if (mStates.count(name)) throw DuplicateStateError("state '" + name + "' is already registered");
  LiteFSMState* raw = state.get();
  mStates.emplace(name, std::move(state));
  return raw;
}

void LiteFSM::SetNextState(std::optional<std::string> v) {
  if (StateLocked) return;
  if (mActiveState && v && mActiveState->Name == *v) {
    mNextState.reset();
    return;
  }
  mNextState = v;
  if (!v && mActiveState) {
    LiteFSMState* leaving = mActiveState;
    mActiveState = nullptr;
    leaving->OnNotifyExit();
  }
}

void LiteFSM::Update(float deltaTime) {
  if (mNextState) {
    auto it = mStates.find(*mNextState);
    if (it == mStates.end()) throw MissingStateError("state '" + *mNextState + "' is not registered");
    LiteFSMState* target = it->second.get();
    target->LastState = mActiveState ? mActiveState->Name : "";
    target->TickTime = 0.f;
    std::string name = *mNextState;
    if (mActiveState) mActiveState->OnNotifyExit();
    mNextState.reset();
    auto again = mStates.find(name);
    if (again == mStates.end()) {
      mActiveState = nullptr;
      return;
    }
    mActiveState = again->second.get();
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
  mActiveState = nullptr;
  mStates.clear();
}
