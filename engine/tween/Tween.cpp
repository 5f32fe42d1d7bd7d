#include "engine/tween/Tween.h"

#include <cmath>
#include <deque>
#include <vector>

#include "engine/core/EngineLocal.h"
#include "engine/time/Time.h"
#include "engine/tween/TweenCore.h"

namespace engine {
namespace {
using tween_detail::Spec;

Ease g_defaultEase = Ease::OutQuad;

struct TweenData {
  uint32_t generation = 1;
  bool alive = false;
  Spec spec;
  float start[4] = {0, 0, 0, 0};
  float change[4] = {0, 0, 0, 0};
  std::vector<Vector3> path;
  bool started = false;
  bool relative = false;
  Ease ease = Ease::Unset;
  float delay = 0.f;
  float delayElapsed = 0.f;
  float elapsed = 0.f;
  int loops = 1;
  int completedLoops = 0;
  LoopType loopType = LoopType::Restart;
  bool unscaled = false;
  int64_t intId = 0;
  bool hasIntId = false;
  std::string strId;
  bool hasStrId = false;
  const void* ptrId = nullptr;
  std::function<void()> onUpdate, onComplete;
};

struct TweenManager {
  // Slot 0 is never used. A deque: callbacks that start tweens never move
  // the tweens being stepped.
  std::deque<TweenData> slots{TweenData{}};
  std::vector<uint32_t> freeSlots;
  std::vector<uint32_t> active;
  int depth = 0;

  void Install(Engine& e) {
    e.AddSystem(Engine::Phase::Tweens, [this] { Update(); });
  }

  TweenData* Get(uint64_t h) {
    uint32_t index = static_cast<uint32_t>(h & 0xffffffffu), gen = static_cast<uint32_t>(h >> 32);
    if (index == 0 || index >= slots.size()) return nullptr;
    TweenData& d = slots[index];
    return d.alive && d.generation == gen ? &d : nullptr;
  }

  uint64_t Add(Spec spec) {
    uint32_t index;
    if (!freeSlots.empty()) {
      index = freeSlots.back();
      freeSlots.pop_back();
    } else {
      index = static_cast<uint32_t>(slots.size());
      slots.emplace_back();
    }
    TweenData& d = slots[index];
    uint32_t gen = d.generation;
    d = TweenData{};
    d.generation = gen;
    d.alive = true;
    d.ease = spec.ease;
    d.spec = std::move(spec);
    active.push_back(index);
    return uint64_t(gen) << 32 | index;
  }

  static bool TargetAlive(const TweenData& d) {
    if (d.spec.targetObject && !Object::Find(d.spec.targetObject)) return false;
    if (d.spec.hasResource && d.spec.targetResource.expired()) return false;
    return true;
  }

  void Retire(uint32_t index) {
    TweenData& d = slots[index];
    d.alive = false;
    // Callbacks may hold captured objects: let them go now.
    d.spec = Spec{};
    d.onUpdate = nullptr;
    d.onComplete = nullptr;
    d.path.clear();
  }

  void Startup(TweenData& d) {
    d.started = true;
    const int n = d.spec.n;
    float cur[4] = {0, 0, 0, 0};
    if (d.spec.read) d.spec.read(cur);
    for (int i = 0; i < n; ++i) {
      d.start[i] = cur[i];
      float end = d.relative ? cur[i] + d.spec.end[i] : d.spec.end[i];
      float delta = end - cur[i];
      if (d.spec.rotation && !d.spec.beyond360 && !d.relative) {
        delta = std::fmod(delta, 360.f);
        if (delta > 180.f) delta -= 360.f;
        if (delta < -180.f) delta += 360.f;
      }
      d.change[i] = delta;
    }
    if (d.spec.makePath) d.path = d.spec.makePath();
  }

  // Progress of the current loop in 0..1 after the ease, and the loop's way.
  void ApplyAt(TweenData& d, float t, bool forward) {
    float p = EvaluateEase(d.ease == Ease::Unset ? g_defaultEase : d.ease, forward ? t : 1.f - t);
    float v[4];
    const int n = d.spec.n;
    if (!d.path.empty()) {
      Vector3 off;
      if (d.path.size() == 1) {
        off = d.path[0];
      } else {
        float f = Mathf::Clamp01(p) * static_cast<float>(d.path.size() - 1);
        size_t k = std::min(static_cast<size_t>(f), d.path.size() - 2);
        off = Vector3::LerpUnclamped(d.path[k], d.path[k + 1], f - static_cast<float>(k));
      }
      for (int i = 0; i < n; ++i) v[i] = d.start[i] + off[i];
    } else {
      for (int i = 0; i < n; ++i) v[i] = d.start[i] + d.change[i] * p;
    }
    if (d.spec.snapping)
      for (int i = 0; i < n; ++i) v[i] = std::round(v[i]);
    if (d.spec.apply) d.spec.apply(v);
  }

