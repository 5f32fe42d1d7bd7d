#include "engine/tween/Tween.h"

#include <cmath>
#include <deque>
#include <vector>

#include "engine/core/EngineLocal.h"
#include "engine/core/Prefetch.h"
#include "engine/time/Time.h"
#include "engine/tween/TweenCore.h"

namespace engine {
namespace {
using tween_detail::Spec;

Ease g_defaultEase = Ease::OutQuad;

struct TweenData {
  uint32_t generation = 1;
  bool alive = false;
  uint32_t activeAt = 0;  // its place in the start-order list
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
  // Places in the kill lists (see KeyIndex): by target, by object id, by
  // number id and by text id; 0 ends a list.
  struct Link {
    uint32_t prev = 0, next = 0;
    bool linked = false;
    uint64_t key = 0;
  };
  Link links[4];
};

// The lists of tweens that a kill reaches: one per target object, object id,
// number id or text id (by its hash), found through an open-addressing table
// so that a kill touches only its own tweens and allocates nothing.
enum ListKind : int { kByTarget = 0, kByObjectId = 1, kByNumberId = 2, kByTextId = 3 };

class KeyIndex {
 public:
  // The first tween of a list, 0 when there is none.
  uint32_t Head(int kind, uint64_t key) const {
    if (lists_[kind] == 0) return 0;  // no list of this kind: no probe
    for (size_t i = Home(kind, key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.head) return 0;
      if (s.kind == kind && s.key == key) return s.head;
    }
  }
  void SetHead(int kind, uint64_t key, uint32_t head) {
    if (head == 0) {
      Erase(kind, key);
      return;
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    for (size_t i = Home(kind, key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.head) {
        s = Slot{key, head, kind};
        ++used_;
        ++lists_[kind];
        return;
      }
      if (s.kind == kind && s.key == key) {
        s.head = head;
        return;
      }
    }
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t head = 0;  // 0: a free slot
    int kind = 0;
  };
  size_t Home(int kind, uint64_t key) const {
    uint64_t h = (key ^ (static_cast<uint64_t>(kind) << 61)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & mask_;
  }
  void Erase(int kind, uint64_t key) {
    if (slots_.empty()) return;
    size_t i = Home(kind, key);
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.head) return;
      if (s.kind == kind && s.key == key) break;
    }
    // Backward-shift deletion keeps every probe run unbroken.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask_;; j = (j + 1) & mask_) {
      Slot& s = slots_[j];
      if (!s.head) break;
      size_t home = Home(s.kind, s.key);
      // s may move to the hole when its home is not in (hole, j].
      bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!between) {
        slots_[hole] = s;
        hole = j;
      }
    }
    slots_[hole] = Slot{};
    --used_;
    --lists_[kind];
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    used_ = 0;
    for (size_t& n : lists_) n = 0;
    for (const Slot& s : old)
      if (s.head) SetHead(s.kind, s.key, s.head);
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
  size_t lists_[4] = {0, 0, 0, 0};  // lists held, by kind
};

uint64_t TextKey(std::string_view s) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Every cache line of a slot, for writing; a hint only, never a read.
void PrefetchForWrite(const TweenData* d) { PrefetchLines<true>(d, sizeof(TweenData)); }

struct TweenManager {
  // Slot 0 is never used. A deque: callbacks that start tweens never move
  // the tweens being stepped.
  std::deque<TweenData> slots{TweenData{}};
  std::vector<uint32_t> freeSlots;
  // Tweens in start order; ended ones stay until the next compaction, once a
  // frame, so that kills cost no pass over this list. A kill outside the
  // frame's pass frees its slots at once (their places here read 0), so the
  // tween started next takes a slot still in the caches.
  std::vector<uint32_t> active;
  KeyIndex index;
  // Offset buffers of ended shakes and punches, for the next ones.
  std::vector<std::vector<Vector3>> pathPool;
  // Tweens a kill is ending; nested kills (from completions) stack on top.
  std::vector<uint32_t> killScratch;
  int live = 0;
  int depth = 0;

  void Install(Engine& e) {
    e.AddSystem(Engine::Phase::Tweens, [this] { Update(); });
    Object::SetRetireHook(&TweenManager::TargetRetired);
  }

  // A target object's id ended: its tweens end with it, untouched. The
  // frames after need no lookup to know it is gone.
  static void TargetRetired(const Object* o);

  TweenData* Get(uint64_t h) {
    uint32_t idx = static_cast<uint32_t>(h & 0xffffffffu), gen = static_cast<uint32_t>(h >> 32);
    if (idx == 0 || idx >= slots.size()) return nullptr;
    TweenData& d = slots[idx];
    return d.alive && d.generation == gen ? &d : nullptr;
  }

