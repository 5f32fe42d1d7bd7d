#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/time/Time.h"

namespace engine {

// What a suspended routine is waiting for.
struct RoutineWait {
  enum class Kind { None, NextFrame, ScaledUntil, RealUntil, Predicate };
  Kind kind = Kind::None;
  int64_t frame = 0;
  double until = 0.0;
  std::function<bool()> predicate;

  bool Ready() const;
};

// A routine: a C++20 coroutine that returns Routine. It runs synchronously up
// to its first wait when started, and is then resumed by the scheduler.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineWait wait;
    Handle child;                       // the nested routine this one awaits
    std::coroutine_handle<> continuation;  // the routine awaiting this one
    bool done = false;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { Reset(); h_ = std::exchange(o.h_, {}); }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.promise().done; }
  Handle Release() { return std::exchange(h_, {}); }

  // co_await of a nested routine: it starts at once, and the awaiting routine
  // goes on when it has finished.
  bool await_ready() const noexcept { return !h_ || h_.promise().done; }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept {
    parent.promise().child = h_;
    h_.promise().continuation = parent;
    return h_;
  }
  void await_resume() const noexcept {}

 private:
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// Waits. `co_await NextFrame{}`, `co_await Seconds{1.5f}` (scaled clock),
// `co_await RealSeconds{1.f}` (unscaled clock), `co_await WaitUntil{pred}`.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct Seconds {
  float seconds = 0.f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct RealSeconds {
  float seconds = 0.f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate && predicate(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

// Runs routines. Each has an owner token; stopping an owner destroys its
// routines (a routine that is running right now goes when it next suspends).
class RoutineScheduler {
 public:
  using Id = uint32_t;

  ~RoutineScheduler();
  // Starts the routine and runs it to its first wait. Returns its id (0 when
  // the routine was empty); a routine that finished at once is not kept.
  Id Start(Routine routine, uint64_t owner);
  void Stop(Id id);
  void StopOwner(uint64_t owner);
  void StopAll();
  bool IsRunning(Id id) const;
  size_t Count() const;
  // Resumes every routine whose wait is over. Routines started during the
  // tick wait for the next one.
  void Tick();

 private:
  struct Entry {
    Routine::Handle handle;
    uint64_t owner = 0;
    Id id = 0;
    bool cancelled = false;
  };
  void Resume(size_t index);
  void Compact();

  std::vector<Entry> entries_;
  Id nextId_ = 1;
  int running_ = 0;  // depth of resumes in progress
  bool ticking_ = false;
  bool needsCompact_ = false;
};

// The scheduler of the current engine context.
RoutineScheduler& Routines();

}  // namespace engine
