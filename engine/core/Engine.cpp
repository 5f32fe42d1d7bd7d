/*
 * Runs the frame loop and manages the life of game objects and their components. Step starts
 * waiting components, calls Update, fires timers and routines, calls LateUpdate and then carries
 * out queued destructions, with registered systems run by phase in between. The component lists
 * lose an entry by nulling its slot, and CompactComponents closes the holes late in the frame, so
 * stored indexes hold until then. Destroyed objects normally wait in the graveyard until Step
 * clears it, so a hook may destroy its own object.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cassert>

#include "engine/core/CompactList.h"
#include "engine/core/Log.h"
#include "engine/time/Routine.h"
#include "engine/time/Time.h"

namespace engine {
namespace {
// How many places ahead the update walk fetches a component.
constexpr size_t kUpdateLookAhead = 4;
}

Engine::Engine() {
  if (current_) Log::Error("a second engine context was made; the newest one is current");
  current_ = this;
  // The clock and the routine scheduler are shared by all engines, so making one resets them for
  // an older one too.
  Time::Reset();
  Routines().StopAll();
}

Engine::~Engine() {
  // Set first, because it makes the destroy calls below free objects at once when no frame is
  // running. The shutdown callbacks run while the objects still exist.
  shuttingDown_ = true;
  for (auto& fn : shutdown_) fn();
  shutdown_.clear();
  while (!roots_.empty()) DestroyTree(roots_.back());
  Routines().StopAll();
  timers_.clear();
  graveyard_.clear();
  // A newer engine may have become current in the meantime; it is left in place.
  if (current_ == this) current_ = nullptr;
}

Engine::SystemId Engine::AddSystem(Phase phase, std::function<void()> fn) {
  SystemId id = nextSystem_++;
  systems_.push_back(System{id, phase, std::move(fn), true});
  return id;
}

void Engine::RemoveSystem(SystemId id) {
  for (auto& s : systems_)
    if (s.id == id) s.alive = false;
  // While a phase runs, the entry is only marked dead, since erasing would shift the indexes
  // RunPhase walks by; the outermost RunPhase sweeps it out.
  if (systemsRunning_ == 0) std::erase_if(systems_, [](const System& s) { return !s.alive; });
}

void Engine::RunPhase(Phase p) {
  ++systemsRunning_;
  // The count is fixed here, so a system added by a running one is first reached by a later
  // RunPhase call, which may still be in the same frame.
  const size_t n = systems_.size();
  for (size_t i = 0; i < n; ++i) {
    if (!systems_[i].alive || systems_[i].phase != p) continue;
    auto fn = systems_[i].fn;  // the vector may grow while it runs
    fn();
  }
  --systemsRunning_;
  if (systemsRunning_ == 0) std::erase_if(systems_, [](const System& s) { return !s.alive; });
}

void Engine::Run(int frames, float dt) {
  for (int i = 0; i < frames && !quitRequested_; ++i) Step(dt);
}

void Engine::Step(float unscaledDt) {
  inFrame_ = true;
  Time::BeginFrame(unscaledDt);
  RunPhase(Phase::Input);

  StartPending();
  // Components registered during the walk are appended past n and wait for the next frame. One
  // destroyed during the walk leaves a null slot, hence the check below.
  const size_t n = updaters_.size();
  for (size_t i = 0; i < n; ++i) {
    // A crowd's components lie far apart: ask for the one a few places on
    // while this one runs.
    if (i + kUpdateLookAhead < n) __builtin_prefetch(updaters_[i + kUpdateLookAhead]);
    Component* c = updaters_[i];
    if (c && c->ready_) c->Update();
  }
  RunPhase(Phase::Update);

  RunTimers();
  Routines().Tick();
  RunPhase(Phase::Timers);
  RunPhase(Phase::Tweens);
  RunPhase(Phase::Physics);

  const size_t m = lateUpdaters_.size();
  for (size_t i = 0; i < m; ++i) {
    Component* c = lateUpdaters_[i];
    if (c && c->ready_) c->LateUpdate();
  }
  RunPhase(Phase::LateUpdate);

  ProcessDestroyQueue();
  RunPhase(Phase::EndOfFrame);
  // A second pass takes what the EndOfFrame systems destroyed. Only then is the graveyard freed
  // and are the lists compacted, with this frame's update walks over, so Render comes after the
  // cleanup.
  ProcessDestroyQueue();
  graveyard_.clear();
  CompactComponents();
  RunPhase(Phase::Render);
  inFrame_ = false;
}

void Engine::RegisterComponent(Component* c) {
  c->engineIndex_ = components_.size();
  c->createdFrame_ = Time::frameCount();
  components_.push_back(c);
  // An index is queued, not a pointer, so a component destroyed before its Start reads back as
  // null.
  pendingStart_.push_back(c->engineIndex_);
  if (c->wantsUpdate_) {
    c->updateIndex_ = static_cast<uint32_t>(updaters_.size());
    updaters_.push_back(c);
  }
  if (c->wantsLateUpdate_) {
    c->lateIndex_ = static_cast<uint32_t>(lateUpdaters_.size());
    lateUpdaters_.push_back(c);
  }
}

// Slots are nulled, not erased, so running walks and the other components' indexes stay right.
// Each slot is checked to hold this component: an index never assigned fails the range check, and
// a second call changes nothing and counts no second hole.
void Engine::UnregisterComponent(Component* c) {
  if (c->engineIndex_ < components_.size() && components_[c->engineIndex_] == c) {
    components_[c->engineIndex_] = nullptr;
    ++holes_;
  }
  if (c->updateIndex_ < updaters_.size() && updaters_[c->updateIndex_] == c) updaters_[c->updateIndex_] = nullptr;
  if (c->lateIndex_ < lateUpdaters_.size() && lateUpdaters_[c->lateIndex_] == c) lateUpdaters_[c->lateIndex_] = nullptr;
  c->ready_ = false;
}

size_t Engine::componentCount() const { return components_.size() - holes_; }

void Engine::StartPending() {
  // The list is swapped with a kept one so that components waiting for their
  // object to become active cost no allocation each frame; a nested call
  // (a Start that steps the engine) takes a list of its own.
  static std::vector<size_t> kept;
  static int depth = 0;
  std::vector<size_t> own;
  std::vector<size_t>& pending = depth == 0 ? kept : own;
  ++depth;
  pending.clear();
  pending.swap(pendingStart_);
  const int64_t frame = Time::frameCount();
  for (size_t idx : pending) {
    Component* c = idx < components_.size() ? components_[idx] : nullptr;
    if (!c || c->started_ || c->destroyed_) continue;
    // A component made in frame 10 is put back while the frame count is 10 and can start from 11
    // on. Inactive or disabled ones are put back every frame until they qualify.
    if (c->createdFrame_ >= frame || !c->awoken_ || !c->isActiveAndEnabled()) {
      pendingStart_.push_back(idx);
      continue;
    }
    // RefreshReady reads started_, so the flag is set first; the component is then ready for the
    // Update walk of this same frame.
    c->started_ = true;
    c->RefreshReady();
    c->Start();
  }
  --depth;
  pending.clear();
  // Restores creation order. If the Start of component 3 adds component 9 and 5 is then put back,
  // the list reads 9, 5 until sorted.
  std::sort(pendingStart_.begin(), pendingStart_.end());
}

void Engine::CompactComponents() {
  // Waits until at least a quarter of the slots are holes: with 100 slots, 24 holes are left alone
  // and 25 are closed.
  if (holes_ == 0 || holes_ * 4 < components_.size()) return;
  // In place: a frame that destroys many objects allocates nothing here.
  pendingStart_.clear();
  // pendingStart_ holds places in components_, which change here, so it is rebuilt from the
  // components not yet started.
  CloseHoles(components_, [this](Component* c, size_t i) {
    c->engineIndex_ = i;
    if (!c->started_) pendingStart_.push_back(i);
  });
  holes_ = 0;
  CloseHoles(updaters_, [](Component* c, size_t i) { c->updateIndex_ = static_cast<uint32_t>(i); });
  CloseHoles(lateUpdaters_, [](Component* c, size_t i) { c->lateIndex_ = static_cast<uint32_t>(i); });
}

void Engine::AddRoot(GameObject* go) {
  if (go->rootIndex_ < roots_.size() && roots_[go->rootIndex_] == go) return;
  go->rootIndex_ = roots_.size();
  roots_.push_back(go);
}

void Engine::RemoveRoot(GameObject* go) {
  // A place left by another engine's list points elsewhere: only our own entry counts.
  const size_t i = go->rootIndex_;
  // The slot becomes a hole so that other roots keep their places, and holes at the end are
  // popped, so the last entry is never null, as the destructor's loop needs. From A, B, C,
  // removing B leaves A, null, C with one hole; removing C then pops both and leaves A with none.
  if (i >= roots_.size() || roots_[i] != go) return;
  go->rootIndex_ = SIZE_MAX;
  roots_[i] = nullptr;
  ++rootHoles_;
  while (!roots_.empty() && !roots_.back()) {
    roots_.pop_back();
    --rootHoles_;
  }
}

void Engine::CloseRootHoles() const {
  CloseHoles(roots_, [](GameObject* go, size_t i) { go->rootIndex_ = i; });
  rootHoles_ = 0;
}

void Engine::Activate(GameObject* root) {
  if (!root || !root->activeInHierarchy_ || root->destroying_) return;
  // Walks by index because a hook may add components to this list. Slot 0 gets no hooks here.
  for (size_t i = 1; i < root->components_.size(); ++i) {
    Component* c = root->components_[i].get();
    if (c->destroyed_) continue;
    if (!c->awoken_) { c->awoken_ = true; c->Awake(); }
    // Checked anew after Awake, which may have disabled or destroyed the component or deactivated
    // its object.
    if (c->enabled_ && !c->enabledCalled_ && !c->destroyed_ && root->activeInHierarchy_) {
      c->enabledCalled_ = true;
      c->OnEnable();
    }
  }
  auto children = root->transform_->children();
  for (Transform* t : children) Activate(t->gameObject());
}

void Engine::Destroy(Object* obj, float delay) {
  if (!obj) return;
  if (delay > 0.f) {
    // The id is kept, not the pointer, so an object that is gone before its time is simply not
    // found later.
    delayedDestroys_.push_back(DelayedDestroy{obj->id(), Time::timeAsDouble() + delay});
    return;
  }
  // A component destroyed on its own goes at once; objects go at the end of the frame.
  if (auto* c = dynamic_cast<Component*>(obj)) {
    DestroyComponentNow(c);
    return;
  }
  destroyQueue_.push_back(obj->id());
}

void Engine::DestroyImmediate(Object* obj) {
  if (!obj) return;
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    DestroyTree(go);
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    DestroyComponentNow(c);
  }
}

void Engine::ProcessDestroyQueue() {
  // The two lists trade places each round and keep their capacity, so a
  // frame that destroys no more than an earlier one allocates nothing; a
  // nested call (a destruction hook that steps the engine) takes its own.
  std::vector<ObjectId> own;
  std::vector<ObjectId>& q = destroyingNow_ ? own : destroyScratch_;
  const bool outer = !destroyingNow_;
  destroyingNow_ = true;
  // Destruction hooks may queue more objects, so rounds repeat until the queue is empty. After 64
  // rounds the rest stays queued for the next call, which keeps hooks that always queue more from
  // hanging the frame.
  for (int guard = 0; !destroyQueue_.empty() && guard < 64; ++guard) {
    q.clear();
    q.swap(destroyQueue_);
    for (ObjectId id : q)
      if (Object* o = Object::Find(id)) DestroyImmediate(o);
  }
  q.clear();
  if (outer) destroyingNow_ = false;
}

void Engine::Bury(std::unique_ptr<Object> obj) { graveyard_.push_back(std::move(obj)); }

void Engine::DestroyComponentNow(Component* c) {
  if (c->destroyed_) return;
  GameObject* go = c->gameObject_;
  if (go && c == go->transform_) {
    Log::Error("a Transform cannot be destroyed on its own; destroy its object");
    return;
  }
  if (c->enabledCalled_) { c->enabledCalled_ = false; c->OnDisable(); }
  // OnDisable may itself have destroyed this component, in which case the nested call has done the
  // rest.
  if (c->destroyed_) return;
  // Set before OnDestroy, so a destroy request made from that hook returns at once.
  c->destroyed_ = true;
  c->RefreshActive();
  if (c->awoken_) c->OnDestroy();
  Routines().StopOwner(c->id().Packed());
  UnregisterComponent(c);
  c->RetireId();
  if (!go) return;
  auto& list = go->components_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == c) {
      std::unique_ptr<Component> owned = std::move(*it);
      list.erase(it);
      // The caller may be one of this component's own methods, so its memory is kept in the
      // graveyard, except during shutdown outside a frame.
      if (shuttingDown_ && !inFrame_) owned.reset();
      else Bury(std::move(owned));
      break;
    }
  }
}

// Works in passes over the whole subtree: every OnDisable comes before the first OnDestroy, and
// ids are retired only after all hooks have run, so hooks can still reach the other objects of the
// tree. Marking destroying_ while collecting makes nested calls on the same objects return.
void Engine::DestroyTree(GameObject* go) {
  if (!go || go->destroying_) return;
  std::vector<GameObject*> nodes;
  std::vector<GameObject*> stack{go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    if (g->destroying_) continue;
    g->destroying_ = true;
    nodes.push_back(g);
    const auto& ch = g->transform_->children_;
    // Pushed in reverse so that they pop in child order, which lists a parent before its children
    // and the first child's subtree before the second's.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  for (GameObject* g : nodes) {
    for (size_t i = 1; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->destroyed_) continue;
      if (c->enabledCalled_) { c->enabledCalled_ = false; c->OnDisable(); }
    }
  }
  for (GameObject* g : nodes) {
    for (size_t i = 1; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      c->RefreshActive();
      if (c->awoken_) c->OnDestroy();
    }
  }
  // Detach the subtree's root from the live tree.
  if (Transform* p = go->transform_->parent_) p->RemoveChild(go->transform_);
  else RemoveRoot(go);
  go->transform_->DropParentForDestroy();
  for (GameObject* g : nodes) {
    for (auto& c : g->components_) {
      c->destroyed_ = true;
      c->RefreshActive();
      Routines().StopOwner(c->id().Packed());
      UnregisterComponent(c.get());
      c->RetireId();
    }
    g->RetireId();
  }
  for (GameObject* g : nodes) {
    // The nodes are raw pointers up to here; this takes ownership, to free each object now or hand
    // it to the graveyard.
    std::unique_ptr<Object> owned(g);
    if (shuttingDown_ && !inFrame_) owned.reset();
    else Bury(std::move(owned));
  }
}

void Engine::DontDestroyOnLoad(GameObject* go) {
  // The mark goes on the topmost ancestor because DestroySceneObjects looks at roots only, so the
  // whole tree is kept.
  Transform* t = go->transform_;
  while (t->parent_) t = t->parent_;
  t->gameObject()->sceneHandle_ = kKeptSceneHandle;
}

void Engine::DestroySceneObjects(int sceneHandle, bool includeKept) {
  // A copy, since DestroyTree changes roots_ during the walk.
  const std::vector<GameObject*> list = roots();
  for (GameObject* r : list) {
    if (r->sceneHandle_ == sceneHandle || (includeKept && r->sceneHandle_ == kKeptSceneHandle)) DestroyTree(r);
  }
}

void Engine::Invoke(Component* target, std::string_view method, float delay, float rate, bool repeating) {
  if (!target) return;
  const std::string_view name = target->Methods().FindName(method);
  if (name.empty()) {
    Log::Warning("Invoke: '", target->TypeName(), "' has no method '", method, "'");
    return;
  }
  // Stores the name returned by the method table, as the caller's view may not outlive the call. A
  // negative delay counts as zero.
  timers_.push_back(Timer{Ref<Component>(target), name, Time::timeAsDouble() + std::max(0.f, delay),
                          rate, repeating, true});
}

void Engine::CancelInvoke(Component* target, std::string_view method, bool all) {
  // Only marks the timers, so a method may cancel its own repeating timer while RunTimers is
  // calling it; RunTimers erases them after its walk.
  for (auto& t : timers_)
    if (t.alive && t.target.id() == target->id() && (all || t.method == method)) t.alive = false;
}

bool Engine::IsInvoking(const Component* target, std::string_view method, bool any) const {
  for (const auto& t : timers_)
    if (t.alive && t.target.id() == target->id() && (any || t.method == method)) return true;
  return false;
}

void Engine::RunTimers() {
  const double now = Time::timeAsDouble();
  const size_t n = timers_.size();
  for (size_t i = 0; i < n; ++i) {
    // A repeating timer catches up on missed calls, at most 16 a frame. Due at 1.0 with rate 0.25
    // and the clock at 1.6, it fires for 1.0, 1.25 and 1.5 and is left due at 1.75. With a rate of
    // zero or less it fires once a frame.
    for (int fired = 0; fired < 16; ++fired) {
      Timer& t = timers_[i];
      if (!t.alive || t.due > now) break;
      Component* c = t.target.get();
      if (!c) { t.alive = false; break; }
      const std::string_view method = t.method;
      if (!t.repeating) t.alive = false;
      else t.due += t.rate > 0.f ? t.rate : 1e-6;
      bool repeatingEveryFrame = t.repeating && t.rate <= 0.f;
      c->CallMethod(method);  // may add timers: `t` is not used after this
      if (repeatingEveryFrame) break;
    }
  }
  std::erase_if(timers_, [](const Timer& t) { return !t.alive; });

  for (auto& d : delayedDestroys_) {
    if (d.due <= now) {
      // Due targets join the ordinary queue, which Step empties later in this frame; the cleared
      // id marks the entry for erasing.
      destroyQueue_.push_back(d.target);
      d.target = {};
    }
  }
  std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return !d.target; });
}

}  // namespace engine
