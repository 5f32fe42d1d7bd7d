/*
 * Turns the JSON of an animator controller into an immutable, shared set of parameters, layers and
 * states in which names have become indices. Load resolves a path, looks in a process-wide cache
 * and, on a miss, reads and parses the file and hands the result to FromJson. FromJson reads
 * parameters first, then each layer in two passes: one collects the states, the next links exits
 * and transitions to them. Bad entries are logged and dropped or replaced by a fallback, so one
 * mistake does not lose the whole controller.
 */
#include "engine/world/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Resources.h"

namespace engine {
namespace {

// Keyed by the resolved file path. The map holds a strong reference, so an entry lives until
// ClearCache even when nobody else uses it.
std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>& Cache() {
  static std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> cache;
  return cache;
}

// Reads an optional member; a value of the wrong shape is logged and ignored.
template <class T>
void Read(const Json& obj, const char* key, T& out, std::string_view where) {
  // A missing key leaves `out` untouched, so whatever the caller put there beforehand is the
  // default.
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!FromJson(*it, out)) Log::Warning("animator controller '", where, "': '", key, "' has the wrong type");
}

// A refused value becomes the fallback, not the nearest allowed one: a state speed of -2 gives 1,
// not 0. A value equal to the minimum passes. NaN needs the isfinite test because it compares
// false with everything.
float FiniteOr(float v, float fallback, float minimum, std::string_view where, const char* what) {
  if (!std::isfinite(v) || v < minimum) {
    Log::Warning("animator controller '", where, "': ", what, " ", v, " refused");
    return fallback;
  }
  return v;
}

}  // namespace

// The returned index is what states and conditions store, so the order of `parameters` must not
// change once they are resolved.
int AnimatorController::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

