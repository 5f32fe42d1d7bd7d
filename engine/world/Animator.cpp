/*
 * Runs one state machine per controller layer, moving each state's clock, sending the events it
 * passes and then choosing the next state. Parameters of every type share one float array, indexed
 * as in the controller, which setters write and transition conditions read. Advance scales the
 * step and hands it to AdvanceLayer, layer by layer; scripted and automatic switches alike end in
 * SwitchTo. Events call into other components, which may switch states, replace the controller or
 * remove the animator, so the code after an event checks again what it stands on before going
 * further.
 */
#include "engine/world/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/world/WorldRegistry.h"

namespace engine {
namespace {
using Type = AnimatorController::ParameterType;
constexpr int kMaxSwitchesPerStep = 8;  // exit chains of very short clips stop here for the frame
constexpr int kMaxPassesPerStep = 64;   // events of a huge step: only the latest passes
}  // namespace

void Animator::OnEnable() {
  // Skipped on the first enable, so parameters, weights or states set before then survive. After a
  // disable everything returns to the controller's defaults.
  if (wasDisabled_) Reset();
  wasDisabled_ = false;
  WorldRegistry::Get()->animators.Add(this);
}

void Animator::OnDisable() {
  wasDisabled_ = true;
  // Unlike in OnEnable, the registry is asked for with `false` and may be absent, so the result is
  // tested.
  if (auto* r = WorldRegistry::Get(false)) r->animators.Remove(this);
}

void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
  controller_ = std::move(c);
  // The list identifies events by address, and those addresses belong to the old controller.
  checkedEvents_.clear();
  Reset();
}

// Rebuilds the arrays that run parallel to the controller: layers_ and weights_ by layer, values_
// and velocities_ by parameter. Code elsewhere indexes them with the controller's own indices, so
// they have to be rebuilt together.
void Animator::Reset() {
  layers_.clear();
  weights_.clear();
  values_.clear();
  velocities_.clear();
  if (!controller_) return;
  for (const auto& l : controller_->layers) {
    LayerState s;
    s.state = l.defaultState;
    layers_.push_back(s);
    weights_.push_back(l.weight);
  }
  for (const auto& p : controller_->parameters) values_.push_back(p.defaultValue);
  velocities_.assign(values_.size(), 0.f);
  // Room for every event now, so that playing never allocates.
  size_t events = 0;
  for (const auto& l : controller_->layers)
    for (const auto& s : l.states) events += s.events.size();
  // due_ holds one layer's events at a time and can hold the same event once per pass, so it gets
  // room for two passes of all of them.
  due_.reserve(events * 2);
  checkedEvents_.reserve(events);
}

// Remembers kind and name together, so a wrong name used every frame logs a single line. The list
// survives a change of controller.
void Animator::WarnOnce(std::string_view what, std::string_view name) const {
  std::string key = std::string(what) + ":" + std::string(name);
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
  warned_.push_back(key);
  Log::Warning("animator on '", gameObject() ? gameObject()->name() : std::string(), "': no ", what, " '", name,
               "' in ", controller_ ? controller_->path : std::string("(no controller)"));
}

int Animator::ParameterIndex(std::string_view name, Type type) const {
  int i = controller_ ? controller_->FindParameter(name) : -1;
  // A parameter of another type counts as missing. Without a controller the index is -1, and the
  // short circuit keeps controller_ from being dereferenced.
  if (i < 0 || controller_->parameters[static_cast<size_t>(i)].type != type) {
    WarnOnce(type == Type::Float ? "float parameter" : (type == Type::Bool ? "bool parameter" : "trigger"), name);
    return -1;
  }
  return i;
}

float Animator::GetFloat(std::string_view name) const {
  int i = ParameterIndex(name, Type::Float);
  return i < 0 ? 0.f : values_[static_cast<size_t>(i)];
}

void Animator::SetFloat(std::string_view name, float value) {
  int i = ParameterIndex(name, Type::Float);
  if (i < 0 || !std::isfinite(value)) return;
  values_[static_cast<size_t>(i)] = value;
  // Drops the speed left by damped calls, so a later damped move starts from rest at the new
  // value.
  velocities_[static_cast<size_t>(i)] = 0.f;
}

