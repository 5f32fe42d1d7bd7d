/*
 * Runs coroutines over many frames. An awaiter such as Seconds writes a RoutineWait into the
 * promise of the routine that suspends; Tick checks the wait of the innermost routine in each live
 * entry and resumes it when ready. A routine that ends hands control to the parent awaiting it.
 * Stopping only marks entries; their frames are destroyed by Compact or at the end of Resume.
 */
#include "engine/time/Routine.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace engine {

bool RoutineWait::Ready() const {
  const TimeState& t = Time::State();
  switch (kind) {
    case Kind::None: return true;
    // Strictly greater: a wait begun in frame 10 is ready from frame 11.
    case Kind::NextFrame: return t.frameCount > frame;
    case Kind::ScaledUntil: return t.time >= until;
    case Kind::RealUntil: return t.unscaledTime >= until;
    case Kind::Predicate: return !predicate || predicate();
  }
  return true;
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  p.done = true;
  if (p.continuation) {
    auto parent = Handle::from_address(p.continuation.address());
    // Unlinked first, so the search for the innermost routine stops at the parent. Returning the
    // parent's handle resumes it within the same resume call.
    parent.promise().child = {};
    return p.continuation;
  }
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  try {
    // Rethrown only to tell the types apart. Nothing escapes, so the routine then reaches its
    // final suspend and a waiting parent goes on.
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[error] routine ended by exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[error] routine ended by an unknown exception\n");
  }
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  auto& w = h.promise().wait;
  w = RoutineWait{};
  w.kind = RoutineWait::Kind::NextFrame;
  w.frame = Time::frameCount();
}

void Seconds::await_suspend(Routine::Handle h) const noexcept {
  auto& w = h.promise().wait;
  // Resets the whole wait so nothing of the previous one remains. At time 10 with seconds 2, until
  // becomes 12.
  w = RoutineWait{};
  w.kind = RoutineWait::Kind::ScaledUntil;
  w.until = Time::timeAsDouble() + seconds;
}

void RealSeconds::await_suspend(Routine::Handle h) const noexcept {
  auto& w = h.promise().wait;
  w = RoutineWait{};
  w.kind = RoutineWait::Kind::RealUntil;
  w.until = Time::unscaledTimeAsDouble() + seconds;
}

void WaitUntil::await_suspend(Routine::Handle h) {
  auto& w = h.promise().wait;
  w = RoutineWait{};
  w.kind = RoutineWait::Kind::Predicate;
  w.predicate = std::move(predicate);
}

RoutineScheduler::~RoutineScheduler() { StopAll(); Compact(); }

RoutineScheduler::Id RoutineScheduler::Start(Routine routine, uint64_t owner) {
  if (!routine.valid()) return 0;
  Entry e;
  e.handle = routine.Release();
  e.owner = owner;
  e.id = nextId_++;
  // 0 is what Start returns for an invalid routine, so the counter skips it on wrapping.
  if (nextId_ == 0) nextId_ = 1;
  entries_.push_back(e);
  Id id = e.id;
  // Runs the routine up to its first wait before Start returns, so it may already have finished.
  Resume(entries_.size() - 1);
  return id;
}

void RoutineScheduler::Resume(size_t index) {
  // Resume the innermost awaited routine; finishing it continues its parent.
  Routine::Handle leaf = entries_[index].handle;
  while (leaf.promise().child) leaf = leaf.promise().child;
  Id id = entries_[index].id;
  ++running_;
  leaf.resume();
  --running_;
  // entries_ may have grown during the resume; find the entry again by id.
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.id != id) continue;
    // A routine that stopped itself was only marked while it ran; now that it is suspended its
    // frame can be destroyed.
    if (e.handle && (e.cancelled || e.handle.promise().done)) {
      e.handle.destroy();
      e.handle = {};
      needsCompact_ = true;
    }
    break;
  }
  if (running_ == 0 && needsCompact_) Compact();
}

void RoutineScheduler::Stop(Id id) {
  for (auto& e : entries_) {
    if (e.id == id && e.handle) {
      e.cancelled = true;
      needsCompact_ = true;
    }
  }
  if (running_ == 0) Compact();
}

void RoutineScheduler::StopOwner(uint64_t owner) {
  for (auto& e : entries_) {
    if (e.owner == owner && e.handle) {
      e.cancelled = true;
      needsCompact_ = true;
    }
  }
  if (running_ == 0) Compact();
}

void RoutineScheduler::StopAll() {
  for (auto& e : entries_) e.cancelled = true;
  needsCompact_ = true;
  if (running_ == 0) Compact();
}

bool RoutineScheduler::IsRunning(Id id) const {
  for (const auto& e : entries_)
    if (e.id == id) return e.handle && !e.cancelled && !e.handle.promise().done;
  return false;
}

size_t RoutineScheduler::Count() const {
  size_t n = 0;
  for (const auto& e : entries_)
    if (e.handle && !e.cancelled) ++n;
  return n;
}

void RoutineScheduler::Tick() {
  ticking_ = true;
  // Fixed up front, so routines started during this pass, which Start has already run once, wait
  // for the next Tick.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count && i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.handle || e.cancelled) continue;
    Routine::Handle leaf = e.handle;
    while (leaf.promise().child) leaf = leaf.promise().child;
    if (!leaf.promise().wait.Ready()) continue;
    Resume(i);
  }
  ticking_ = false;
  Compact();
}

void RoutineScheduler::Compact() {
  // Erasing entries during a Tick would shift the indexes its loop relies on.
  if (running_ != 0 || ticking_) return;
  needsCompact_ = false;
  // Destroying a frame may stop other routines; collect first, then destroy.
  std::vector<Routine::Handle> dead;
  for (auto& e : entries_) {
    if (e.handle && (e.cancelled || e.handle.promise().done)) {
      dead.push_back(e.handle);
      e.handle = {};
    }
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle; }),
                 entries_.end());
  for (auto h : dead) h.destroy();
}

RoutineScheduler& Routines() {
  static RoutineScheduler scheduler;
  return scheduler;
}

}  // namespace engine