  void Link(uint32_t i, int kind, uint64_t key) {
    Unlink(i, kind);
    TweenData::Link& l = slots[i].links[kind];
    uint32_t head = index.Head(kind, key);
    l = TweenData::Link{0, head, true, key};
    if (head) slots[head].links[kind].prev = i;
    index.SetHead(kind, key, i);
  }
  void Unlink(uint32_t i, int kind) {
    TweenData::Link& l = slots[i].links[kind];
    if (!l.linked) return;
    if (l.prev) slots[l.prev].links[kind].next = l.next;
    else index.SetHead(kind, l.key, l.next);
    if (l.next) slots[l.next].links[kind].prev = l.prev;
    l = TweenData::Link{};
  }
  void UnlinkAll(uint32_t i) {
    for (int k = 0; k < 4; ++k) Unlink(i, k);
  }

  uint64_t Add(Spec spec) {
    uint32_t idx;
    if (!freeSlots.empty()) {
      idx = freeSlots.back();
      freeSlots.pop_back();
    } else {
      idx = static_cast<uint32_t>(slots.size());
      slots.emplace_back();
    }
    // The next tween to start takes the slot freed before this one, which
    // has long left the caches: fetch it while this one is set up and used.
    if (!freeSlots.empty()) PrefetchForWrite(&slots[freeSlots.back()]);
    TweenData& d = slots[idx];
    // A retired slot holds no callbacks, path or links any more: only its
    // plain settings go back to their defaults (the text id keeps its room).
    d.start[0] = d.start[1] = d.start[2] = d.start[3] = 0.f;
    d.change[0] = d.change[1] = d.change[2] = d.change[3] = 0.f;
    d.path.clear();
    d.started = false;
    d.relative = false;
    d.delay = d.delayElapsed = d.elapsed = 0.f;
    d.loops = 1;
    d.completedLoops = 0;
    d.loopType = LoopType::Restart;
    d.unscaled = false;
    d.intId = 0;
    d.hasIntId = false;
    d.strId.clear();
    d.hasStrId = false;
    d.ptrId = nullptr;
    d.onUpdate = nullptr;
    d.onComplete = nullptr;
    for (TweenData::Link& l : d.links) l = TweenData::Link{};
    d.alive = true;
    d.ease = spec.ease;
    d.spec = std::move(spec);
    d.activeAt = static_cast<uint32_t>(active.size());
    active.push_back(idx);
    ++live;
    if (d.spec.targetPtr) Link(idx, kByTarget, reinterpret_cast<uintptr_t>(d.spec.targetPtr));
    if (d.spec.targetObject) {
      if (!Object::Find(d.spec.targetObject)) Retire(idx);  // already gone: it will never be told
      else static_cast<const Object*>(d.spec.targetPtr)->Watch();
    }
    return uint64_t(d.generation) << 32 | idx;
  }

  // Object targets are ended by TargetRetired as they go; resources are
  // looked at.
  static bool TargetAlive(const TweenData& d) {
    if (d.spec.hasResource && d.spec.targetResource.expired()) return false;
    return true;
  }

