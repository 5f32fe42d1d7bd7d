/*
 * Carries calls to the native layer and its answers back. The typed wrappers build a BridgeCall
 * through Static or On, pass it to the virtual Call, and convert the BridgeValue that returns.
 * Answers take a separate path: Post puts them in one shared queue, and DeliverDue, run in the
 * engine's Input phase, sends them as messages to objects found by name. The queue hooks itself to
 * the current engine on demand and lets go when that engine shuts down.
 */
#include "engine/platform/NativeBridge.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/DesktopNativeBridge.h"
#include "engine/time/Time.h"

namespace engine {

// ---- BridgeValue ---------------------------------------------------------

std::string BridgeValue::AsString() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  return {};
}
// A long is not narrowed: `5L` read here gives 0, while AsLong accepts an int.
int32_t BridgeValue::AsInt() const {
  if (auto* i = std::get_if<int32_t>(&v_)) return *i;
  return 0;
}
int64_t BridgeValue::AsLong() const {
  if (auto* l = std::get_if<int64_t>(&v_)) return *l;
  // An int widens without loss, so a native method that answers 5 as an int still reads as 5.
  if (auto* i = std::get_if<int32_t>(&v_)) return *i;
  return 0;
}
float BridgeValue::AsFloat() const {
  if (auto* f = std::get_if<float>(&v_)) return *f;
  return 0.f;
}
bool BridgeValue::AsBool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return false;
}
NativeObject BridgeValue::AsObject() const {
  if (auto* o = std::get_if<NativeObject>(&v_)) return *o;
  return {};
}

// The last branch is the object kind: handle 1 of class Activity prints as "object Activity#1".
// Quotes inside a string are not escaped, so the text is for people, not for parsing.
std::string BridgeValue::Describe() const {
  std::ostringstream s;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) s << "null";
        else if constexpr (std::is_same_v<T, std::string>) s << '"' << x << '"';
        else if constexpr (std::is_same_v<T, int32_t>) s << x;
        else if constexpr (std::is_same_v<T, int64_t>) s << x << 'L';
        else if constexpr (std::is_same_v<T, float>) s << x << 'f';
        else if constexpr (std::is_same_v<T, bool>) s << (x ? "true" : "false");
        else s << "object " << x.className << '#' << x.handle;
      },
      v_);
  return s.str();
}

// ---- NativeBridge --------------------------------------------------------

namespace {
std::shared_ptr<NativeBridge>& CurrentBridge() {
  static std::shared_ptr<NativeBridge> bridge;
  return bridge;
}
}  // namespace

NativeBridge& NativeBridge::Current() {
  auto& b = CurrentBridge();
  // Made on first use and again after Set(null), so a simulator made later starts without the key
  // values of the earlier one. The returned reference is good only while the bridge stays set or
  // someone else owns it.
  if (!b) b = std::make_shared<DesktopNativeBridge>();
  return *b;
}

void NativeBridge::Set(std::shared_ptr<NativeBridge> bridge) { CurrentBridge() = std::move(bridge); }

BridgeValue NativeBridge::Static(std::string_view className, std::string_view method, BridgeArgs args, BridgeResult r) {
  // `object` is left null, which is what makes isStatic() true for the receiver.
  BridgeCall c;
  c.className = className;
  c.method = method;
  c.args = std::move(args);
  c.result = r;
  return Call(c);
}

BridgeValue NativeBridge::On(const NativeObject& object, std::string_view method, BridgeArgs args, BridgeResult r) {
  // Without this check the call would go out with a null object, and isStatic() would take it for
  // a static one.
  if (!object) {
    Log::Warning("native call '", method, "' on a null object is ignored");
    return {};
  }
  BridgeCall c;
  c.className = object.className;
  c.object = object;
  c.method = method;
  c.args = std::move(args);
  c.result = r;
  return Call(c);
}

// Each wrapper pairs the result kind it asks for with the matching conversion; the two must change
// together, or the answer falls back to the type's default.
void NativeBridge::CallStatic(std::string_view cls, std::string_view m, BridgeArgs a) {
  Static(cls, m, std::move(a), BridgeResult::Void);
}
bool NativeBridge::CallStaticBool(std::string_view cls, std::string_view m, BridgeArgs a) {
  return Static(cls, m, std::move(a), BridgeResult::Bool).AsBool();
}
int32_t NativeBridge::CallStaticInt(std::string_view cls, std::string_view m, BridgeArgs a) {
  return Static(cls, m, std::move(a), BridgeResult::Int).AsInt();
}
int64_t NativeBridge::CallStaticLong(std::string_view cls, std::string_view m, BridgeArgs a) {
  return Static(cls, m, std::move(a), BridgeResult::Long).AsLong();
}
std::string NativeBridge::CallStaticString(std::string_view cls, std::string_view m, BridgeArgs a) {
  return Static(cls, m, std::move(a), BridgeResult::String).AsString();
}
NativeObject NativeBridge::CallStaticObject(std::string_view cls, std::string_view m, BridgeArgs a) {
  return Static(cls, m, std::move(a), BridgeResult::Object).AsObject();
}

