#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

// Multicast callback. Handlers may add or remove handlers (themselves too)
// while the event is being raised: the raise walks the handlers present when
// it began, and a handler removed meanwhile is not called.
// A handler added with an owner is skipped, and dropped, once the owner is gone.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Handle = uint64_t;

  Handle Add(Handler h) { return AddEntry(std::move(h), ObjectId{}); }
  Handle Add(const Object* owner, Handler h) { return AddEntry(std::move(h), owner ? owner->id() : ObjectId{}, owner != nullptr); }

  void Remove(Handle h) {
    for (auto& e : entries_)
      if (e.handle == h) e.alive = false;
    Compact();
  }
  // Removes every handler added with this owner.
  void RemoveOwner(const Object* owner) {
    if (!owner) return;
    for (auto& e : entries_)
      if (e.owned && e.owner == owner->id()) e.alive = false;
    Compact();
  }
  void Clear() {
    for (auto& e : entries_) e.alive = false;
    Compact();
  }
  size_t Count() const {
    size_t n = 0;
    for (const auto& e : entries_) n += e.alive ? 1 : 0;
    return n;
  }
  bool Empty() const { return Count() == 0; }

  void Raise(Args... args) {
    ++raising_;
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
      if (!entries_[i].alive) continue;
      if (entries_[i].owned && !Object::Find(entries_[i].owner)) {
        entries_[i].alive = false;
        continue;
      }
      // Hold a reference: the handler may add handlers and so move the vector.
      std::shared_ptr<Handler> h = entries_[i].fn;
      (*h)(args...);
    }
    --raising_;
    Compact();
  }
  void operator()(Args... args) { Raise(args...); }

 private:
  struct Entry {
    Handle handle;
    std::shared_ptr<Handler> fn;
    ObjectId owner;
    bool owned = false;
    bool alive = true;
  };
  Handle AddEntry(Handler h, ObjectId owner, bool owned = false) {
    Handle id = ++next_;
    entries_.push_back(Entry{id, std::make_shared<Handler>(std::move(h)), owner, owned, true});
    return id;
  }
  void Compact() {
    if (raising_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
  }

  std::vector<Entry> entries_;
  Handle next_ = 0;
  int raising_ = 0;
};

}  // namespace engine
