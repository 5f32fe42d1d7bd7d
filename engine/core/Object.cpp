/*
 * Gives each object an id from one process-wide slot table, through which Find tells live objects
 * from ended ones. Retiring an id clears its slot and raises the generation, so old ids stop
 * matching when the slot is reused.
 */
#include "engine/core/Object.h"

#include <vector>

namespace engine {
namespace {
struct Slot {
  Object* object = nullptr;
  uint32_t generation = 1;
};
struct Registry {
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used: the empty id
  std::vector<uint32_t> free;
  size_t live = 0;
};
Registry& Reg() {
  static Registry r;
  return r;
}
}  // namespace

Object::Object() {
  Registry& r = Reg();
  uint32_t index;
  if (!r.free.empty()) {
    index = r.free.back();
    r.free.pop_back();
  } else {
    index = static_cast<uint32_t>(r.slots.size());
    r.slots.push_back(Slot{});
  }
  r.slots[index].object = this;
  id_ = ObjectId{index, r.slots[index].generation};
  ++r.live;
}

Object::~Object() { RetireId(); }

void Object::RetireId() {
  if (retired_) return;
  retired_ = true;
  // Runs before the slot is cleared, so Find still returns the object inside the hook.
  if (watched_ && retireHook_) retireHook_(this);
  Registry& r = Reg();
  Slot& s = r.slots[id_.index];
  s.object = nullptr;
  // Skipping 0 on wraparound keeps generation 0 from matching a slot.
  if (++s.generation == 0) s.generation = 1;
  r.free.push_back(id_.index);
  --r.live;
}

Object* Object::Find(ObjectId id) {
  if (id.index == 0) return nullptr;
  Registry& r = Reg();
  if (id.index >= r.slots.size()) return nullptr;
  const Slot& s = r.slots[id.index];
  return s.generation == id.generation ? s.object : nullptr;
}

size_t Object::LiveCount() { return Reg().live; }

}  // namespace engine