void NativeBridge::CallOn(const NativeObject& o, std::string_view m, BridgeArgs a) {
  On(o, m, std::move(a), BridgeResult::Void);
}
bool NativeBridge::CallOnBool(const NativeObject& o, std::string_view m, BridgeArgs a) {
  return On(o, m, std::move(a), BridgeResult::Bool).AsBool();
}
int32_t NativeBridge::CallOnInt(const NativeObject& o, std::string_view m, BridgeArgs a) {
  return On(o, m, std::move(a), BridgeResult::Int).AsInt();
}
int64_t NativeBridge::CallOnLong(const NativeObject& o, std::string_view m, BridgeArgs a) {
  return On(o, m, std::move(a), BridgeResult::Long).AsLong();
}
std::string NativeBridge::CallOnString(const NativeObject& o, std::string_view m, BridgeArgs a) {
  return On(o, m, std::move(a), BridgeResult::String).AsString();
}

// ---- NativeAnswers -------------------------------------------------------

namespace {
struct PendingAnswer {
  NativeAnswer answer;
  int64_t postedFrame = 0;
  // In unscaled seconds, on the same clock DeliverDue reads.
  double due = 0.0;
};
struct AnswerQueue {
  std::vector<PendingAnswer> items;
  // Compared by address to tell whether delivery is already hooked up.
  Engine* installedOn = nullptr;
};
AnswerQueue& Queue() {
  static AnswerQueue q;
  return q;
}
}  // namespace

void NativeAnswers::Install() {
  // With no engine yet the answer is still queued; a later Post or Install made while one exists
  // hooks up delivery.
  if (!Engine::HasCurrent()) return;
  AnswerQueue& q = Queue();
  Engine& e = Engine::Current();
  // A second hook on the same engine would run DeliverDue twice a frame.
  if (q.installedOn == &e) return;
  q.installedOn = &e;
  e.AddSystem(Engine::Phase::Input, [] { DeliverDue(); });
  // Clearing installedOn lets the next engine be hooked, even one built at the same address.
  e.OnShutdown([] {
    Queue().items.clear();
    Queue().installedOn = nullptr;
  });
}

void NativeAnswers::Post(NativeAnswer answer, float delaySeconds) {
  Install();
  // The negated comparison catches NaN as well as zero and negatives; an infinite delay would
  // never come due, so it becomes 0 too.
  if (!(delaySeconds > 0.f) || !std::isfinite(delaySeconds)) delaySeconds = 0.f;
  Queue().items.push_back(
      PendingAnswer{std::move(answer), Time::frameCount(), Time::unscaledTimeAsDouble() + delaySeconds});
}

void NativeAnswers::DeliverDue() {
  AnswerQueue& q = Queue();
  if (q.items.empty()) return;
  const int64_t frame = Time::frameCount();
  const double now = Time::unscaledTimeAsDouble();
  // Due answers leave the queue before any is sent: a handler that posts grows q.items, which
  // could invalidate iterators still in use.
  std::vector<NativeAnswer> due;
  // The predicate is true for answers that stay. One posted in frame 10 with no delay fails 10 <
  // 10 and stays, then goes out in frame 11. The stable form keeps both groups in posting order.
  auto keep = std::stable_partition(q.items.begin(), q.items.end(), [&](const PendingAnswer& p) {
    return !(p.postedFrame < frame && p.due <= now);
  });
  for (auto it = keep; it != q.items.end(); ++it) due.push_back(std::move(it->answer));
  q.items.erase(keep, q.items.end());

  // Handlers may post answers of their own: those wait for a later frame.
  for (NativeAnswer& a : due) {
    // Looked up for each answer in turn, because an earlier handler may have created or removed
    // the target.
    GameObject* go = GameObject::Find(a.target);
    if (!go) {
      Log::Warning("native answer '", a.method, "' dropped: no object named '", a.target, "'");
      continue;
    }
    // No argument and an empty string are different messages, so the optional is tested, not its
    // text.
    if (a.arg) go->SendMessage(a.method, MessageArg(*a.arg));
    else go->SendMessage(a.method);
  }
}

size_t NativeAnswers::pending() { return Queue().items.size(); }
void NativeAnswers::Clear() { Queue().items.clear(); }

}  // namespace engine
