#pragma once
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace engine {

// The one engine context: the scene tree's roots, the creation-ordered list
// of components, delayed calls, end-of-frame destruction and the frame loop.
// Subsystems (input, HTTP, tweens, physics, drawing) hook into the loop as
// systems of a phase.
class Engine {
 public:
  enum class Phase {
    Input,        // poll the window, input and HTTP
    Update,       // after components' Start and Update
    Timers,       // after delayed calls and routines
    Tweens,
    Physics,      // trigger contacts
    LateUpdate,   // after components' LateUpdate
    EndOfFrame,   // after destruction and scene loads
    Render,
  };
  using SystemId = int;

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The newest engine context made and not yet destroyed (one at a time is
  // expected; a second one made is logged and becomes current).
  static Engine& Current() {
    assert(current_ && "no engine context");
    return *current_;
  }
  static bool HasCurrent() { return current_ != nullptr; }

  // Runs one frame of `unscaledDt` seconds.
  void Step(float unscaledDt);
  // Runs `frames` frames of `dt` seconds each.
  void Run(int frames, float dt);

  SystemId AddSystem(Phase phase, std::function<void()> fn);
  void RemoveSystem(SystemId id);
  // Called when the engine context is torn down, before objects are destroyed.
  void OnShutdown(std::function<void()> fn) { shutdown_.push_back(std::move(fn)); }

  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  // True from the start of the destructor: services must not attach new
  // per-engine state (or shutdown hooks) any more.
  bool shuttingDown() const { return shuttingDown_; }

  // The scene roots in the order they became roots.
  const std::vector<GameObject*>& roots() const {
    if (rootHoles_ > 0) CloseRootHoles();
    return roots_;
  }
  int activeSceneHandle() const { return activeScene_; }
  void SetActiveSceneHandle(int h) { activeScene_ = h; }
  static constexpr int kKeptSceneHandle = -1;  // objects kept across scene loads

  // While set, AddComponent runs no hooks; the template loader runs them
  // once the whole tree has its fields.
  void SuspendLifecycle(bool s) { suspendLifecycle_ = s; }
  bool lifecycleSuspended() const { return suspendLifecycle_; }
  // Runs Awake and OnEnable on a subtree built while hooks were suspended.
  void Activate(GameObject* root);

  void Destroy(Object* obj, float delay);
  void DestroyImmediate(Object* obj);
  void DontDestroyOnLoad(GameObject* go);
  // Destroys every root object of a scene handle now (scene unloads).
  void DestroySceneObjects(int sceneHandle, bool includeKept = false);

  // Delayed calls by name.
  void Invoke(Component* target, std::string_view method, float delay, float rate, bool repeating);
  void CancelInvoke(Component* target, std::string_view method, bool all);
  bool IsInvoking(const Component* target, std::string_view method, bool any) const;

  size_t componentCount() const;

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;

  static inline Engine* current_ = nullptr;

  struct System { SystemId id; Phase phase; std::function<void()> fn; bool alive; };
  struct Timer {
    Ref<Component> target;
    std::string_view method;  // the name as kept by the class's method table
    double due;
    float rate;
    bool repeating;
    bool alive;
  };
  struct DelayedDestroy { ObjectId target; double due; };

  void RunPhase(Phase p);
  void RegisterComponent(Component* c);
  void UnregisterComponent(Component* c);
  void AddRoot(GameObject* go);
  void RemoveRoot(GameObject* go);
  void CloseRootHoles() const;
  void StartPending();
  void RunTimers();
  void ProcessDestroyQueue();
  void CompactComponents();
  void DestroyTree(GameObject* go);
  void DestroyComponentNow(Component* c);
  void Bury(std::unique_ptr<Object> obj);

  // A root that leaves nulls its place (the end is trimmed at once), so
  // destroying many roots in a frame moves nothing; the places are closed,
  // in order, when the list is next read.
  mutable std::vector<GameObject*> roots_;
  mutable size_t rootHoles_ = 0;
  std::vector<Component*> components_;  // creation order; null where destroyed
  std::vector<Component*> updaters_;    // those that override Update, creation order
  std::vector<Component*> lateUpdaters_;
  std::vector<size_t> pendingStart_;    // indices into components_
  size_t holes_ = 0;
  std::vector<System> systems_;
  SystemId nextSystem_ = 1;
  int systemsRunning_ = 0;
  std::vector<Timer> timers_;
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<ObjectId> destroyQueue_;
  std::vector<ObjectId> destroyScratch_;  // the round being destroyed
  bool destroyingNow_ = false;
  std::vector<std::unique_ptr<Object>> graveyard_;  // freed at the end of the frame
  std::vector<std::function<void()>> shutdown_;
  int activeScene_ = 0;
  bool suspendLifecycle_ = false;
  bool quitRequested_ = false;
  bool inFrame_ = false;
  bool shuttingDown_ = false;
};

}  // namespace engine
