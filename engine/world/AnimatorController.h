#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/JsonFwd.h"
#include "engine/core/Messages.h"

namespace engine {

// The state machines of an Animator, as data (a resource "<path>.controller.json"):
//
//   {"parameters": [{"name": "SpeedScale", "type": "float", "default": 1},
//                   {"name": "Sprinting", "type": "bool"}, {"name": "Hit", "type": "trigger"}],
//    "layers": [{"name": "Base", "weight": 1, "defaultState": "move",
//      "states": [
//        {"name": "move", "length": 1, "loop": true, "speedParameter": "SpeedScale",
//         "events": [{"time": 0.5, "function": "OnStep", "string": "left"}],
//         "transitions": [{"to": "sprint", "fade": 0.1,
//                          "conditions": [{"parameter": "Sprinting", "mode": "if"}]}]},
//        {"name": "attack", "length": 0.8, "exit": "move", "exitFade": 0.15,
//         "events": [{"time": 0.4, "function": "OnTriggerAttack"}]}]}]}
//
// A state's clip lasts `length` seconds (times its `speed` and its speed
// parameter); a state with an `exit` moves on to it when its clip ends (the
// first time, for a loop). Conditions: "if" (bool true or trigger set),
// "ifNot", "greater" and "less" (against "threshold"); a transition may wait
// for its state's normalised time to reach "exitTime". Bad entries are logged
// and skipped; missing numbers take their defaults.
struct AnimatorController {
  enum class ParameterType : uint8_t { Float, Bool, Trigger };
  struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Float;
    float defaultValue = 0.f;  // bools and triggers: 0 or 1
  };
  struct Event {
    float time = 0.f;  // seconds into the clip
    std::string function;
    MessageArg argument;  // the optional string, made once here
  };
  struct Condition {
    enum class Mode : uint8_t { If, IfNot, Greater, Less };
    int parameter = -1;
    Mode mode = Mode::If;
    float threshold = 0.f;
  };
  struct Transition {
    int to = -1;
    float fade = 0.f;
    float exitTime = -1.f;  // normalised; negative: any time
    std::vector<Condition> conditions;
  };
  struct State {
    std::string name;
    float length = 1.f;
    bool loop = false;
    float speed = 1.f;
    int speedParameter = -1;
    int exit = -1;
    float exitFade = 0.f;
    std::vector<Event> events;  // by time
    std::vector<Transition> transitions;
  };
  struct Layer {
    std::string name;
    float weight = 1.f;
    int defaultState = 0;
    std::vector<State> states;
  };

  std::string path;
  std::vector<Parameter> parameters;
  std::vector<Layer> layers;

  int FindParameter(std::string_view name) const;
  int FindState(int layer, std::string_view name) const;

  // Shared and cached by path; null (logged) when missing or not a controller.
  static std::shared_ptr<const AnimatorController> Load(std::string_view path);
  static std::shared_ptr<const AnimatorController> FromJson(const Json& j, std::string_view where);
  static void ClearCache();
};

}  // namespace engine
