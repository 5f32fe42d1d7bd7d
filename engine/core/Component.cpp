#include "engine/core/Component.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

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

namespace {
// Size-class pools. Blocks are never given back to the system, only reused.
// Sanitizer builds use the plain allocator so that misuse stays visible.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kGranule = 16;
// Big enough for the largest of a crowd's components (an enemy).
constexpr std::size_t kMaxPooled = 2048;
// Blocks are cut 128 at a time, fewer for large ones (no chunk above 64 KB).
constexpr std::size_t kBlocksPerChunk = 128;
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
struct FreeBlock { FreeBlock* next; };
struct Pools {
  FreeBlock* free[kMaxPooled / kGranule + 1] = {};
  // Chunks are cut from slabs of whole huge pages: a pass over thousands of
  // components then finds their addresses in a handful of translation
  // entries instead of one small page each.
  char* slab = nullptr;
  std::size_t slabLeft = 0;
};
Pools& ThePools() {
  static Pools p;
  return p;
}
constexpr std::size_t kSlab = std::size_t{2} << 20;

char* TakeChunk(Pools& pools, std::size_t bytes) {
  bytes = (bytes + 63) & ~std::size_t{63};
  if (pools.slabLeft < bytes) {
    void* slab = ::operator new(kSlab, std::align_val_t{kSlab});
#ifdef MADV_HUGEPAGE
    madvise(slab, kSlab, MADV_HUGEPAGE);
#endif
    pools.slab = static_cast<char*>(slab);
    pools.slabLeft = kSlab;
  }
  char* chunk = pools.slab;
  pools.slab += bytes;
  pools.slabLeft -= bytes;
  return chunk;
}

// A block longer than a cache line takes whole lines: it starts on one, and
// an object of n lines spans n of them, not n + 1.
constexpr std::size_t BlockSize(std::size_t size) {
  return size > 64 ? (size + 63) & ~std::size_t{63} : std::max(size, kGranule);
}
}  // namespace

void* Component::operator new(std::size_t size) {
  size = BlockSize(size);
  if (!kPooled || size > kMaxPooled) return ::operator new(size);
  std::size_t cls = (size + kGranule - 1) / kGranule;
  Pools& pools = ThePools();
  FreeBlock*& head = pools.free[cls];
  if (!head) {
    std::size_t block = cls * kGranule;
    const std::size_t blocks = std::min(kBlocksPerChunk, kChunkBytes / block);
    char* chunk = TakeChunk(pools, block * blocks);
    for (std::size_t i = blocks; i-- > 0;) {
      auto* b = reinterpret_cast<FreeBlock*>(chunk + i * block);
      b->next = head;
      head = b;
    }
  }
  FreeBlock* b = head;
  head = b->next;
  return b;
}

void Component::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  size = BlockSize(size);
  if (!kPooled || size > kMaxPooled) {
    ::operator delete(p);
    return;
  }
  std::size_t cls = (size + kGranule - 1) / kGranule;
  auto* b = static_cast<FreeBlock*>(p);
  b->next = ThePools().free[cls];
  ThePools().free[cls] = b;
}

const std::string& Component::name() const {
  static const std::string empty;
  return gameObject_ ? gameObject_->name() : empty;
}

void Component::RefreshActive() {
  activeAndEnabled_ = enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::RefreshReady() {
  RefreshActive();
  ready_ = started_ && enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  enabled_ = enabled;
  RefreshReady();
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
