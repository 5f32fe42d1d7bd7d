#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

class LiteFSM;

// One named state of a LiteFSM with its enter, update and exit actions.
// What an update reads and writes (the counts, the state's own update
// action and whether OnUpdate has handlers) comes first, in the state's
// first 64 bytes: a thousand machines advanced in a frame touch little more
// than a line each.
class LiteFSMState {
 public:
  using Action = std::function<void(LiteFSMState*)>;
  virtual ~LiteFSMState();
  // States come from the components' pool (its huge-page slabs): a crowd's
  // machines touch thousands of them a frame. A pool block starts on a cache
  // line, so what an update reads (the first 64 bytes) is one line.
  static void* operator new(std::size_t size) { return engine::Component::operator new(size); }
  static void operator delete(void* p, std::size_t size) noexcept { engine::Component::operator delete(p, size); }

  float TickTime = 0.f;
  float DeltaTime = 0.f;
  int LoopTimes = 0;
  // The state's own update action (the one given to the machine's Add), run
  // on each update before the handlers added to OnUpdate.
  Action UpdateAction;
  engine::Event<LiteFSMState*> OnUpdate;
  LiteFSM* Performer = nullptr;
  std::string Name = "None";
  // The name of the state the machine left to enter this one ("" when it
  // had none); it views that state's Name, which lives as long as the machine.
  std::string_view LastState = "None";
  engine::Event<LiteFSMState*> OnEnter;
  engine::Event<LiteFSMState*> OnExit;

  virtual void OnNotifyUpdate();
  virtual void OnNotifyEnter();
  virtual void OnNotifyExit();
};

// A small state machine advanced by its owner once per frame. A requested
// state becomes active at the next advance, which runs only the exit and
// enter actions; the frame that enters a state does not update it.
class LiteFSM {
  // What every advance reads, first: an owner that keeps its own per-frame
  // fields just before the machine finds these on the same cache line.
  LiteFSMState* mActiveState = nullptr;
  // A request is held by its state once that state is known; a name not yet
  // added is kept as a name (mNextName) and looked up at the advance.
  LiteFSMState* mNext = nullptr;
  bool mHasNextName = false;

 public:
  using Action = LiteFSMState::Action;

  // Made and destroyed in LiteFSM.cpp, so that the maps' code is compiled
  // there once rather than in every owner.
  LiteFSM();
  ~LiteFSM();
  LiteFSM(LiteFSM&&) noexcept;
  LiteFSM& operator=(LiteFSM&&) noexcept;

  // Errors an owner can get: a name registered twice, an unknown state.
  struct DuplicateStateError : std::runtime_error { using std::runtime_error::runtime_error; };
  struct MissingStateError : std::runtime_error { using std::runtime_error::runtime_error; };

  LiteFSMState* Add(const std::string& name, Action onEnter, Action onUpdate, Action onExit);
  LiteFSMState* Add(const std::string& name);
  LiteFSMState* Add(const std::string& name, std::unique_ptr<LiteFSMState> state);

  // The name of the state requested for the next advance, if any.
  std::optional<std::string> nextState() const;
  // Requests a change; nullopt leaves the machine with no state (the active
  // state's exit action runs at once).
  void SetNextState(std::optional<std::string> v);
  void SetNextState(const char* v) { SetNextState(std::optional<std::string>(v)); }
  // The same for a state of this machine given by its pointer, with no name
  // looked up; null is as nullopt.
  void SetNextState(LiteFSMState* state);
  LiteFSMState* activeState() const { return mActiveState; }
  bool StateLocked = false;

  void Update(float deltaTime);
  void Clear();

  int SetIntParam(const std::string& n, int v) { return mIntParams[n] = v; }
  float SetFloatParam(const std::string& n, float v) { return mFloatParams[n] = v; }
  int64_t SetLongParam(const std::string& n, int64_t v) { return mLongParams[n] = v; }
  bool SetBoolParam(const std::string& n, bool v) { return mBoolParams[n] = v; }
  std::string SetStringParam(const std::string& n, std::string v) { return mStringParams[n] = std::move(v); }
  engine::Vector3 SetVec3Param(const std::string& n, engine::Vector3 v) { return mVec3Params[n] = v; }
  engine::GameObject* SetGameObjParam(const std::string& n, engine::GameObject* v) {
    mObjParams[n] = engine::Ref<engine::GameObject>(v);
    return v;
  }
  int GetIntParam(const std::string& n, int d) const { return Get(mIntParams, n, d); }
  float GetFloatParam(const std::string& n, float d) const { return Get(mFloatParams, n, d); }
  int64_t GetLongParam(const std::string& n, int64_t d) const { return Get(mLongParams, n, d); }
  bool GetBoolParam(const std::string& n, bool d) const { return Get(mBoolParams, n, d); }
  std::string GetStringParam(const std::string& n, const std::string& d) const { return Get(mStringParams, n, d); }
  engine::Vector3 GetVec3Param(const std::string& n, engine::Vector3 d = {}) const { return Get(mVec3Params, n, d); }
  engine::GameObject* GetGameObjParam(const std::string& n, engine::GameObject* d = nullptr) const {
    auto it = mObjParams.find(n);
    return it == mObjParams.end() ? d : it->second.get();
  }

 private:
  template <class M, class V>
  static V Get(const M& m, const std::string& n, const V& d) {
    auto it = m.find(n);
    return it == m.end() ? d : it->second;
  }

  std::map<std::string, std::unique_ptr<LiteFSMState>> mStates;
  std::map<std::string, int> mIntParams;
  std::map<std::string, float> mFloatParams;
  std::map<std::string, int64_t> mLongParams;
  std::map<std::string, bool> mBoolParams;
  std::map<std::string, std::string> mStringParams;
  std::map<std::string, engine::Vector3> mVec3Params;
  std::map<std::string, engine::Ref<engine::GameObject>> mObjParams;
  // The state being entered while the one left runs its exit action, and its
  // name should that action clear the machine.
  LiteFSMState* mEntering = nullptr;
  std::optional<std::string> mEnteringName;
  // The name asked for while no state of that name was added (see mNext).
  std::string mNextName;
  void DropRequest() {
    mNext = nullptr;
    mHasNextName = false;
    mNextName.clear();
  }
};