  void Retire(uint32_t index) {
    TweenData& d = slots[index];
    if (!d.alive) return;
    UnlinkAll(index);
    d.alive = false;
    --live;
    // Callbacks may hold captured objects: let them go now. The plain
    // settings wait for the slot's next tween, which sets them all.
    d.spec.read = nullptr;
    d.spec.apply = nullptr;
    d.spec.makePath = nullptr;
    d.spec.targetResource.reset();
    d.spec.hasResource = false;
    d.spec.targetObject = ObjectId{};
    d.spec.targetPtr = nullptr;
    d.onUpdate = nullptr;
    d.onComplete = nullptr;
    d.path.clear();
    if (d.path.capacity() > 0) pathPool.push_back(std::move(d.path));  // for the next shake or punch
    d.path = {};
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
    if (d.spec.makePath) {
      if (d.path.capacity() == 0 && !pathPool.empty()) {
        d.path = std::move(pathPool.back());
        pathPool.pop_back();
      }
      d.spec.makePath(d.path);
    }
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

  // Drops ended tweens from the start-order list and frees their slots:
  // once a frame, and when a burst of kills left the list mostly ended.
  void Compact() {
    if (depth > 0) return;
    size_t w = 0;
    for (size_t r = 0; r < active.size(); ++r) {
      uint32_t index = active[r];
      TweenData& d = slots[index];
      if (d.alive) {
        d.activeAt = static_cast<uint32_t>(w);
        active[w++] = index;
      } else if (index != 0) {
        Free(index);
      }
    }
    active.resize(w);
  }
  void Free(uint32_t index) {
    if (++slots[index].generation == 0) slots[index].generation = 1;
    freeSlots.push_back(index);
  }
  // An ended tween's slot back to the free list before the compaction; only
  // where no pass over the tweens or kill list is running.
  void FreeNow(uint32_t index) {
    TweenData& d = slots[index];
    if (depth > 0 || d.alive || d.activeAt >= active.size() || active[d.activeAt] != index) return;
    active[d.activeAt] = 0;
    Free(index);
  }
  void CompactIfSparse() {
    if (active.size() > 1024 && static_cast<size_t>(live) * 2 < active.size()) Compact();
  }

  // Ends the tweens gathered in killScratch from `from` on; the number ended.
  int EndGathered(size_t from, bool complete) {
    const int hits = static_cast<int>(killScratch.size() - from);
    ++depth;
    for (size_t k = from; k < killScratch.size(); ++k) {
      uint32_t index = killScratch[k];
      if (!slots[index].alive) continue;
      if (complete) Finish(index);
      else Retire(index);
    }
    --depth;
    for (size_t k = from; k < killScratch.size(); ++k) FreeNow(killScratch[k]);
    killScratch.resize(from);
    CompactIfSparse();
    return hits;
  }

  // The tweens of one list, ended; those on two lists (target and id) once.
  int KillList(int kind, uint64_t key, bool complete, int alsoKind = -1) {
    const size_t from = killScratch.size();
    for (uint32_t i = index.Head(kind, key); i; i = slots[i].links[kind].next) killScratch.push_back(i);
    if (alsoKind >= 0)
      for (uint32_t i = index.Head(alsoKind, key); i; i = slots[i].links[alsoKind].next) {
        const TweenData::Link& t = slots[i].links[kind];
        if (!(t.linked && t.key == key)) killScratch.push_back(i);
      }
    return EndGathered(from, complete);
  }

  template <class Pred>
  int KillWhere(Pred pred, bool complete) {
    const size_t from = killScratch.size();
    for (uint32_t index : active)
      if (slots[index].alive && pred(slots[index])) killScratch.push_back(index);
    return EndGathered(from, complete);
  }
};

void TweenManager::TargetRetired(const Object* o) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return;
  const uint64_t key = reinterpret_cast<uintptr_t>(o);
  const size_t from = m->killScratch.size();
  for (uint32_t i = m->index.Head(kByTarget, key); i; i = m->slots[i].links[kByTarget].next)
    if (m->slots[i].spec.targetObject == o->id()) m->killScratch.push_back(i);
  for (size_t k = from; k < m->killScratch.size(); ++k) m->Retire(m->killScratch[k]);
  m->killScratch.resize(from);
}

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
uint32_t SlotOf(uint64_t handle) { return static_cast<uint32_t>(handle & 0xffffffffu); }

Tweener& Tweener::SetId(int64_t id) {
  if (TweenData* d = D(handle_)) {
    d->intId = id;
    d->hasIntId = true;
    M()->Link(SlotOf(handle_), kByNumberId, static_cast<uint64_t>(id));
  }
  return *this;
}
Tweener& Tweener::SetId(std::string id) {
  if (TweenData* d = D(handle_)) {
    const uint64_t key = TextKey(id);
    d->strId = std::move(id);
    d->hasStrId = true;
    M()->Link(SlotOf(handle_), kByTextId, key);
  }
  return *this;
}
Tweener& Tweener::SetId(const void* obj) {
  if (TweenData* d = D(handle_)) {
    d->ptrId = obj;
    if (obj) M()->Link(SlotOf(handle_), kByObjectId, reinterpret_cast<uintptr_t>(obj));
    else M()->Unlink(SlotOf(handle_), kByObjectId);
  }
  return *this;
}
Tweener& Tweener::SetTarget(const Object* target) {
  if (TweenData* d = D(handle_)) {
    d->spec.targetObject = target ? target->id() : ObjectId{};
    d->spec.targetPtr = target;
    if (!target) {
      M()->Unlink(SlotOf(handle_), kByTarget);
    } else if (target->retired()) {
      M()->Retire(SlotOf(handle_));  // already gone: it will never be told
    } else {
      M()->Link(SlotOf(handle_), kByTarget, reinterpret_cast<uintptr_t>(target));
      target->Watch();
    }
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
  m->FreeNow(index);
  m->CompactIfSparse();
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
  return m->KillList(kByTarget, reinterpret_cast<uintptr_t>(p), complete, kByObjectId);
}
int Tween::KillById(std::string_view id, bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  const size_t from = m->killScratch.size();
  for (uint32_t i = m->index.Head(kByTextId, TextKey(id)); i; i = m->slots[i].links[kByTextId].next)
    if (m->slots[i].strId == id) m->killScratch.push_back(i);  // a hash shared by another text is passed over
  return m->EndGathered(from, complete);
}
int Tween::KillById(int64_t id, bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  return m->KillList(kByNumberId, static_cast<uint64_t>(id), complete);
}
int Tween::KillAll(bool complete) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  return m->KillWhere([](const TweenData&) { return true; }, complete);
}
bool Tween::IsTweening(const void* p) {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m || !p) return false;
  const uint64_t key = reinterpret_cast<uintptr_t>(p);
  for (int kind : {kByTarget, kByObjectId})
    for (uint32_t i = m->index.Head(kind, key); i; i = m->slots[i].links[kind].next)
      if (TweenManager::TargetAlive(m->slots[i])) return true;
  return false;
}
int Tween::TotalActive() {
  TweenManager* m = EngineLocal<TweenManager>::Find();
  if (!m) return 0;
  return m->live;
}

}  // namespace engine
