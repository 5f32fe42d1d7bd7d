#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// An object of the native layer (the activity), known by a handle. The
// empty handle is the null object.
struct NativeObject {
  int64_t handle = 0;
  std::string className;
  explicit operator bool() const { return handle != 0; }
  bool operator==(const NativeObject&) const = default;
};

// One argument of a native call or the value it returned: nothing (a null
// string, or no result), a string, an int, a long, a float, a bool or an
// object. Each C++ type converts to exactly one kind, so `{true, "Banner"}`
// is a boolean then a string and `5L` is a long.
class BridgeValue {
 public:
  using Storage = std::variant<std::monostate, std::string, int32_t, int64_t, float, bool, NativeObject>;

  BridgeValue() = default;
  BridgeValue(std::nullptr_t) {}
  BridgeValue(const char* s) { if (s) v_ = std::string(s); }
  BridgeValue(std::string s) : v_(std::move(s)) {}
  BridgeValue(std::string_view s) : v_(std::string(s)) {}
  BridgeValue(int32_t i) : v_(i) {}
  BridgeValue(int64_t l) : v_(l) {}
  BridgeValue(float f) : v_(f) {}
  BridgeValue(bool b) : v_(b) {}
  BridgeValue(NativeObject o) : v_(std::move(o)) {}
  BridgeValue(double) = delete;  // say float or long

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  // The value as each result type, or that type's default when it holds another kind.
  std::string AsString() const;
  int32_t AsInt() const;
  int64_t AsLong() const;
  float AsFloat() const;
  bool AsBool() const;
  NativeObject AsObject() const;
  // A short text for log lines and test messages: "null", "\"text\"", "5", "5L", "1.5f", "true".
  std::string Describe() const;

  const Storage& storage() const { return v_; }
  bool operator==(const BridgeValue&) const = default;

 private:
  Storage v_;
};

using BridgeArgs = std::vector<BridgeValue>;

// The kind of result a call asks for.
enum class BridgeResult { Void, Bool, Int, Long, String, Object };

// One call into the native layer: a static method of a class, or a method of
// an object (then `object` is set and `className` is the object's class).
struct BridgeCall {
  std::string className;
  NativeObject object;
  std::string method;
  BridgeArgs args;
  BridgeResult result = BridgeResult::Void;
  bool isStatic() const { return !object; }
};

// The phone's native layer, reached by static methods called by name with
// typed arguments. Calls are synchronous; the native layer answers later with
// NativeAnswers, as messages to named objects.
//
// Implementations: DesktopNativeBridge (the default, a simulation that
// answers plausibly) and ScriptedNativeBridge (tests). The game reaches the
// one in use through Current().
class NativeBridge {
 public:
  virtual ~NativeBridge() = default;

  // The one call every implementation answers.
  virtual BridgeValue Call(const BridgeCall& call) = 0;

  // Static methods of `className`.
  void CallStatic(std::string_view className, std::string_view method, BridgeArgs args = {});
  bool CallStaticBool(std::string_view className, std::string_view method, BridgeArgs args = {});
  int32_t CallStaticInt(std::string_view className, std::string_view method, BridgeArgs args = {});
  int64_t CallStaticLong(std::string_view className, std::string_view method, BridgeArgs args = {});
  std::string CallStaticString(std::string_view className, std::string_view method, BridgeArgs args = {});
  NativeObject CallStaticObject(std::string_view className, std::string_view method, BridgeArgs args = {});

  // Methods of an object such as the activity. A call on the null object
  // logs a line and returns the default.
  void CallOn(const NativeObject& object, std::string_view method, BridgeArgs args = {});
  bool CallOnBool(const NativeObject& object, std::string_view method, BridgeArgs args = {});
  int32_t CallOnInt(const NativeObject& object, std::string_view method, BridgeArgs args = {});
  int64_t CallOnLong(const NativeObject& object, std::string_view method, BridgeArgs args = {});
  std::string CallOnString(const NativeObject& object, std::string_view method, BridgeArgs args = {});

  // The bridge in use; the desktop simulator until another is set.
  static NativeBridge& Current();
  // Sets the bridge in use; null brings back the desktop simulator.
  static void Set(std::shared_ptr<NativeBridge> bridge);

 private:
  BridgeValue Static(std::string_view className, std::string_view method, BridgeArgs args, BridgeResult r);
  BridgeValue On(const NativeObject& object, std::string_view method, BridgeArgs args, BridgeResult r);
};

// One answer of the native layer: a message by method name, with at most
// one string argument, to the object named `target`.
struct NativeAnswer {
  std::string target;
  std::string method;
  std::optional<std::string> arg;
  bool operator==(const NativeAnswer&) const = default;
};

// The object the phone's native layer sends its answers to.
inline constexpr const char* kNativeAnswerTarget = "__voskapplication__";

// Answers travel through this queue and arrive on a later frame than the one
// that sent them, never inside the call that caused them; answers due in the
// same frame arrive in the order sent. The queue is drained in the engine's
// Input phase; an answer whose object cannot be found is logged and dropped.
// Main thread only.
class NativeAnswers {
 public:
  // Queues an answer; it arrives on a later frame once `delaySeconds` of
  // unscaled time have passed.
  static void Post(NativeAnswer answer, float delaySeconds = 0.f);
  // Hooks the delivery into the current engine's Input phase (Post does it
  // too); the queue is emptied when that engine shuts down.
  static void Install();
  // Delivers every answer that is due now (the engine calls it each frame).
  static void DeliverDue();
  static size_t pending();
  static void Clear();
};

}  // namespace engine