  bool Forward(const TweenData& d, int loop) const { return !(d.loopType == LoopType::Yoyo && (loop & 1)); }

  // Moves the start on by whole loops (incremental loops).
  void Increment(TweenData& d, int loopsDone) {
    if (d.loopType != LoopType::Incremental || loopsDone <= 0) return;
    for (int i = 0; i < d.spec.n; ++i) d.start[i] += d.change[i] * static_cast<float>(loopsDone);
  }

  // Jumps to the end of the last loop (of the current one when endless),
  // then runs the completion.
  void Finish(uint32_t index) {
    TweenData& d = slots[index];
    if (!TargetAlive(d)) {
      Retire(index);
      return;
    }
    if (!d.started) Startup(d);
    int last = d.loops < 0 ? d.completedLoops : d.loops - 1;
    Increment(d, last - d.completedLoops);
    d.completedLoops = last;
    d.elapsed = d.spec.duration;
    ApplyAt(d, 1.f, Forward(d, last));
    auto done = std::move(d.onComplete);
    Retire(index);
    if (done) done();
  }

  void Step(uint32_t index, float dt) {
    TweenData* d = &slots[index];
    if (!TargetAlive(*d)) {
      Retire(index);
      return;
    }
    if (d->delayElapsed < d->delay) {
      d->delayElapsed += dt;
      if (d->delayElapsed < d->delay) return;
      dt = d->delayElapsed - d->delay;
      d->delayElapsed = d->delay;
    }
    if (!d->started) Startup(*d);
    const float dur = d->spec.duration;
    d->elapsed += dt;
    bool finished = false;
    if (dur <= 0.f) {
      finished = d->loops >= 0;
      if (!finished) d->elapsed = 0.f;
    } else {
      while (d->elapsed >= dur) {
        if (d->loops >= 0 && d->completedLoops + 1 >= d->loops) {
          finished = true;
          break;
        }
        d->elapsed -= dur;
        ++d->completedLoops;
        Increment(*d, 1);
      }
    }
    if (finished) {
      d->elapsed = std::max(dur, 0.f);
      ApplyAt(*d, 1.f, Forward(*d, d->completedLoops));
    } else {
      ApplyAt(*d, dur > 0.f ? d->elapsed / dur : 1.f, Forward(*d, d->completedLoops));
    }
    uint32_t gen = d->generation;
    if (d->onUpdate) {
      auto fn = d->onUpdate;  // may kill this tween or add tweens (slots may move)
      fn();
      d = &slots[index];
      if (!d->alive || d->generation != gen) return;
    }
    if (finished) {
      auto done = std::move(d->onComplete);
      Retire(index);
      if (done) done();
    }
  }

  void Update() {
    const float sdt = Time::deltaTime(), udt = Time::unscaledDeltaTime();
    ++depth;
    const size_t n = active.size();
    for (size_t i = 0; i < n; ++i) {
      uint32_t index = active[i];
      TweenData& d = slots[index];
      if (!d.alive) continue;
      Step(index, d.unscaled ? udt : sdt);
    }
    --depth;
    Compact();
  }

  void Compact() {
    if (depth > 0) return;
    size_t w = 0;
    for (size_t r = 0; r < active.size(); ++r) {
      uint32_t index = active[r];
      if (slots[index].alive) {
        active[w++] = index;
      } else {
        if (++slots[index].generation == 0) slots[index].generation = 1;
        freeSlots.push_back(index);
      }
    }
    active.resize(w);
  }

  template <class Pred>
  int KillWhere(Pred pred, bool complete) {
    std::vector<uint32_t> hits;
    for (uint32_t index : active)
      if (slots[index].alive && pred(slots[index])) hits.push_back(index);
    ++depth;
    for (uint32_t index : hits) {
      if (!slots[index].alive) continue;
      if (complete) Finish(index);
      else Retire(index);
    }
    --depth;
    Compact();
    return static_cast<int>(hits.size());
  }
};

TweenManager* M() { return EngineLocal<TweenManager>::Get(); }
TweenData* D(uint64_t h) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  return m ? m->Get(h) : nullptr;
}

}  // namespace

