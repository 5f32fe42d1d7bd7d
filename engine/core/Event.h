#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

// The subscriber's side of an Event: adding and removing handlers, and
// whether any are there. A class that owns an event hands out this view, so
// that only the owner raises it.
//
// Handlers may add or remove handlers (themselves too) while the event is
// being raised: the raise walks the handlers present when it began, and a
// handler removed meanwhile is not called. A handler added with an owner is
// skipped, and dropped, once the owner is gone.
template <class... Args>
class EventView {
 public:
  using Handler = std::function<void(Args...)>;
  using Handle = uint64_t;

  Handle Add(Handler h) { return AddEntry(std::move(h), ObjectId{}, false); }
  Handle Add(const Object* owner, Handler h) {
    return AddEntry(std::move(h), owner ? owner->id() : ObjectId{}, owner != nullptr);
  }

  void Remove(Handle h) {
    ForEach([this, h](Entry& e) {
      if (e.handle == h) Drop(e);
    });
    Settle();
  }
  // Removes every handler added with this owner.
  void RemoveOwner(const Object* owner) {
    if (!owner) return;
    const ObjectId id = owner->id();
    ForEach([this, id](Entry& e) {
      if (e.owned && e.owner == id) Drop(e);
    });
    Settle();
  }
  // Handlers not removed yet (one whose owner has gone counts until a raise
  // or a removal finds it gone).
  size_t Count() const { return live_; }
  bool Empty() const { return live_ == 0; }

 protected:
  EventView() = default;
  EventView(const EventView& o) { CopyFrom(o); }
  EventView& operator=(const EventView& o) {
    if (this != &o) CopyFrom(o);
    return *this;
  }
  ~EventView() = default;

  struct Entry {
    Handle handle;
    Handler fn;
    ObjectId owner;
    bool owned = false;
    bool alive = true;
  };

  void Drop(Entry& e) {
    if (!e.alive) return;
    e.alive = false;
    --live_;
  }
  template <class F>
  void ForEach(F&& f) {
    for (Entry& e : entries_) f(e);
    for (auto& e : added_) f(*e);
  }
  // Once no raise is running: handlers added during raises join the list and
  // removed ones leave it.
  void Settle() {
    if (raising_ > 0) return;
    if (!added_.empty()) {
      for (auto& e : added_) entries_.push_back(std::move(*e));
      added_.clear();
    }
    if (entries_.size() > live_) std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
  }

  // First, so that raising an event with no handlers reads only the start
  // of it (a state machine's state keeps its update counts next to it).
  size_t live_ = 0;
  // While a raise runs the list itself never grows or shrinks, so the raise
  // calls each handler where it is stored; handlers added meanwhile wait in
  // `added_`, each in a place of its own that stays put as the list grows.
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<Entry>> added_;
  Handle next_ = 0;
  int raising_ = 0;

 private:
  Handle AddEntry(Handler h, ObjectId owner, bool owned) {
    const Handle id = ++next_;
    Entry e{id, std::move(h), owner, owned, true};
    if (raising_ > 0) {
      added_.push_back(std::make_unique<Entry>(std::move(e)));
    } else {
      entries_.push_back(std::move(e));
    }
    ++live_;
    return id;
  }
  void CopyFrom(const EventView& o) {
    entries_ = o.entries_;
    for (const auto& e : o.added_) entries_.push_back(*e);
    added_.clear();
    live_ = o.live_;
    next_ = o.next_;
    raising_ = 0;
    std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
  }
};

// Multicast callback; see EventView for what handlers may do meanwhile.
template <class... Args>
class Event : public EventView<Args...> {
  using Base = EventView<Args...>;
  using typename Base::Entry;

 public:
  using typename Base::Handle;
  using typename Base::Handler;

  // The subscriber's side, for an owner that keeps the raising to itself.
  EventView<Args...>& view() { return *this; }

  void Clear() {
    this->ForEach([this](Entry& e) { this->Drop(e); });
    this->Settle();
  }

  void Raise(Args... args) {
    if (this->live_ == 0) return;
    ++this->raising_;
    const size_t n = this->entries_.size();
    const size_t m = this->added_.size();
    for (size_t i = 0; i < n + m; ++i) {
      Entry& e = i < n ? this->entries_[i] : *this->added_[i - n];
      if (!e.alive) continue;
      if (e.owned && !Object::Find(e.owner)) {
        this->Drop(e);
        continue;
      }
      e.fn(args...);
    }
    --this->raising_;
    this->Settle();
  }
  void operator()(Args... args) { Raise(args...); }
};

}  // namespace engine