// The layer index is checked before the cast to size_t, so a negative or too large one gives -1,
// just like an unknown name.
int AnimatorController::FindState(int layer, std::string_view name) const {
  if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
  const auto& states = layers[static_cast<size_t>(layer)].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

// Null only when the root is not an object; otherwise the caller gets a controller, possibly with
// no parameters or layers.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const Json& j, std::string_view where) {
  if (!j.is_object()) {
    Log::Warning("animator controller '", where, "' is not a JSON object");
    return nullptr;
  }
  auto c = std::make_shared<AnimatorController>();
  c->path = std::string(where);

  // Parameters come before layers because speed parameters and conditions below look up their
  // indices in this list.
  if (auto ps = j.find("parameters"); ps != j.end() && ps->is_array()) {
    for (const Json& p : *ps) {
      Parameter param;
      std::string type = "float";
      if (!p.is_object() || !engine::FromJson(p.value("name", Json()), param.name) || param.name.empty()) {
        Log::Warning("animator controller '", where, "': a parameter without a name is skipped");
        continue;
      }
      Read(p, "type", type, where);
      if (type == "float") param.type = ParameterType::Float;
      else if (type == "bool") param.type = ParameterType::Bool;
      else if (type == "trigger") param.type = ParameterType::Trigger;
      else {
        Log::Warning("animator controller '", where, "': parameter '", param.name, "' has unknown type '", type, "'");
        continue;
      }
      if (auto d = p.find("default"); d != p.end()) {
        bool b = false;
        float f = 0.f;
        // A float parameter takes a finite number, the other types a boolean stored as 1 or 0. A
        // refused default leaves the parameter in place with 0.
        if (param.type == ParameterType::Float && engine::FromJson(*d, f) && std::isfinite(f)) param.defaultValue = f;
        else if (param.type != ParameterType::Float && engine::FromJson(*d, b)) param.defaultValue = b ? 1.f : 0.f;
        else Log::Warning("animator controller '", where, "': default of '", param.name, "' has the wrong type");
      }
      // The first of two parameters with the same name wins.
      if (c->FindParameter(param.name) >= 0) {
        Log::Warning("animator controller '", where, "': parameter '", param.name, "' given twice");
        continue;
      }
      c->parameters.push_back(std::move(param));
    }
  }

  auto ls = j.find("layers");
  if (ls == j.end() || !ls->is_array()) {
    Log::Warning("animator controller '", where, "' has no layers");
    return c;
  }
  // Names are resolved once every state of a layer is known.
  struct Pending {
    std::string exit;
    std::vector<std::pair<std::string, Json>> transitions;
  };
  for (const Json& lj : *ls) {
    if (!lj.is_object()) {
      Log::Warning("animator controller '", where, "': a layer is not an object");
      continue;
    }
    Layer layer;
    // Counts the layers kept so far, so an entry skipped above uses up no number or index.
    layer.name = "Layer " + std::to_string(c->layers.size());
    Read(lj, "name", layer.name, where);
    Read(lj, "weight", layer.weight, where);
    // Too large and too small are treated differently: 2.5 passes FiniteOr and is clamped to 1,
    // while -0.5 is refused and becomes the fallback, also 1.
    layer.weight = Mathf::Clamp01(FiniteOr(layer.weight, 1.f, 0.f, where, "layer weight"));
    // Runs parallel to layer.states: entry i holds the unresolved names of state i, so both must
    // grow together.
    std::vector<Pending> pending;
    if (auto ss = lj.find("states"); ss != lj.end() && ss->is_array()) {
      for (const Json& sj : *ss) {
        State st;
        if (!sj.is_object() || !engine::FromJson(sj.value("name", Json()), st.name) || st.name.empty()) {
          Log::Warning("animator controller '", where, "': a state without a name is skipped");
          continue;
        }
        if (std::any_of(layer.states.begin(), layer.states.end(), [&](const State& o) { return o.name == st.name; })) {
          Log::Warning("animator controller '", where, "': state '", st.name, "' given twice");
          continue;
        }
        Read(sj, "length", st.length, where);
        // Keeps the length above zero; a length of 0 becomes 1, not 1e-4. This must be settled
        // before the events are read, since their times are limited by it.
        st.length = FiniteOr(st.length, 1.f, 1e-4f, where, "clip length");
        Read(sj, "loop", st.loop, where);
        Read(sj, "speed", st.speed, where);
        st.speed = FiniteOr(st.speed, 1.f, 0.f, where, "state speed");
        std::string speedParameter;
        Read(sj, "speedParameter", speedParameter, where);
        if (!speedParameter.empty()) {
          // Only the name is checked, not the parameter's type; an unknown name leaves -1 and the
          // state is kept.
          st.speedParameter = c->FindParameter(speedParameter);
          if (st.speedParameter < 0)
            Log::Warning("animator controller '", where, "': state '", st.name, "' names unknown parameter '",
                         speedParameter, "'");
        }
        Read(sj, "exitFade", st.exitFade, where);
        st.exitFade = FiniteOr(st.exitFade, 0.f, 0.f, where, "exit fade");
        Pending pend;
        Read(sj, "exit", pend.exit, where);
        if (auto es = sj.find("events"); es != sj.end() && es->is_array()) {
          for (const Json& ej : *es) {
            Event ev;
            if (!ej.is_object() || !engine::FromJson(ej.value("function", Json()), ev.function) || ev.function.empty()) {
              Log::Warning("animator controller '", where, "': an event of '", st.name, "' has no function");
              continue;
            }
            Read(ej, "time", ev.time, where);
            // Replaced before the range test, as NaN would pass both comparisons.
            if (!std::isfinite(ev.time)) ev.time = 0.f;
            if (ev.time < 0.f || ev.time > st.length) {
              Log::Warning("animator controller '", where, "': event '", ev.function, "' at ", ev.time,
                           " s lies outside the clip of '", st.name, "'; moved inside");
              // With a length of 0.8, an event at 1.2 moves to 0.8; one exactly at the end is left
              // alone.
              ev.time = std::clamp(ev.time, 0.f, st.length);
            }
            if (auto s = ej.find("string"); s != ej.end()) {
              std::string text;
              if (engine::FromJson(*s, text)) ev.argument = std::move(text);
              else Log::Warning("animator controller '", where, "': event '", ev.function, "' string is not a string");
            }
            st.events.push_back(std::move(ev));
          }
          // Stable, so events at the same time keep their order in the file.
          std::stable_sort(st.events.begin(), st.events.end(),
                           [](const Event& a, const Event& b) { return a.time < b.time; });
        }
        if (auto ts = sj.find("transitions"); ts != sj.end() && ts->is_array())
          for (const Json& tj : *ts) {
            std::string to;
            if (!tj.is_object() || !engine::FromJson(tj.value("to", Json()), to)) {
              Log::Warning("animator controller '", where, "': a transition of '", st.name, "' has no target");
              continue;
            }
            // The target may be a state further down, so the transition's JSON is copied whole and
            // its other members are read in the second pass.
            pend.transitions.emplace_back(to, tj);
          }
        layer.states.push_back(std::move(st));
        pending.push_back(std::move(pend));
      }
    }
    // Does the work of FindState, which cannot be used yet because this layer is not in c->layers
    // until the end of the loop.
    auto find = [&](const std::string& name) {
      for (size_t i = 0; i < layer.states.size(); ++i)
        if (layer.states[i].name == name) return static_cast<int>(i);
      return -1;
    };
    // No state is added from here on, so indices and the reference `st` stay valid.
    for (size_t s = 0; s < layer.states.size(); ++s) {
      State& st = layer.states[s];
      if (!pending[s].exit.empty()) {
        st.exit = find(pending[s].exit);
        if (st.exit < 0)
          Log::Warning("animator controller '", where, "': exit state '", pending[s].exit, "' of '", st.name,
                       "' does not exist");
      }
      for (auto& [to, tj] : pending[s].transitions) {
        Transition tr;
        tr.to = find(to);
        if (tr.to < 0) {
          Log::Warning("animator controller '", where, "': transition to unknown state '", to, "'");
          continue;
        }
        Read(tj, "fade", tr.fade, where);
        tr.fade = FiniteOr(tr.fade, 0.f, 0.f, where, "transition fade");
        // Has no lower limit, because a negative value means any time.
        Read(tj, "exitTime", tr.exitTime, where);
        // One bad condition drops the whole transition; keeping it with fewer conditions would let
        // it happen when it was not meant to. The loop still runs on, so each bad condition is
        // logged.
        bool ok = true;
        if (auto cs = tj.find("conditions"); cs != tj.end() && cs->is_array())
          for (const Json& cj : *cs) {
            Condition cond;
            std::string param, mode = "if";
            if (!cj.is_object() || !engine::FromJson(cj.value("parameter", Json()), param) ||
                (cond.parameter = c->FindParameter(param)) < 0) {
              Log::Warning("animator controller '", where, "': a condition names no known parameter");
              ok = false;
              continue;
            }
            Read(cj, "mode", mode, where);
            Read(cj, "threshold", cond.threshold, where);
            if (mode == "if") cond.mode = Condition::Mode::If;
            else if (mode == "ifNot") cond.mode = Condition::Mode::IfNot;
            else if (mode == "greater") cond.mode = Condition::Mode::Greater;
            else if (mode == "less") cond.mode = Condition::Mode::Less;
            else {
              Log::Warning("animator controller '", where, "': unknown condition mode '", mode, "'");
              ok = false;
              continue;
            }
            tr.conditions.push_back(cond);
          }
        if (ok) st.transitions.push_back(std::move(tr));
      }
    }
    std::string defaultState;
    Read(lj, "defaultState", defaultState, where);
    // Without a name the default stays 0, the first state; an unknown name falls back to it too.
    if (!defaultState.empty()) {
      layer.defaultState = find(defaultState);
      if (layer.defaultState < 0) {
        Log::Warning("animator controller '", where, "': default state '", defaultState, "' does not exist");
        layer.defaultState = 0;
      }
    }
    // Comes after the fallback to 0, which would otherwise point at a state that does not exist.
    if (layer.states.empty()) layer.defaultState = -1;
    c->layers.push_back(std::move(layer));
  }
  return c;
}

std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view path) {
  auto file = Resources::Resolve(path, {".controller.json"});
  if (!file) return nullptr;
  // Using the resolved path lets different spellings that lead to one file share one controller.
  std::string key = file->string();
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto text = Resources::ReadFile(*file);
  if (!text) {
    Log::Warning("animator controller '", path, "' cannot be read");
    return nullptr;
  }
  std::string err;
  auto j = ParseJson(*text, &err);
  if (!j) {
    Log::Warning("animator controller '", path, "' is not valid JSON: ", err);
    return nullptr;
  }
  // The controller's `path` is the spelling of the first successful caller, not the cache key.
  // Failures are not cached, so a later Load tries the file again.
  auto c = FromJson(*j, path);
  if (c) cache[key] = c;
  return c;
}

// Controllers still held elsewhere stay alive; the next Load of the same file builds a separate
// object.
void AnimatorController::ClearCache() { Cache().clear(); }

}  // namespace engine
