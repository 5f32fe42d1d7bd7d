#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>

#include "frame/LiteFSM.h"

// A LiteFSM whose states are the values 0..N-1 of an enum. Owners request
// and compare states by value; each state still carries its name (for log
// lines and for anything that reads the machine by string), given once in
// the owner's name table.
//
// `requested()` is the state last asked for, recorded at once (even while
// the machine is locked); `active()` is the one the machine runs, which
// changes only at the next Update().
template <class E, std::size_t N>
class EnumStateMachine {
 public:
  using Action = LiteFSM::Action;
  EnumStateMachine(const char* const (&names)[N], E initial) : mNames(names), mRequested(initial) {}

  static constexpr std::size_t kCount = N;

  // The state's name; a value outside the enum's range has none.
  const char* Name(E s) const {
    const std::size_t i = Index(s);
    return i < N ? mNames[i] : nullptr;
  }

  LiteFSMState* Add(E s, Action onEnter = nullptr, Action onUpdate = nullptr, Action onExit = nullptr) {
    const std::size_t i = Index(s);
    if (i >= N) throw std::out_of_range("state value outside the machine's names");
    auto state = std::make_unique<Slot>();
    state->index = i;
    if (onEnter) state->OnEnter.Add(std::move(onEnter));
    state->UpdateAction = std::move(onUpdate);
    if (onExit) state->OnExit.Add(std::move(onExit));
    LiteFSMState* added = mMachine.Add(mNames[i], std::move(state));
    mStates[i] = added;
    return added;
  }

  // Asks for `s` at the next Update(); a value outside the range is ignored.
  void Request(E s) {
    const char* name = Name(s);
    if (!name) return;
    mRequested = s;
    // Held by its state once added, so the machine looks up no name.
    if (LiteFSMState* state = mStates[Index(s)]) mMachine.SetNextState(state);
    else mMachine.SetNextState(name);
  }
  E requested() const { return mRequested; }

  std::optional<E> active() const {
    const LiteFSMState* a = mMachine.activeState();
    if (!a) return std::nullopt;
    return static_cast<E>(static_cast<const Slot*>(a)->index);
  }

  void Update(float deltaTime) { mMachine.Update(deltaTime); }

  // The string-keyed machine underneath, for reading by name.
  const LiteFSM& machine() const { return mMachine; }

 private:
  // Every state of the machine is added through Add(), so each is a Slot.
  struct Slot : LiteFSMState {
    std::size_t index = 0;
  };

  static std::size_t Index(E s) { return static_cast<std::size_t>(s); }

  const char* const* mNames;
  // Beside the machine's own per-frame fields, which come first in it.
  E mRequested;
  LiteFSM mMachine;
  LiteFSMState* mStates[N] = {};
};