void Animator::SetFloat(std::string_view name, float target, float dampTime, float deltaTime) {
  int i = ParameterIndex(name, Type::Float);
  if (i < 0 || !std::isfinite(target) || !std::isfinite(dampTime) || !std::isfinite(deltaTime)) return;
  float& v = values_[static_cast<size_t>(i)];
  float& vel = velocities_[static_cast<size_t>(i)];
  // Tested before the time step, so an undamped call jumps to the target even when deltaTime is 0.
  if (dampTime <= 0.f) {
    v = target;
    vel = 0.f;
    return;
  }
  if (deltaTime <= 0.f) return;
  v = Mathf::SmoothDamp(v, target, vel, dampTime, deltaTime);
}

bool Animator::GetBool(std::string_view name) const {
  int i = ParameterIndex(name, Type::Bool);
  return i >= 0 && values_[static_cast<size_t>(i)] != 0.f;
}

void Animator::SetBool(std::string_view name, bool value) {
  int i = ParameterIndex(name, Type::Bool);
  if (i >= 0) values_[static_cast<size_t>(i)] = value ? 1.f : 0.f;
}

void Animator::SetTrigger(std::string_view name) {
  int i = ParameterIndex(name, Type::Trigger);
  // Stays set over any number of steps until a transition that names it is taken or ResetTrigger
  // clears it.
  if (i >= 0) values_[static_cast<size_t>(i)] = 1.f;
}

void Animator::ResetTrigger(std::string_view name) {
  int i = ParameterIndex(name, Type::Trigger);
  if (i >= 0) values_[static_cast<size_t>(i)] = 0.f;
}

float Animator::GetLayerWeight(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0.f;
  return weights_[static_cast<size_t>(layer)];
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= layerCount()) {
    WarnOnce("layer", std::to_string(layer));
    return;
  }
  if (std::isfinite(weight)) weights_[static_cast<size_t>(layer)] = Mathf::Clamp01(weight);
}

// Callers may index with the result when it is 0 or more. Without a controller *stateIndex is left
// untouched, so look at the return value first.
int Animator::LayerOf(std::string_view state, int layer, int* stateIndex) const {
  if (!controller_) return -1;
  if (layer >= 0) {
    *stateIndex = controller_->FindState(layer, state);
    return *stateIndex >= 0 ? layer : -1;
  }
  for (int l = 0; l < layerCount(); ++l)
    if ((*stateIndex = controller_->FindState(l, state)) >= 0) return l;
  return -1;
}

bool Animator::SwitchTo(int layer, int state, float fade, float normalizedTime) {
  LayerState& ls = layers_[static_cast<size_t>(layer)];
  const auto& st = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  // The old state and its time are saved before being overwritten; GetPreviousAnimatorStateInfo
  // reports them during the fade.
  ls.from = ls.state;
  ls.fromTime = ls.time;
  ls.state = state;
  // The start is given in clip passes: 0.5 on a 2 s clip starts at 1 s. Negative and non-finite
  // values start at 0.
  ls.time = std::isfinite(normalizedTime) ? std::max(0.f, normalizedTime) * st.length : 0.f;
  ls.fade = std::max(0.f, fade);
  // Events at time 0 are due only when the state starts there; a start further in skips them.
  ls.fresh = ls.time == 0.f;
  ls.exited = false;
  // Lets AdvanceLayer notice a switch made by an event receiver even when it leads back to the
  // same state.
  ++ls.changes;
  return true;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  int s = -1;
  int l = LayerOf(state, layer, &s);
  if (l < 0) {
    WarnOnce("state", state);
    return;
  }
  LayerState& ls = layers_[static_cast<size_t>(l)];
  // kKeepTime is negative infinity, not NaN, so comparing with == works. For a different state
  // there is no time to keep, and it starts at 0.
  if (ls.state == s && normalizedTime == kKeepTime) return;
  SwitchTo(l, s, 0.f, normalizedTime == kKeepTime ? 0.f : normalizedTime);
}

void Animator::CrossFade(std::string_view state, float seconds, int layer, float normalizedTime) {
  int s = -1;
  int l = LayerOf(state, layer, &s);
  if (l < 0) {
    WarnOnce("state", state);
    return;
  }
  // There is no test for the current state as in Play: cross-fading to the state already running
  // starts it over.
  SwitchTo(l, s, std::isfinite(seconds) ? seconds : 0.f, normalizedTime);
}

int Animator::StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;
  // The cast matters where char is signed: without it, bytes above 127 would sign-extend and
  // change the upper bits of the hash.
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return static_cast<int>(h);
}