namespace tween_detail {
Tweener Create(Spec spec) {
  TweenManager* m = M();
  if (!m) return Tweener{};
  return Tweener{m->Add(std::move(spec))};
}
}  // namespace tween_detail

Tweener& Tweener::SetEase(Ease e) {
  if (TweenData* d = D(handle_)) d->ease = e;
  return *this;
}
Tweener& Tweener::SetDelay(float s) {
  if (TweenData* d = D(handle_)) d->delay = std::isfinite(s) && s > 0.f ? s : 0.f;
  return *this;
}
Tweener& Tweener::SetLoops(int loops, LoopType type) {
  if (TweenData* d = D(handle_)) {
    d->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    d->loopType = type;
  }
  return *this;
}
Tweener& Tweener::SetUpdate(bool unscaled) {
  if (TweenData* d = D(handle_)) d->unscaled = unscaled;
  return *this;
}
Tweener& Tweener::SetId(int64_t id) {
  if (TweenData* d = D(handle_)) { d->intId = id; d->hasIntId = true; }
  return *this;
}
Tweener& Tweener::SetId(std::string id) {
  if (TweenData* d = D(handle_)) { d->strId = std::move(id); d->hasStrId = true; }
  return *this;
}
Tweener& Tweener::SetId(const void* obj) {
  if (TweenData* d = D(handle_)) d->ptrId = obj;
  return *this;
}
Tweener& Tweener::SetTarget(const Object* target) {
  if (TweenData* d = D(handle_)) {
    d->spec.targetObject = target ? target->id() : ObjectId{};
    d->spec.targetPtr = target;
  }
  return *this;
}
Tweener& Tweener::SetRelative(bool r) {
  if (TweenData* d = D(handle_); d && !d->started) d->relative = r;
  return *this;
}
Tweener& Tweener::SetSnapping(bool s) {
  if (TweenData* d = D(handle_)) d->spec.snapping = s;
  return *this;
}
Tweener& Tweener::OnUpdate(std::function<void()> fn) {
  if (TweenData* d = D(handle_)) d->onUpdate = std::move(fn);
  return *this;
}
Tweener& Tweener::OnComplete(std::function<void()> fn) {
  if (TweenData* d = D(handle_)) d->onComplete = std::move(fn);
  return *this;
}

void Tweener::Kill(bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m || !m->Get(handle_)) return;
  uint32_t index = static_cast<uint32_t>(handle_ & 0xffffffffu);
  ++m->depth;
  if (complete) m->Finish(index);
  else m->Retire(index);
  --m->depth;
  m->Compact();
}

bool Tweener::IsActive() const { return D(handle_) != nullptr; }
float Tweener::Duration() const {
  TweenData* d = D(handle_);
  return d ? d->spec.duration : 0.f;
}
float Tweener::Elapsed() const {
  TweenData* d = D(handle_);
  return d ? d->elapsed : 0.f;
}
int Tweener::CompletedLoops() const {
  TweenData* d = D(handle_);
  return d ? d->completedLoops : 0;
}

Ease Tween::defaultEase() { return g_defaultEase; }
void Tween::SetDefaultEase(Ease e) { g_defaultEase = e == Ease::Unset ? Ease::OutQuad : e; }

int Tween::Kill(const void* p, bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m || !p) return 0;
  return m->KillWhere([p](const TweenData& d) { return d.spec.targetPtr == p || d.ptrId == p; }, complete);
}
int Tween::KillById(std::string_view id, bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  return m->KillWhere([id](const TweenData& d) { return d.hasStrId && d.strId == id; }, complete);
}
int Tween::KillById(int64_t id, bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  return m->KillWhere([id](const TweenData& d) { return d.hasIntId && d.intId == id; }, complete);
}
int Tween::KillAll(bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  return m->KillWhere([](const TweenData&) { return true; }, complete);
}
bool Tween::IsTweening(const void* p) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m || !p) return false;
  for (uint32_t index : m->active) {
    const TweenData& d = m->slots[index];
    if (d.alive && (d.spec.targetPtr == p || d.ptrId == p) && TweenManager::TargetAlive(d)) return true;
  }
  return false;
}
int Tween::TotalActive() {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  int n = 0;
  for (uint32_t index : m->active) n += m->slots[index].alive ? 1 : 0;
  return n;
}

}  // namespace engine
