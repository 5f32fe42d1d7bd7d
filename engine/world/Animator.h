#pragma once
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/world/AnimatorController.h"
#include "engine/world/OrderedSlot.h"

namespace engine {

// Where a layer's current state is.
struct AnimatorStateInfo {
  const std::string* name = nullptr;
  // Clip passes played: keeps growing past 1 (a loop's whole part counts its passes).
  float normalizedTime = 0.f;
  float length = 0.f;  // seconds
  bool loop = false;
  // Animator::StringToHash of "<layer name>.<state name>" and of the state's
  // name; 0 for no state.
  int fullPathHash = 0;
  int shortNameHash = 0;
  bool IsName(std::string_view n) const { return name && *name == n; }
};

// Plays the state machines of a controller on scaled time, once per frame
// after the components' Update. A cross-fade switches the current state at
// once (the layer is "in transition" for the fade's length). An event at
// clip time t calls its function by name, with its string if it has one, on
// the components of this object, once per pass of the clip (an event at the
// clip's end too); only while `fireEvents` is on and the layer's weight is
// above 0 (the base layer always counts). Re-enabling starts the default
// states and parameter values again.
class Animator : public Component {
  SK_COMPONENT(Animator, Component)

 public:
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

  bool fireEvents = true;
  float speed = 1.f;

  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }
  void SetController(std::shared_ptr<const AnimatorController> c);

  // Switches at once; on layer -1, the first layer that has the state. Playing
  // the current state again keeps its time unless a time is given.
  void Play(std::string_view state, int layer = -1, float normalizedTime = kKeepTime);
  // Switches at once and reports the new state, fading over `seconds`.
  void CrossFade(std::string_view state, float seconds, int layer = -1, float normalizedTime = 0.f);

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  // During a transition, the state being entered (the current one, since a
  // switch is at once); an empty info (no name, hashes 0) otherwise.
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  // During a transition, the state it leaves, as it was when left; an empty
  // info otherwise.
  AnimatorStateInfo GetPreviousAnimatorStateInfo(int layer) const;
  // A stable 32-bit hash of a name (FNV-1a).
  static int StringToHash(std::string_view name);

  int layerCount() const { return static_cast<int>(layers_.size()); }
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  // Moves toward `value` with a critically damped spring that takes about
  // `dampTime` seconds; `deltaTime` is the step of this call.
  void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
  bool GetBool(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);

  // Runs the machines for `dt` seconds (scaled by `speed`); the engine calls it each frame.
  void Advance(float dt);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct LayerState {
    int state = -1;
    float time = 0.f;  // seconds into the state, speed applied
    float fade = 0.f;  // seconds of cross-fade left
    bool fresh = true;  // entered since the last step: events at time 0 are due
    bool exited = false;
    uint32_t changes = 0;
    int from = -1;        // the state the last switch left
    float fromTime = 0.f;  // its time then
  };
  AnimatorStateInfo InfoOf(int layer, int state, float time) const;
  void Reset();
  int ParameterIndex(std::string_view name, AnimatorController::ParameterType type) const;
  bool SwitchTo(int layer, int state, float fade, float normalizedTime);
  int LayerOf(std::string_view state, int layer, int* stateIndex) const;
  // `keep` is set to the controller before the layer's first event fires.
  void AdvanceLayer(int layer, float dt, const AnimatorController& c,
                    std::shared_ptr<const AnimatorController>& keep);
  bool Holds(const AnimatorController::Transition& t, const LayerState& ls,
             const AnimatorController::State& st) const;
  void Fire(const AnimatorController::Event& e);
  void WarnOnce(std::string_view what, std::string_view name) const;

  // What every step reads first, on as few cache lines as can be.
  std::shared_ptr<const AnimatorController> controller_;
  std::vector<LayerState, PoolAllocator<LayerState>> layers_;
  std::vector<float, PoolAllocator<float>> values_;
  std::vector<const AnimatorController::Event*> due_;
  std::vector<float> weights_;
  std::vector<float> velocities_;  // of damped floats
  std::vector<const AnimatorController::Event*> checkedEvents_;
  mutable std::vector<std::string> warned_;
  bool wasDisabled_ = false;
  friend class WorldRegistry;
  OrderedSlot registrySlot_;
};

}  // namespace engine