AnimatorStateInfo Animator::InfoOf(int layer, int state, float time) const {
  AnimatorStateInfo info;
  if (state < 0) return info;
  const auto& l = controller_->layers[static_cast<size_t>(layer)];
  const auto& st = l.states[static_cast<size_t>(state)];
  info.name = &st.name;
  info.length = st.length;
  info.loop = st.loop;
  // 5 s into a 2 s clip gives 2.5, two full passes and a half. Holds and AdvanceLayer divide by
  // the length as well, so states need a length above 0.
  info.normalizedTime = time / st.length;
  // The hash of "<layer>.<state>", without building the string.
  uint32_t h = 2166136261u;
  // The same mixing as StringToHash, continued over three pieces; a change to one has to be made
  // in the other, or full path hashes stop matching.
  auto add = [&h](std::string_view s) {
    for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  };
  add(l.name);
  add(".");
  add(st.name);
  info.fullPathHash = static_cast<int>(h);
  info.shortNameHash = StringToHash(st.name);
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  const LayerState& ls = layers_[static_cast<size_t>(layer)];
  return InfoOf(layer, ls.state, ls.time);
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < layerCount() && layers_[static_cast<size_t>(layer)].fade > 0.f;
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (!IsInTransition(layer)) return {};
  return GetCurrentAnimatorStateInfo(layer);
}

AnimatorStateInfo Animator::GetPreviousAnimatorStateInfo(int layer) const {
  if (!IsInTransition(layer)) return {};
  const LayerState& ls = layers_[static_cast<size_t>(layer)];
  return InfoOf(layer, ls.from, ls.fromTime);
}

bool Animator::Holds(const AnimatorController::Transition& t, const LayerState& ls,
                     const AnimatorController::State& st) const {
  // A negative exitTime means no time condition. Otherwise it counts passes: 0.75 on a 2 s clip
  // holds from 1.5 s on, and keeps holding as a loop's time grows.
  if (t.exitTime >= 0.f && ls.time / st.length < t.exitTime) return false;
  for (const auto& c : t.conditions) {
    float v = values_[static_cast<size_t>(c.parameter)];
    switch (c.mode) {
      case AnimatorController::Condition::Mode::If: if (v == 0.f) return false; break;
      case AnimatorController::Condition::Mode::IfNot: if (v != 0.f) return false; break;
      // A value equal to the threshold satisfies neither Greater nor Less.
      case AnimatorController::Condition::Mode::Greater: if (!(v > c.threshold)) return false; break;
      case AnimatorController::Condition::Mode::Less: if (!(v < c.threshold)) return false; break;
    }
  }
  return true;
}

void Animator::Fire(const AnimatorController::Event& e) {
  GameObject* go = gameObject();
  // A content mistake shows once: the first time an event finds no receiver.
  if (std::find(checkedEvents_.begin(), checkedEvents_.end(), &e) == checkedEvents_.end()) {
    checkedEvents_.push_back(&e);
    bool any = false;
    for (const auto& c : go->components()) any |= c->Methods().Find(e.function) != nullptr;
    if (!any) WarnOnce("receiver for event", e.function);
  }
  // The missing receiver was reported above, so the call itself is told not to require one.
  go->SendMessage(e.function, e.argument, SendMessageOptions::DontRequireReceiver);
}

void Animator::Advance(float dt) {
  // Written as !(dt >= 0) so that NaN is turned away along with negative steps.
  if (!controller_ || !(dt >= 0.f) || !std::isfinite(dt)) return;
  // A negative or non-finite speed counts as 0; the machines do not run backwards.
  const float step = dt * std::max(0.f, std::isfinite(speed) ? speed : 0.f);
  if (step <= 0.f) return;  // stopped time stops the machines, events and transitions alike
  // Only an event can replace the controller or remove this animator: a layer
  // that fires one first keeps the controller alive in `keep`, and only then
  // are the animator and its controller looked at again.
  const AnimatorController* c = controller_.get();
  std::shared_ptr<const AnimatorController> keep;
  Ref<Animator> self(this);
  for (int l = 0; l < layerCount(); ++l) {
    AdvanceLayer(l, step, *c, keep);
    // `self` is tested first, and the break skips the loop condition, which would read layers_ of
    // a removed animator. While `keep` is empty no event has fired and nothing can have changed.
    if (keep && (!self || controller_.get() != c)) break;
  }
}

