#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

void LogWrongMessageArgument(const std::string& name) {
  Log::Warning("message '", name, "' got an argument of the wrong type; not called");
}

const MethodTable& Component::StaticMethods() {
  static const MethodTable table;
  return table;
}

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
  static const std::string empty;
  return gameObject_ ? gameObject_->name() : empty;
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  if (!gameObject_ || !gameObject_->activeInHierarchy() || !awoken_) return;
  if (Engine::HasCurrent() && Engine::Current().lifecycleSuspended()) return;
  if (enabled && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

void Component::Invoke(std::string_view method, float delay) {
  Engine::Current().Invoke(this, method, delay, 0.f, false);
}
void Component::InvokeRepeating(std::string_view method, float delay, float rate) {
  Engine::Current().Invoke(this, method, delay, rate, true);
}
void Component::CancelInvoke() { Engine::Current().CancelInvoke(this, {}, true); }
void Component::CancelInvoke(std::string_view method) { Engine::Current().CancelInvoke(this, method, false); }
bool Component::IsInvoking() const { return Engine::Current().IsInvoking(this, {}, true); }
bool Component::IsInvoking(std::string_view method) const { return Engine::Current().IsInvoking(this, method, false); }

bool Component::CallMethod(std::string_view method, const MessageArg& arg) {
  if (destroyed_) return false;
  const MethodTable::Fn* fn = Methods().Find(method);
  if (!fn) return false;
  (*fn)(this, arg);
  return true;
}

Coroutine Component::StartCoroutine(Routine routine) {
  if (destroyed_ || !gameObject_ || !gameObject_->activeInHierarchy()) {
    Log::Warning("StartCoroutine on inactive or destroyed component '", name(), "' ignored");
    return {};
  }
  return Coroutine{Routines().Start(std::move(routine), id().Packed())};
}

void Component::StopCoroutine(Coroutine c) {
  if (c.id) Routines().Stop(c.id);
}

void Component::StopAllCoroutines() { Routines().StopOwner(id().Packed()); }

}  // namespace engine