void Animator::AdvanceLayer(int l, float dt, const AnimatorController& c,
                            std::shared_ptr<const AnimatorController>& keep) {
  const auto& layer = c.layers[static_cast<size_t>(l)];
  for (int switches = 0; switches < kMaxSwitchesPerStep; ++switches) {
    LayerState& ls = layers_[static_cast<size_t>(l)];
    if (ls.state < 0) return;
    const auto& st = layer.states[static_cast<size_t>(ls.state)];
    // The fade runs on the animator's scaled step, before the state's own speed is applied, so a
    // slow state does not stretch it.
    ls.fade = std::max(0.f, ls.fade - dt);
    float rate = st.speed;
    if (st.speedParameter >= 0) rate *= values_[static_cast<size_t>(st.speedParameter)];
    const float before = ls.time;
    const float after = before + dt * std::max(0.f, rate);
    const bool fresh = ls.fresh;
    ls.time = after;
    ls.fresh = false;

    // Events due in (before, after], and at time 0 of a fresh state.
    due_.clear();
    // The base layer sends events whatever its weight; others need a weight above 0.
    const bool events = fireEvents && !st.events.empty() && (l == 0 || weights_[static_cast<size_t>(l)] > 0.f);
    if (events) {
      const float L = st.length;
      // For a looping 2 s clip going from 1.9 to 2.3 the passes are 0 and 1: an event at 1.95 is
      // due from the first, one at 0.2 from the second, at 2.2. A clip that does not loop has pass
      // 0 alone.
      long firstPass = st.loop ? static_cast<long>(std::floor(before / L)) : 0;
      long lastPass = st.loop ? static_cast<long>(std::floor(after / L)) : 0;
      // If a step ends in pass 1000, events are collected from pass 936 on and earlier ones are
      // dropped.
      firstPass = std::max(firstPass, lastPass - kMaxPassesPerStep);
      for (long k = std::max(0L, firstPass); k <= lastPass; ++k)
        for (const auto& e : st.events) {
          float t = float(k) * L + e.time;
          // Leaving out `before` and including `after` makes an event that falls exactly on the
          // border of two steps fire once. A fresh state has no earlier step, so its event at the
          // start is let in here.
          if ((t > before || (fresh && t == before)) && t <= after) due_.push_back(&e);
        }
    }
    const uint32_t changes = ls.changes;
    Ref<Animator> self(this);
    for (const auto* e : due_) {
      // A receiver may turn events off; the rest of this step's events are then dropped, but
      // transitions are still looked at.
      if (!fireEvents) break;
      // Has to happen before Fire: `c`, `st` and the event itself live inside the controller,
      // which a receiver could otherwise release.
      if (!keep) keep = controller_;
      // The tests after this call depend on their order: the animator has to exist before its
      // members are read, and the controller has to be the same before layer `l` is indexed.
      Fire(*e);
      // A receiver may switch states, replace the controller, or remove us.
      if (!self || !isActiveAndEnabled() || controller_.get() != &c || layers_[static_cast<size_t>(l)].changes != changes)
        return;
    }

    // Fetched again because receivers have run since `ls` was taken.
    LayerState& now = layers_[static_cast<size_t>(l)];
    // Conditional transitions first, in their order.
    const AnimatorController::Transition* take = nullptr;
    for (const auto& t : st.transitions)
      if (Holds(t, now, st)) {
        take = &t;
        break;
      }
    if (take) {
      // Triggers are used up by the transition that is taken, not by ones merely tested. Layers
      // share the values and run in order, so a lower layer can use a trigger before a higher one
      // sees it.
      for (const auto& cond : take->conditions)
        if (c.parameters[static_cast<size_t>(cond.parameter)].type == Type::Trigger)
          values_[static_cast<size_t>(cond.parameter)] = 0.f;
      // The remainder of the step is not carried over: the new state starts at 0 and moves on the
      // next Advance.
      SwitchTo(l, take->to, take->fade, 0.f);
      return;
    }
    // The clip ended: on to the exit state, with what is left of the step.
    if (st.exit >= 0 && !now.exited && now.time >= st.length) {
      // Converts clip time past the end back into step time: 0.3 s over at rate 2 leaves 0.15 s.
      // At rate 0 nothing is left, which also avoids the division.
      float rest = rate > 0.f ? (now.time - st.length) / rate : 0.f;
      now.exited = true;
      SwitchTo(l, st.exit, st.exitFade, 0.f);
      dt = rest;
      // The exit state runs in the same call, so its events at time 0 fire this frame even when
      // `rest` is 0.
      continue;
    }
    return;
  }
}

}  // namespace engine
