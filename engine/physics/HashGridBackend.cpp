#include "engine/physics/HashGridBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Lanes4.h"

namespace engine {
namespace {

HashGridBackend* g_watching = nullptr;  // the backend whose watch tags transforms carry

bool Finite(const Aabb& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

uint32_t LayerBitOf(const Collider* c) { return 1u << static_cast<uint32_t>(c->gameObject()->layer()); }

using namespace lanes4;

// On a visitor handed to the cell walks, which run it for every entry they
// reach: the compiler otherwise gives up inlining it once the walk is large.
#if defined(__GNUC__)
#define SK_INLINE __attribute__((always_inline))
#define SK_NOINLINE __attribute__((noinline))
#else
#define SK_INLINE
#define SK_NOINLINE
#endif

// A second dense query path for processors with SSE4.1 and POPCNT, chosen
// at run time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define SK_WIDE_LANES 1
#else
#define SK_WIDE_LANES 0
#endif

// The cell of a coordinate counted in cells: its floor, held within a
// billion cells either way; without branches (queries do this per row).
int32_t FloorCell(float t) {
  t = t < -1.0e9f ? -1.0e9f : t;
  t = t > 1.0e9f ? 1.0e9f : t;
  const int32_t i = static_cast<int32_t>(t);
  return i - static_cast<int32_t>(static_cast<float>(i) > t);
}

#if SK_WIDE_LANES
bool WideLanesRun() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
}
const bool g_wideLanesRun = WideLanesRun();
bool g_wideLanes = g_wideLanesRun;
#endif

template <class T, class Less>
void SortSmall(std::vector<T>& v, Less less) {
  if (v.size() < 24) {
    for (size_t i = 1; i < v.size(); ++i) {
      T x = v[i];
      size_t j = i;
      for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
      v[j] = x;
    }
  } else {
    std::sort(v.begin(), v.end(), less);
  }
}

}  // namespace

bool HashGridBackend::UseWideLanes(bool on) {
#if SK_WIDE_LANES
  g_wideLanes = on && g_wideLanesRun;
  return g_wideLanes;
#else
  (void)on;
  return false;
#endif
}

HashGridBackend::HashGridBackend(float cellSize) {
  if (!std::isfinite(cellSize) || cellSize <= 0.f) {
    Log::Warning("physics grid cell size ", cellSize, " refused; using 4");
    cellSize = 4.f;
  }
  cell_ = cellSize;
  invCell_ = 1.f / cellSize;
  denseCell_ = denseColumn_ = cellSize;
  denseInv_ = denseColumnInv_ = invCell_;
  table_.resize(256);
  tableMask_ = 255;
  layerEpoch_ = GameObject::layerChangeCount();
  g_watching = this;
  Transform::SetWatchHook(&HashGridBackend::OnTransformChanged);
}

HashGridBackend::~HashGridBackend() {
  for (auto& p : proxies_)
    if (p.collider && p.transform) p.transform->SetWatchTag(0);
  if (g_watching == this) g_watching = nullptr;
}

void HashGridBackend::OnTransformChanged(Transform* t, uint32_t tag) {
  HashGridBackend* self = g_watching;
  if (!self) return;
  int32_t i = static_cast<int32_t>(tag) - 1;
  while (i >= 0 && static_cast<size_t>(i) < self->proxies_.size()) {
    Proxy& p = self->proxies_[static_cast<size_t>(i)];
    if (!p.collider || p.transform != t) break;
    self->Enqueue(i);
    i = p.nextOnTransform;
  }
}

void HashGridBackend::Enqueue(int32_t index) {
  Proxy& p = proxies_[static_cast<size_t>(index)];
  if (p.queued) return;
  p.queued = true;
  dirty_.push_back(index);
}

int32_t HashGridBackend::CellCoord(float v) const { return FloorCell(v * invCell_); }

uint32_t HashGridBackend::Slot(int32_t x, int32_t z) const {
  uint64_t k = (uint64_t(uint32_t(x)) << 32) | uint32_t(z);
  k *= 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(k >> 40) & tableMask_;
}

int32_t HashGridBackend::FindCell(int32_t x, int32_t z) const {
  for (uint32_t i = Slot(x, z);; i = (i + 1) & tableMask_) {
    const Cell& cell = table_[i];
    if (!cell.used) return -1;
    if (cell.x == x && cell.z == z) return static_cast<int32_t>(i);
  }
}

void HashGridBackend::CellMoved(uint32_t slot) {
  for (const Entry& e : table_[slot].entries) proxies_[e.proxy].cell = static_cast<int32_t>(slot);
}

// The table doubles at half load, in storage reserved when colliders come
// (StockLists), so a crowd spreading out mid-frame allocates nothing.
void HashGridBackend::GrowTable() {
  movedCells_.clear();
  for (Cell& c : table_) {
    if (!c.used) continue;
    movedCells_.push_back(std::move(c));
    c = Cell{};
  }
  table_.resize(table_.size() * 2);
  tableMask_ = static_cast<uint32_t>(table_.size() - 1);
  for (Cell& c : movedCells_) {
    uint32_t i = Slot(c.x, c.z);
    while (table_[i].used) i = (i + 1) & tableMask_;
    table_[i] = std::move(c);
    CellMoved(i);
  }
  movedCells_.clear();
}

int32_t HashGridBackend::AddCell(int32_t x, int32_t z) {
  if ((usedCells_ + 1) * 2 > table_.size()) GrowTable();
  uint32_t i = Slot(x, z);
  while (table_[i].used) i = (i + 1) & tableMask_;
  Cell& cell = table_[i];
  cell.x = x;
  cell.z = z;
  cell.used = true;
  cell.entries = TakeList(0);
  ++usedCells_;
  if (spanMaxX_ < spanMinX_) {
    spanMinX_ = spanMaxX_ = x;
    spanMinZ_ = spanMaxZ_ = z;
  } else {
    spanMinX_ = std::min(spanMinX_, x);
    spanMaxX_ = std::max(spanMaxX_, x);
    spanMinZ_ = std::min(spanMinZ_, z);
    spanMaxZ_ = std::max(spanMaxZ_, z);
  }
  return static_cast<int32_t>(i);
}

namespace {

// A cell list's storage comes in tiers: tier t holds kFirstListSize << t
// entries. A full list moves up a tier (where it is then half full), and a
// list fallen to a quarter of its tier moves down one (half full again), so
// a list above the first tier always holds more than a quarter of its
// tier's size. With P collider slots, at most P lists are in the first tier
// and at most P / (size / 4 + 1) in any other: a stock of that many per
// tier, up to the first tier that holds P, serves every spread of the
// colliders over the cells.
constexpr size_t kFirstListSize = 8;

size_t TierSize(size_t tier) { return kFirstListSize << tier; }

size_t TierOf(size_t capacity) {
  size_t tier = 0;
  while (TierSize(tier + 1) <= capacity) ++tier;
  return tier;
}

size_t TierBound(size_t tier, size_t slots) { return tier == 0 ? slots : slots / (TierSize(tier) / 4 + 1); }

// Room for at least n, growing geometrically (reserving as colliders come one by one).
template <class V>
void ReserveFor(V& v, size_t n) {
  if (v.capacity() < n) v.reserve(std::max(n, 2 * v.capacity()));
}

}  // namespace

// Brings the stock of list storage, the table's room and the buffers a Sync
// fills up to what the collider slots can need at once.
// The stock is made in batches, for slots in steps of 256: storage made in
// one go lies together instead of between each collider's own objects.
void HashGridBackend::StockLists() {
  if (proxies_.size() <= stockedFor_) return;
  const size_t slots = (proxies_.size() + 255) / 256 * 256;
  stockedFor_ = slots;
  for (size_t tier = 0;; ++tier) {
    if (spareLists_.size() <= tier) {
      spareLists_.emplace_back();
      listsMade_.push_back(0);
    }
    const size_t want = TierBound(tier, slots);
    ReserveFor(spareLists_[tier], want);
    for (; listsMade_[tier] < want; ++listsMade_[tier]) {
      spareLists_[tier].emplace_back();
      spareLists_[tier].back().reserve(TierSize(tier));
    }
    if (TierSize(tier) >= slots) break;
  }
  size_t cells = table_.size();
  while (cells < 2 * slots) cells *= 2;
  ReserveFor(table_, cells);
  ReserveFor(movedCells_, cells / 2);
  ReserveFor(dirty_, slots);
  ReserveFor(triggers_, slots);
  ReserveFor(oversize_, slots);
  // A query or cast finds each collider at most once.
  ReserveFor(overlapScratch_, slots);
  ReserveFor(castScratch_, slots);
  // Touching pairs have no bound short of triggers times colliders (a heap
  // of triggers on one spot touches every body there): room for as many
  // pairs as colliders, beyond which the list grows as it must.
  ReserveFor(pairScratch_, slots);
  // The dense copy: a rectangle of at most max(4096, 8 entries) cells.
  ReserveFor(denseStart_, std::max<size_t>(4096, 8 * slots) + 1);
  for (auto* v : {&denseCx_, &denseCz_, &denseReach_}) ReserveFor(*v, slots + kDenseStep);
  ReserveFor(denseLayer_, slots + kDenseStep);
  for (auto* v : {&denseYLo_, &denseYHi_}) ReserveFor(*v, slots + kDenseStep);
  ReserveFor(denseHit_, slots);
  ReserveFor(denseBin_, slots);
  // A still crowd's candidate lists: as many cells as the dense copy may
  // have, a bounded number of blocks (their pages are touched only when a
  // crowd stands still long enough for the lists).
  ReserveFor(candStart_, std::max<size_t>(4096, 8 * slots) + 1);
  ReserveFor(candFill_, std::max<size_t>(4096, 8 * slots));
  ReserveFor(candBlocks_, kCandidateBlocksPerEntry * slots);
  ReserveFor(candOrder_, slots);
}

// Empty storage of the tier from the stock (made afresh only if the stock
// ran out, which its bound rules out).
std::vector<HashGridBackend::Entry> HashGridBackend::TakeList(size_t tier) {
  std::vector<Entry> list;
  if (tier < spareLists_.size() && !spareLists_[tier].empty()) {
    list = std::move(spareLists_[tier].back());
    spareLists_[tier].pop_back();
  } else {
    list.reserve(TierSize(tier));
    if (tier < listsMade_.size()) ++listsMade_[tier];
  }
  return list;
}

void HashGridBackend::ReturnList(std::vector<Entry>& list) {
  const size_t tier = TierOf(list.capacity());
  list.clear();
  if (list.capacity() > 0 && tier < spareLists_.size()) spareLists_[tier].push_back(std::move(list));
  list = {};
}

// Moves a list's entries, in order, into storage of another tier.
void HashGridBackend::MoveList(std::vector<Entry>& list, size_t tier) {
  std::vector<Entry> other = TakeList(tier);
  other.assign(list.begin(), list.end());
  std::swap(list, other);
  ReturnList(other);
}

void HashGridBackend::GrowList(std::vector<Entry>& list) { MoveList(list, TierOf(list.capacity()) + 1); }

void HashGridBackend::RemoveCell(int32_t c) {
  uint32_t i = static_cast<uint32_t>(c);
  table_[i].used = false;
  ReturnList(table_[i].entries);
  // Backward-shift deletion keeps every probe chain unbroken.
  for (uint32_t j = (i + 1) & tableMask_; table_[j].used; j = (j + 1) & tableMask_) {
    uint32_t k = Slot(table_[j].x, table_[j].z);
    bool movable = (j > i) ? (k <= i || k > j) : (k <= i && k > j);
    if (movable) {
      std::swap(table_[i], table_[j]);
      CellMoved(i);
      i = j;
    }
  }
  --usedCells_;
}

HashGridBackend::Entry HashGridBackend::MakeEntry(uint32_t index) {
  const Proxy& p = proxies_[index];
  const WorldShape& s = p.shape;
  Detail& d = details_[index];
  d.layerBit = p.layerBit;
  d.order = p.order;
  d.collider = p.collider;
  if (s.round()) {
    d.yLo = s.center.y - s.halfSegment;
    d.yHi = s.center.y + s.halfSegment;
    d.radius = s.radius;
    return Entry{s.center.x, s.center.z, s.radius, index};
  }
  constexpr float kPastTop = std::numeric_limits<float>::infinity();
  d.yLo = kPastTop;
  d.yHi = -kPastTop;
  d.radius = -1.f;
  float hx = 0.5f * (p.bounds.max.x - p.bounds.min.x), hz = 0.5f * (p.bounds.max.z - p.bounds.min.z);
  return Entry{s.center.x, s.center.z, std::sqrt(hx * hx + hz * hz), index};
}

std::vector<HashGridBackend::Entry>& HashGridBackend::ListOf(const Proxy& p) {
  return p.cell == kOversize ? oversize_ : table_[static_cast<size_t>(p.cell)].entries;
}

void HashGridBackend::Place(uint32_t index) {
  Proxy& p = proxies_[index];
  if (!Finite(p.bounds)) {
    p.cell = kNowhere;
    return;
  }
  if (p.extent > cell_) {
    p.cell = kOversize;
  } else {
    int32_t x = CellCoord(p.shape.center.x), z = CellCoord(p.shape.center.z);
    int32_t c = FindCell(x, z);
    if (c < 0) c = AddCell(x, z);
    p.cell = c;
    if (p.extent > maxExtent_) maxExtent_ = p.extent;
  }
  auto& list = ListOf(p);
  if (p.cell >= 0 && list.size() == list.capacity()) GrowList(list);
  p.slot = static_cast<uint32_t>(list.size());
  list.push_back(MakeEntry(index));
  denseStale_ = true;
}

void HashGridBackend::Unplace(uint32_t index) {
  Proxy& p = proxies_[index];
  if (p.cell == kNowhere) return;
  denseStale_ = true;
  auto& list = ListOf(p);
  Entry last = list.back();
  list[p.slot] = last;
  proxies_[last.proxy].slot = p.slot;
  list.pop_back();
  if (p.cell >= 0) {
    const size_t tier = TierOf(list.capacity());
    if (list.empty()) RemoveCell(p.cell);
    else if (tier > 0 && list.size() <= TierSize(tier) / 4) MoveList(list, tier - 1);
  }
  if (p.cell >= 0 && p.extent >= maxExtent_) recheckExtent_ = true;
  p.cell = kNowhere;
}

void HashGridBackend::Refresh(uint32_t index) {
  Proxy& p = proxies_[index];
  WorldShape shape = p.collider->ComputeWorldShape();
  Aabb b = shape.Bounds();
  float extent = 0.5f * std::max(b.max.x - b.min.x, b.max.z - b.min.z);
  // (The layer is read when the collider comes and whenever layers change: see Sync.)
  p.trigger = p.collider->isTrigger();
  if (p.trigger != (p.triggerSlot >= 0)) {
    if (p.trigger) {
      // (StockLists keeps room for every proxy.)
      p.triggerSlot = static_cast<int32_t>(triggers_.size());
      triggers_.push_back(index);
    } else {
      DropTrigger(index);
    }
  }

  bool finite = Finite(b);
  if (!finite && Finite(p.bounds))
    Log::Warning("collider on '", p.collider->gameObject()->name(), "' has no finite pose; left out of queries");
  bool sameList = false;
  if (finite && p.cell != kNowhere) {
    if (extent > cell_) sameList = p.cell == kOversize;
    else if (p.cell >= 0) {
      const Cell& c = table_[static_cast<size_t>(p.cell)];
      sameList = c.x == CellCoord(shape.center.x) && c.z == CellCoord(shape.center.z);
    }
  }
  if (sameList) {
    if (p.cell >= 0) {
      if (extent > maxExtent_) maxExtent_ = extent;
      else if (p.extent >= maxExtent_ && extent < p.extent) recheckExtent_ = true;
    }
    p.shape = shape;
    p.bounds = b;
    p.extent = extent;
    ListOf(p)[p.slot] = MakeEntry(index);
    if (p.cell != kOversize) denseStale_ = true;  // (the wide ones are not in the dense copy)
    return;
  }
  // From cell to cell: the largest extent needs looking for again (a walk
  // over every collider) only when this one shrinks or leaves the cells.
  const float oldExtent = p.extent;
  const bool recheck = recheckExtent_;
  Unplace(index);
  p.shape = shape;
  p.bounds = b;
  p.extent = extent;
  Place(index);
  if (p.cell >= 0 && extent >= oldExtent) recheckExtent_ = recheck;
}

void HashGridBackend::DropTrigger(uint32_t index) {
  Proxy& p = proxies_[index];
  const uint32_t last = triggers_.back();
  triggers_[static_cast<size_t>(p.triggerSlot)] = last;
  proxies_[last].triggerSlot = p.triggerSlot;
  triggers_.pop_back();
  p.triggerSlot = -1;
}

void HashGridBackend::RecomputeMaxExtent() {
  recheckExtent_ = false;
  maxExtent_ = 0.f;
  for (const auto& p : proxies_)
    if (p.collider && p.cell >= 0) maxExtent_ = std::max(maxExtent_, p.extent);
}

bool HashGridBackend::Synced() const {
  return GameObject::layerChangeCount() == layerEpoch_ && dirty_.empty() && !recheckExtent_ && !denseStale_;
}

void HashGridBackend::Sync() {
  uint64_t layers = GameObject::layerChangeCount();
  if (layers != layerEpoch_) {
    layerEpoch_ = layers;
    for (uint32_t i = 0; i < proxies_.size(); ++i) {
      Proxy& p = proxies_[i];
      if (!p.collider) continue;
      uint32_t bit = LayerBitOf(p.collider);
      if (bit == p.layerBit) continue;
      p.layerBit = bit;
      details_[i].layerBit = bit;
      denseStale_ = true;
    }
  }
  if (!dirty_.empty()) {
    // Refreshing reads poses, which re-arms the watches; nothing here moves a transform.
    for (size_t k = 0; k < dirty_.size(); ++k) {
      uint32_t i = static_cast<uint32_t>(dirty_[k]);
      Proxy& p = proxies_[i];
      if (!p.collider || !p.queued) continue;
      p.queued = false;
      Refresh(i);
    }
    dirty_.clear();
  }
  if (recheckExtent_) RecomputeMaxExtent();
  if (denseStale_) RebuildDense();
}

int32_t HashGridBackend::DenseRow(float z) const { return FloorCell(z * denseInv_); }
int32_t HashGridBackend::DenseColumn(float x) const { return FloorCell(x * denseColumnInv_); }

// Rows cost a query more than the entries in them: a cell about as wide as
// the area a typical sphere query reaches (its radius widened by the largest
// extent, either side), from the queries since the last rebuild; at most the
// grid's own cell. Without queries the last size stays.
float HashGridBackend::FitDenseCell() {
  float size = denseCell_;
  if (queryCount_ > 0) {
    const float typical = queryRadiusSum_ / float(queryCount_);
    size = 2.f * (typical + maxExtent_);
    queryRadiusSum_ = 0.f;
    queryRadiusMax_ = 0.f;
    queryCount_ = 0;
  }
  if (!(size < cell_)) return cell_;  // also when not finite
  return std::max(size, cell_ * 0.125f);
}

void HashGridBackend::RebuildDense() {
  denseStale_ = false;
  denseOk_ = false;
  candOk_ = false;
  if (usedCells_ == 0) return;
  int32_t x0 = 0, x1 = -1, z0 = 0, z1 = -1;
  size_t entries = 0;
  for (const Cell& c : table_) {
    if (!c.used) continue;
    if (x1 < x0) {
      x0 = x1 = c.x;
      z0 = z1 = c.z;
    } else {
      x0 = std::min(x0, c.x);
      x1 = std::max(x1, c.x);
      z0 = std::min(z0, c.z);
      z1 = std::max(z1, c.z);
    }
    entries += c.entries.size();
  }
  // A rectangle mostly empty would cost more to walk than the hash table:
  // coarser cells are tried up to the grid's own before giving up.
  const int64_t limit = std::max<int64_t>(4096, 8 * int64_t(entries));
  auto fits = [&](int64_t w, int64_t h) { return w <= limit && h <= limit && w * h <= limit; };
  // A copy that serves many sphere queries before it is made again (a crowd
  // standing still) gets columns narrower than its rows: the runs a query
  // tests hold fewer entries beside its reach, for a dearer rebuild.
  const bool narrow = queryCount_ >= kQuerySample && 2 * size_t(kQuerySample) >= entries;
  denseNarrowTried_ = narrow;
  const float askedRadius = queryRadiusMax_;  // (FitDenseCell starts the next sample)
  const float fitted = FitDenseCell();
  bool own = false;
  if (fitted < cell_ || narrow) {
    float minX = std::numeric_limits<float>::infinity(), minZ = minX, maxX = -minX, maxZ = -minX;
    for (const Cell& c : table_) {
      if (!c.used) continue;
      for (const Entry& e : c.entries) {
        minX = std::min(minX, e.cx);
        maxX = std::max(maxX, e.cx);
        minZ = std::min(minZ, e.cz);
        maxZ = std::max(maxZ, e.cz);
      }
    }
    for (const float split : {narrow ? kNarrowColumns : 1.f, 1.f}) {
      for (float size = fitted; !own; size = std::min(size * 2.f, cell_)) {
        if (split == 1.f && !(size < cell_)) break;  // (the grid's own cells, below)
        denseCell_ = size;
        denseInv_ = 1.f / size;
        denseColumn_ = size / split;
        denseColumnInv_ = 1.f / denseColumn_;
        denseX0_ = DenseColumn(minX);
        denseZ0_ = DenseRow(minZ);
        const int64_t w = int64_t(DenseColumn(maxX)) - denseX0_ + 1, h = int64_t(DenseRow(maxZ)) - denseZ0_ + 1;
        own = fits(w, h);
        if (own) {
          denseW_ = static_cast<int32_t>(w);
          denseH_ = static_cast<int32_t>(h);
        }
        if (!(size < cell_)) break;
      }
      if (own || split == 1.f) break;
    }
  }
  // In the grid's own cells the dense cells are the hash table's.
  if (!own) {
    const int64_t w = int64_t(x1) - x0 + 1, h = int64_t(z1) - z0 + 1;
    if (!fits(w, h)) return;
    denseCell_ = denseColumn_ = cell_;
    denseInv_ = denseColumnInv_ = invCell_;
    denseX0_ = x0;
    denseZ0_ = z0;
    denseW_ = static_cast<int32_t>(w);
    denseH_ = static_cast<int32_t>(h);
  }
  denseNarrow_ = denseColumn_ < denseCell_;
  denseScale_[0] = denseScale_[1] = denseInv_;
  denseScale_[2] = denseScale_[3] = denseColumnInv_;
  const size_t cells = size_t(denseW_) * size_t(denseH_);
  auto binOf = [&](int32_t x, int32_t z) { return size_t(z - denseZ0_) * size_t(denseW_) + size_t(x - denseX0_); };

  // Counting sort by dense cell: counts, running ends, then each entry put
  // just before its cell's end (walking backwards keeps the table's order).
  denseStart_.assign(cells + 1, 0);
  if (own) {
    denseBin_.resize(entries);
    size_t k = 0;
    for (const Cell& c : table_) {
      if (!c.used) continue;
      for (const Entry& e : c.entries) {
        const size_t bin = binOf(DenseColumn(e.cx), DenseRow(e.cz));
        denseBin_[k++] = static_cast<uint32_t>(bin);
        ++denseStart_[bin];
      }
    }
  } else {
    for (const Cell& c : table_)
      if (c.used) denseStart_[binOf(c.x, c.z)] = static_cast<uint32_t>(c.entries.size());
  }
  for (size_t i = 1; i < cells; ++i) denseStart_[i] += denseStart_[i - 1];
  denseStart_[cells] = static_cast<uint32_t>(entries);
  // The ground entries run on past the last one so that a query can always
  // read a whole step; the extra ones are never counted.
  denseCx_.resize(entries + kDenseStep);
  denseCz_.resize(entries + kDenseStep);
  denseReach_.resize(entries + kDenseStep);
  denseLayer_.resize(entries + kDenseStep);
  denseYLo_.resize(entries + kDenseStep);
  denseYHi_.resize(entries + kDenseStep);
  denseHit_.resize(entries);
  denseBoxes_ = 0;
  denseLayers_ = 0;
  size_t k = entries;
  for (size_t ci = table_.size(); ci-- > 0;) {
    const Cell& c = table_[ci];
    if (!c.used) continue;
    const size_t cellBin = own ? 0 : binOf(c.x, c.z);
    for (size_t j = c.entries.size(); j-- > 0;) {
      const Entry& e = c.entries[j];
      --k;
      const uint32_t at = --denseStart_[own ? denseBin_[k] : cellBin];
      const Detail& d = details_[e.proxy];
      denseCx_[at] = e.cx;
      denseCz_[at] = e.cz;
      denseReach_[at] = e.reach;
      denseLayer_[at] = d.layerBit;
      denseLayers_ |= d.layerBit;
      denseYLo_[at] = d.yLo;
      denseYHi_[at] = d.yHi;
      denseBoxes_ += d.radius < 0.f;
      denseHit_[at] = DenseHit{static_cast<uint32_t>(d.order), e.proxy, d.collider};
    }
  }
  // Creation orders only grow: while the latest fits a key, every one does.
  denseKeys_ = lastOrder_ <= UINT32_MAX;
  denseReach0_ = maxExtent_ + kReachSlack * (maxExtent_ + 1.f);
  denseOk_ = true;
  if (narrow && denseKeys_ && denseBoxes_ == 0 && oversize_.empty()) BuildCandidates(askedRadius);
}

// The candidate lists of a still crowd for sphere queries of radius up to
// `radius`: cells about as wide as a query's reach (coarser ones when the
// lists would pass their bound; none when even those do).
void HashGridBackend::BuildCandidates(float radius) {
  const size_t entries = denseHit_.size();
  if (entries == 0 || !std::isfinite(radius) || radius < 0.f) return;
  // The entries in creation order, so that every list is filled in it.
  candOrder_.resize(entries);
  for (size_t i = 0; i < entries; ++i) candOrder_[i] = (uint64_t{denseHit_[i].key} << 32) | i;
  std::sort(candOrder_.begin(), candOrder_.end());
  const float reach = radius * (1.f + kReachSlack) + maxExtent_;
  float size = std::max(reach * kCandidateCell, 1e-3f);
  for (int tries = 0; tries < 3; ++tries, size *= 2.f) {
    const CandidateFill fill = FillCandidates(size, radius, entries);
    if (fill == CandidateFill::kCellTooFull) return;  // (coarser cells hold more still)
    if (fill == CandidateFill::kMade) {
      candOk_ = true;
      candR_ = radius;
      return;
    }
  }
}

HashGridBackend::CandidateFill HashGridBackend::FillCandidates(float size, float radius, size_t entries) {
  float minX = std::numeric_limits<float>::infinity(), minZ = minX, maxX = -minX, maxZ = -minX;
  for (size_t i = 0; i < entries; ++i) {
    minX = std::min(minX, denseCx_[i]);
    maxX = std::max(maxX, denseCx_[i]);
    minZ = std::min(minZ, denseCz_[i]);
    maxZ = std::max(maxZ, denseCz_[i]);
  }
  // Whatever rounding does to the cell a query finds or to the distances
  // here, an entry is listed in every cell within this margin of its reach.
  const float span = std::fabs(minX) + std::fabs(maxX) + std::fabs(minZ) + std::fabs(maxZ) + 4.f * maxExtent_;
  const float margin = 1e-5f * (span + 4.f * radius) + 1e-4f * (radius + maxExtent_) + 1e-3f * size;
  const float pad = radius * (1.f + kReachSlack) + maxExtent_ + margin;
  const float inv = 1.f / size;
  const float x0 = minX - pad, z0 = minZ - pad;
  const float w = std::floor((maxX + pad - x0) * inv) + 1.f, h = std::floor((maxZ + pad - z0) * inv) + 1.f;
  const double limit = double(std::max<size_t>(4096, 8 * entries));
  if (!(double(w) * double(h) <= limit)) return CandidateFill::kTooMany;
  const int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
  const size_t cells = size_t(width) * size_t(height);
  // Runs fn(cell) for each cell that entry i can be reached from.
  auto eachCell = [&](size_t i, auto&& fn) SK_INLINE {
    const float ex = denseCx_[i], ez = denseCz_[i];
    const float m = radius * (1.f + kReachSlack) + denseReach_[i] + margin;
    const int32_t ix0 = std::max(FloorCell((ex - m - x0) * inv), 0);
    const int32_t ix1 = std::min(FloorCell((ex + m - x0) * inv), width - 1);
    const int32_t iz0 = std::max(FloorCell((ez - m - z0) * inv), 0);
    const int32_t iz1 = std::min(FloorCell((ez + m - z0) * inv), height - 1);
    for (int32_t iz = iz0; iz <= iz1; ++iz) {
      const float lo = z0 + float(iz) * size;
      const float dz = std::max({0.f, lo - ez, ez - (lo + size)});
      for (int32_t ix = ix0; ix <= ix1; ++ix) {
        const float left = x0 + float(ix) * size;
        const float dx = std::max({0.f, left - ex, ex - (left + size)});
        if (dx * dx + dz * dz <= m * m) fn(size_t(iz) * size_t(width) + size_t(ix));
      }
    }
  };
  // Counts, then each cell's blocks (a whole number of them), then the entries in creation order.
  candFill_.assign(cells, 0);
  for (size_t k = 0; k < entries; ++k) eachCell(uint32_t(candOrder_[k]), [&](size_t cell) { ++candFill_[cell]; });
  candStart_.resize(cells + 1);
  size_t blocks = 0;
  for (size_t cell = 0; cell < cells; ++cell) {
    const size_t run = (size_t(candFill_[cell]) + kDenseStep - 1) / kDenseStep;
    if (run > kCandidateRunBlocks) return CandidateFill::kCellTooFull;
    candStart_[cell] = static_cast<uint32_t>(blocks);
    candFill_[cell] = static_cast<uint32_t>(blocks * kDenseStep);
    blocks += run;
  }
  candStart_[cells] = static_cast<uint32_t>(blocks);
  if (blocks > kCandidateBlocksPerEntry * entries) return CandidateFill::kTooMany;
  constexpr float kFar = std::numeric_limits<float>::infinity();
  CandidateBlock empty{};
  for (float& x : empty.cx) x = kFar;
  candBlocks_.assign(blocks, empty);
  for (size_t k = 0; k < entries; ++k) {
    const uint32_t i = uint32_t(candOrder_[k]);
    eachCell(i, [&](size_t cell) {
      const uint32_t lane = candFill_[cell]++;
      CandidateBlock& b = candBlocks_[lane / kDenseStep];
      const uint32_t j = lane % kDenseStep;
      b.cx[j] = denseCx_[i];
      b.cz[j] = denseCz_[i];
      b.reach[j] = denseReach_[i];
      b.yLo[j] = denseYLo_[i];
      b.yHi[j] = denseYHi_[i];
      b.collider[j] = denseHit_[i].collider;
    });
  }
  candX0_ = x0;
  candZ0_ = z0;
  candInv_ = inv;
  candW_ = width;
  candH_ = height;
  return CandidateFill::kMade;
}

void HashGridBackend::AddCollider(Collider* c) {
  if (!c || !c->transform()) return;
  if (c->backendSlot() >= 0) return;
  // The grid that holds colliders is the one their transforms report to.
  g_watching = this;
  Transform::SetWatchHook(&HashGridBackend::OnTransformChanged);
  uint32_t index;
  if (!freeProxies_.empty()) {
    index = freeProxies_.back();
    freeProxies_.pop_back();
  } else {
    index = static_cast<uint32_t>(proxies_.size());
    proxies_.emplace_back();
    details_.emplace_back();
    StockLists();
  }
  Proxy& p = proxies_[index];
  p = Proxy{};
  p.collider = c;
  p.transform = c->transform();
  p.order = c->creationOrder();
  lastOrder_ = std::max(lastOrder_, p.order);
  // Chain the colliders that share a transform; the transform's tag names the first.
  uint32_t tag = p.transform->watchTag();
  if (tag > 0 && tag <= proxies_.size() && proxies_[tag - 1].collider && proxies_[tag - 1].transform == p.transform)
    p.nextOnTransform = static_cast<int32_t>(tag - 1);
  p.transform->SetWatchTag(index + 1);
  c->SetBackendSlot(static_cast<int32_t>(index));
  p.cell = kNowhere;
  p.bounds = Aabb{};
  p.layerBit = LayerBitOf(c);
  Refresh(index);
}

void HashGridBackend::RemoveCollider(Collider* c) {
  if (!c) return;
  int32_t slot = c->backendSlot();
  if (slot < 0 || static_cast<size_t>(slot) >= proxies_.size() || proxies_[static_cast<size_t>(slot)].collider != c)
    return;
  uint32_t index = static_cast<uint32_t>(slot);
  Unplace(index);
  Proxy& p = proxies_[index];
  // Unlink from the transform's chain.
  Transform* t = p.transform;
  if (t->watchTag() == index + 1) {
    t->SetWatchTag(p.nextOnTransform >= 0 ? static_cast<uint32_t>(p.nextOnTransform) + 1 : 0);
  } else {
    int32_t prev = static_cast<int32_t>(t->watchTag()) - 1;
    while (prev >= 0) {
      Proxy& q = proxies_[static_cast<size_t>(prev)];
      if (q.nextOnTransform == slot) {
        q.nextOnTransform = p.nextOnTransform;
        break;
      }
      prev = q.nextOnTransform;
    }
  }
  if (p.triggerSlot >= 0) DropTrigger(index);
  p = Proxy{};
  freeProxies_.push_back(index);
  c->SetBackendSlot(-1);
}

void HashGridBackend::ColliderChanged(Collider* c) {
  int32_t slot = c ? c->backendSlot() : -1;
  if (slot < 0 || static_cast<size_t>(slot) >= proxies_.size() || proxies_[static_cast<size_t>(slot)].collider != c)
    return;
  Enqueue(slot);
}

void HashGridBackend::CollectColliders(std::vector<Collider*>& out) const {
  std::vector<std::pair<uint64_t, Collider*>> all;
  for (const auto& p : proxies_)
    if (p.collider) all.emplace_back(p.order, p.collider);
  std::sort(all.begin(), all.end());
  out.clear();
  for (auto& a : all) out.push_back(a.second);
}

template <class Visit>
void HashGridBackend::VisitCell(int32_t x, int32_t z, Visit& visit) {
  for (uint32_t i = Slot(x, z);; i = (i + 1) & tableMask_) {
    const Cell& cell = table_[i];
    if (!cell.used) return;
    if (cell.x == x && cell.z == z) {
      for (const Entry& e : cell.entries) visit(e);
      return;
    }
  }
}

template <class Visit>
void HashGridBackend::VisitAreaCells(float minX, float minZ, float maxX, float maxZ, Visit& visit) {
  const float ext = maxExtent_;
  if (denseOk_) {
    VisitDenseRuns(DenseColumn(minX - ext), DenseRow(minZ - ext), DenseColumn(maxX + ext), DenseRow(maxZ + ext),
                   [&](uint32_t a, uint32_t b) {
                     for (uint32_t i = a; i < b; ++i)
                       visit(Entry{denseCx_[i], denseCz_[i], denseReach_[i], denseHit_[i].proxy});
                   });
    return;
  }
  int32_t x0 = CellCoord(minX - ext), x1 = CellCoord(maxX + ext);
  int32_t z0 = CellCoord(minZ - ext), z1 = CellCoord(maxZ + ext);
  double span = (double(x1) - x0 + 1.0) * (double(z1) - z0 + 1.0);
  if (span > double(usedCells_)) {
    for (const Cell& c : table_)
      if (c.used && c.x >= x0 && c.x <= x1 && c.z >= z0 && c.z <= z1)
        for (const Entry& e : c.entries) visit(e);
  } else {
    for (int32_t z = z0; z <= z1; ++z)
      for (int32_t x = x0; x <= x1; ++x) VisitCell(x, z, visit);
  }
}

// Cells x0..x1 of a row of the dense copy are consecutive, so their entries
// are one run: run(first, end) for each row the area reaches.
template <class Run>
void HashGridBackend::VisitDenseRuns(int32_t x0, int32_t z0, int32_t x1, int32_t z1, Run&& run) const {
  const int64_t cx0 = std::max<int64_t>(int64_t(x0) - denseX0_, 0);
  const int64_t cx1 = std::min<int64_t>(int64_t(x1) - denseX0_, denseW_ - 1);
  const int64_t cz0 = std::max<int64_t>(int64_t(z0) - denseZ0_, 0);
  const int64_t cz1 = std::min<int64_t>(int64_t(z1) - denseZ0_, denseH_ - 1);
  if (cx0 > cx1 || cz0 > cz1) return;
  const uint32_t* start = denseStart_.data();
  for (int64_t z = cz0; z <= cz1; ++z) {
    const size_t row = size_t(z) * size_t(denseW_);
    run(start[row + size_t(cx0)], start[row + size_t(cx1) + 1]);
  }
}

template <class Visit>
void HashGridBackend::VisitArea(float minX, float minZ, float maxX, float maxZ, Visit&& visit) {
  VisitAreaCells(minX, minZ, maxX, maxZ, visit);
  for (const Entry& e : oversize_) visit(e);
}

template <class Visit>
void HashGridBackend::VisitSweep(Vector3 from, Vector3 dir, float distance, float radius, Visit&& visit) {
  for (const Entry& en : oversize_) visit(en);
  if (usedCells_ == 0) return;
  Vector3 to = from + dir * distance;
  if (!std::isfinite(to.x) || !std::isfinite(to.z)) {
    // An endless path matters only where it crosses the cells ever used.
    const float e = radius + maxExtent_;
    const float lo[2] = {float(spanMinX_) * cell_ - e, float(spanMinZ_) * cell_ - e};
    const float hi[2] = {float(spanMaxX_ + 1) * cell_ + e, float(spanMaxZ_ + 1) * cell_ + e};
    const float o[2] = {from.x, from.z}, d[2] = {dir.x, dir.z};
    float t0 = 0.f, t1 = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 2; ++i) {
      if (std::fabs(d[i]) < 1e-12f) {
        if (o[i] < lo[i] || o[i] > hi[i]) return;
        continue;
      }
      float ta = (lo[i] - o[i]) / d[i], tb = (hi[i] - o[i]) / d[i];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
    }
    if (t0 > t1) return;
    if (!std::isfinite(t1)) {  // straight up or down: one spot of the ground
      VisitAreaCells(from.x - radius, from.z - radius, from.x + radius, from.z + radius, visit);
      return;
    }
    distance = t1;
    to = from + dir * distance;
  }
  // A cell's colliders can touch the sweep only when their centres come within
  // e (in each axis) of some point of the path: walk the rows and, in each, the
  // columns that the part of the path near that row covers. The dense copy is
  // walked in its own cells, the hash table in the grid's.
  const bool dense = denseOk_;
  const float size = dense ? denseCell_ : cell_;  // a row's height
  auto row = [&](float z) { return dense ? DenseRow(z) : CellCoord(z); };
  auto column = [&](float x) { return dense ? DenseColumn(x) : CellCoord(x); };
  const float e = radius + maxExtent_;
  int32_t z0 = row(std::min(from.z, to.z) - e), z1 = row(std::max(from.z, to.z) + e);
  int32_t x0 = column(std::min(from.x, to.x) - e), x1 = column(std::max(from.x, to.x) + e);
  double box = (double(x1) - x0 + 1.0) * (double(z1) - z0 + 1.0);
  if (box <= 16.0 || (!dense && double(z1) - z0 + 1.0 > double(usedCells_))) {
    VisitAreaCells(std::min(from.x, to.x) - radius, std::min(from.z, to.z) - radius, std::max(from.x, to.x) + radius,
                   std::max(from.z, to.z) + radius, visit);
    return;
  }
  if (dense) {  // rows outside the copy hold nothing
    z0 = std::max(z0, denseZ0_);
    z1 = static_cast<int32_t>(std::min<int64_t>(z1, int64_t(denseZ0_) + denseH_ - 1));
  }
  const float dz = to.z - from.z, dx = to.x - from.x;
  for (int32_t z = z0; z <= z1; ++z) {
    float lo = float(z) * size - e, hi = float(z + 1) * size + e;
    float t0 = 0.f, t1 = 1.f;
    if (std::fabs(dz) < 1e-9f) {
      if (from.z < lo || from.z > hi) continue;
    } else {
      float ta = (lo - from.z) / dz, tb = (hi - from.z) / dz;
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) continue;
    }
    float xa = from.x + dx * t0, xb = from.x + dx * t1;
    int32_t cx0 = column(std::min(xa, xb) - e), cx1 = column(std::max(xa, xb) + e);
    if (dense) {
      const int64_t rz = int64_t(z) - denseZ0_;
      const int64_t a = std::max<int64_t>(int64_t(cx0) - denseX0_, 0);
      const int64_t b = std::min<int64_t>(int64_t(cx1) - denseX0_, denseW_ - 1);
      if (a > b) continue;
      const size_t row = size_t(rz) * size_t(denseW_);
      for (uint32_t i = denseStart_[row + size_t(a)], end = denseStart_[row + size_t(b) + 1]; i < end; ++i)
        visit(Entry{denseCx_[i], denseCz_[i], denseReach_[i], denseHit_[i].proxy});
      continue;
    }
    for (int32_t x = cx0; x <= cx1; ++x) VisitCell(x, z, visit);
  }
}

int HashGridBackend::OverlapSphere(const OverlapQuery& q, Collider** results, int capacity) {
  // (Bringing the grid up to date apart keeps this path free of calls that return here.)
  if (!Synced()) return SyncThenOverlap(q, results, capacity);
  return SyncedOverlap(q, results, capacity);
}

SK_NOINLINE int HashGridBackend::SyncThenOverlap(const OverlapQuery& q, Collider** results, int capacity) {
  Sync();
  return SyncedOverlap(q, results, capacity);
}

inline int HashGridBackend::SyncedOverlap(const OverlapQuery& q, Collider** results, int capacity) {
  if (queryCount_ < kQuerySample) {  // what the dense copy's cells are fitted to
    queryRadiusSum_ += q.radius;
    queryRadiusMax_ = std::max(queryRadiusMax_, q.radius);
    // Enough queries since the copy was made for narrow columns: it is made
    // again (when nothing moves, nothing else would make it).
    if (++queryCount_ == kQuerySample && denseOk_ && !denseNarrowTried_ && 2 * size_t(kQuerySample) >= denseHit_.size())
      denseStale_ = true;
  }
  if (denseOk_ && denseKeys_) {
    // Layers need testing only when some collider in the copy is outside the mask.
    const bool layers = (q.layerMask & denseLayers_) != denseLayers_;
    // (The lists are made only for a copy without boxes.)
    if (candOk_ && !layers && q.radius <= candR_ && q.radius >= 0.f && oversize_.empty()) {
#if SK_WIDE_LANES
      if (g_wideLanes) return CandidateOverlapsWide(q, results, capacity);
#endif
      return CandidateOverlaps(q, results, capacity);
    }
#if SK_WIDE_LANES
    if (g_wideLanes) {
      if (denseBoxes_ > 0)
        return layers ? DenseOverlapsWide<true, true>(q, results, capacity)
                      : DenseOverlapsWide<true, false>(q, results, capacity);
      return layers ? DenseOverlapsWide<false, true>(q, results, capacity)
                    : DenseOverlapsWide<false, false>(q, results, capacity);
    }
#endif
    if (denseBoxes_ > 0)
      return layers ? DenseOverlaps<true, true>(q, results, capacity) : DenseOverlaps<true, false>(q, results, capacity);
    return layers ? DenseOverlaps<false, true>(q, results, capacity) : DenseOverlaps<false, false>(q, results, capacity);
  }
  return GeneralOverlaps(q, results, capacity);
}

// Any sphere query: the cells' entries one by one, the hits sorted in the scratch.
int HashGridBackend::GeneralOverlaps(const OverlapQuery& q, Collider** results, int capacity) {
  overlapScratch_.clear();
  const Vector3 c = q.center;
  const float r = q.radius;
  VisitArea(c.x - r, c.z - r, c.x + r, c.z + r, [&](const Entry& e) { Consider(e, c, r, q.layerMask); });
  return SortOverlaps(results, capacity);
}

// The whole test of one listed collider, the hit kept in the scratch.
void HashGridBackend::Consider(const Entry& e, Vector3 c, float r, uint32_t mask) {
  // Most entries of the cells visited lie away from the sphere: the ground circles decide first.
  const Detail& d = details_[e.proxy];
  const float dx = c.x - e.cx, dz = c.z - e.cz, reach = r + e.reach;
  if (dx * dx + dz * dz > reach * reach) return;
  if (!(d.layerBit & mask)) return;
  if (d.radius >= 0.f) {
    // A vertical core segment swollen by its radius: the whole test is here.
    const float dy = c.y - std::clamp(c.y, d.yLo, d.yHi);
    const float rr = r + d.radius;
    if (dx * dx + dy * dy + dz * dz > rr * rr) return;
  } else if (!BoxOverlaps(e.proxy, c, r)) {
    return;
  }
  overlapScratch_.emplace_back(d.order, d.collider);
}

bool HashGridBackend::BoxOverlaps(uint32_t proxy, Vector3 c, float r) const {
  const Proxy& p = proxies_[proxy];
  if (p.bounds.max.y < c.y - r || p.bounds.min.y > c.y + r) return false;
  return shape_math::OverlapSphere(c, r, p.shape);
}

// The boxes among four dense entries from `first` (lane bits) whose ground
// circle the sphere reaches: their full test, the hits added to the list.
uint32_t HashGridBackend::DenseBoxHits(uint32_t first, uint32_t lanes, Vector3 c, float r, uint32_t* hits,
                                       uint32_t n) const {
  for (; lanes != 0; lanes &= lanes - 1) {
    const uint32_t k = first + static_cast<uint32_t>(__builtin_ctz(lanes));
    if (BoxOverlaps(denseHit_[k].proxy, c, r)) hits[n++] = k;
  }
  return n;
}

// The crowd's path: a sphere query on the dense copy, in one pass with no
// calls (but for boxes): the rows of the cells its ground square reaches,
// each one run of entries tested four at a time, the hits held by dense
// index on the stack and sorted on their creation keys. When a run could
// overflow what the stack holds, the general path answers instead.
template <bool kBoxes, bool kLayers, bool kWide>
SK_INLINE inline int HashGridBackend::DenseOverlapsIn(const OverlapQuery& q, Collider** results, int capacity) {
  const Vector3 c = q.center;
  const float r = q.radius;
  // The rows and columns the sphere's ground square, widened by the largest
  // extent (and a little, against rounding), reaches: the four cell
  // coordinates at once, as DenseRow and DenseColumn make each. (Cell coordinates lie
  // within a billion either way, so their differences fit 32 bits.)
  const float reach = r * (1.f + kReachSlack) + (denseReach0_ + 1e-6f * (std::fabs(c.x) + std::fabs(c.z)));
  const F4 around = F4{c.z, c.z, c.x, c.x} + F4{-reach, reach, -reach, reach};
  const I4 cells = FloorClamped(around * Load4(denseScale_)) - I4{denseZ0_, denseZ0_, denseX0_, denseX0_};
  const int32_t row0 = std::max(cells[0], 0), row1 = std::min(cells[1], denseH_ - 1);
  const int32_t col0 = std::max(cells[2], 0), col1 = std::min(cells[3], denseW_ - 1);

  uint32_t held[kHeldHits];
  uint32_t n = 0;
  if (col0 <= col1) {
    const float* px = denseCx_.data();
    const float* pz = denseCz_.data();
    const float* pr = denseReach_.data();
    const float* plo = denseYLo_.data();
    const float* phi = denseYHi_.data();
    const uint32_t* pl = denseLayer_.data();
    const uint32_t* start = denseStart_.data() + size_t(col0);
    const size_t width = size_t(denseW_), span = size_t(col1 - col0) + 1;
    const F4 vx = Splat(c.x), vy = Splat(c.y), vz = Splat(c.z), vr = Splat(r);
    const I4 vmask = Splat(static_cast<int32_t>(q.layerMask));
    const I4 zero = Splat(0), step = Splat(static_cast<int32_t>(kDenseStep));
    for (int32_t z = row0; z <= row1; ++z) {
      const uint32_t* row = start + size_t(z) * width;
      uint32_t i = row[0];
      const uint32_t b = row[span];
      if (b - i > kHeldHits - kDenseStep - n) return GeneralOverlaps(q, results, capacity);
      // Lanes past the run are masked off by their place (`left` counts
      // down from the lanes still in the run).
      I4 first = Splat(static_cast<int32_t>(i));
      I4 left = Splat(static_cast<int32_t>(b - i)) - I4{0, 1, 2, 3};
      do {
        // The whole test of a round shape, as Consider makes it. A box's
        // core is empty (its bottom above its top), so it never passes here.
        // (Differences taken from the loaded side: the same squares, fewer copies.)
        const F4 dx = Load4(px + i) - vx, dz = Load4(pz + i) - vz, rr = Load4(pr + i) + vr;
        const F4 lo = Load4(plo + i), hi = Load4(phi + i);
        const F4 dy = Min4(Max4(lo, vy), hi) - vy;
        I4 live = left > zero;
        if constexpr (kLayers) live &= (Load4(pl + i) & vmask) != zero;
        const I4 in = (dx * dx + dy * dy + dz * dz <= rr * rr) & live;
        if constexpr (kBoxes) {
          // Boxes take their full test when the sphere reaches their ground circle.
          if (const uint32_t near = LaneBits((dx * dx + dz * dz <= rr * rr) & live & (lo > hi)))
            n = DenseBoxHits(i, near, c, r, held, n);
        }
        // The passing lanes packed in order onto the end of the list.
        n = PackLanes<kWide>(in, first, held, n);
        i += kDenseStep;
        first += step;
        left -= step;
      } while (i < b);
    }
  }
  if (!oversize_.empty()) {
    // The wide colliders, tested one by one: their hits join the list's in the scratch.
    overlapScratch_.clear();
    for (const Entry& e : oversize_) Consider(e, c, r, q.layerMask);
    if (!overlapScratch_.empty()) {
      for (uint32_t k = 0; k < n; ++k)
        overlapScratch_.emplace_back(denseHit_[held[k]].key, denseHit_[held[k]].collider);
      return SortOverlaps(results, capacity);
    }
  }
  // Sorted on one word each: the creation key above the dense index.
  uint64_t sorted[kHeldHits];
  const DenseHit* found = denseHit_.data();
  if (n <= kFewHits) {
    for (uint32_t k = 0; k < n; ++k) {
      const uint64_t v = (uint64_t{found[held[k]].key} << 32) | held[k];
      uint32_t j = k;
      for (; j > 0 && v < sorted[j - 1]; --j) sorted[j] = sorted[j - 1];
      sorted[j] = v;
    }
  } else {
    for (uint32_t k = 0; k < n; ++k) sorted[k] = (uint64_t{found[held[k]].key} << 32) | held[k];
    std::sort(sorted, sorted + n);
  }
  const uint32_t out = std::min<uint32_t>(n, static_cast<uint32_t>(capacity));
  for (uint32_t k = 0; k < out; ++k) results[k] = found[static_cast<uint32_t>(sorted[k])].collider;
  return static_cast<int>(out);
}

// A still crowd's query: the one list of the cell its centre lies in,
// tested four at a time as above, the hits kept in the list's order, which
// is creation order. (A centre outside the lists' rectangle reads an edge
// cell, none of whose entries it reaches. The lists keep no layers: queries
// that must test them walk the rows.)
template <bool kWide>
SK_INLINE inline int HashGridBackend::CandidateOverlapsIn(const OverlapQuery& q, Collider** results, int capacity) {
  const Vector3 c = q.center;
  const F4 at = (F4{c.x, c.z, 0.f, 0.f} - F4{candX0_, candZ0_, 0.f, 0.f}) * Splat(candInv_);
  const I4 cell = FloorClamped(at);
  const int32_t ix = std::clamp(cell[0], 0, candW_ - 1), iz = std::clamp(cell[1], 0, candH_ - 1);
  const uint32_t* run = candStart_.data() + size_t(iz) * size_t(candW_) + size_t(ix);
  const CandidateBlock* blocks = candBlocks_.data();
  uint32_t held[kHeldHits];
  uint32_t n = 0;
  const F4 vx = Splat(c.x), vy = Splat(c.y), vz = Splat(c.z), vr = Splat(q.radius);
  const I4 step = Splat(static_cast<int32_t>(kDenseStep));
  I4 first = Splat(static_cast<int32_t>(run[0] * kDenseStep));
  for (uint32_t k = run[0], end = run[1]; k < end; ++k) {
    const CandidateBlock& b = blocks[k];
    const F4 dx = Load4(b.cx) - vx, dz = Load4(b.cz) - vz, rr = Load4(b.reach) + vr;
    const F4 dy = Min4(Max4(Load4(b.yLo), vy), Load4(b.yHi)) - vy;
    n = PackLanes<kWide>(dx * dx + dy * dy + dz * dz <= rr * rr, first, held, n);
    first += step;
  }
  const uint32_t out = std::min<uint32_t>(n, static_cast<uint32_t>(capacity));
  for (uint32_t k = 0; k < out; ++k) results[k] = blocks[held[k] / kDenseStep].collider[held[k] % kDenseStep];
  return static_cast<int>(out);
}

int HashGridBackend::CandidateOverlaps(const OverlapQuery& q, Collider** results, int capacity) {
  return CandidateOverlapsIn<false>(q, results, capacity);
}

#if SK_WIDE_LANES
SK_WIDE_TARGET int HashGridBackend::CandidateOverlapsWide(const OverlapQuery& q, Collider** results, int capacity) {
  return CandidateOverlapsIn<true>(q, results, capacity);
}
#endif

template <bool kBoxes, bool kLayers>
int HashGridBackend::DenseOverlaps(const OverlapQuery& q, Collider** results, int capacity) {
  return DenseOverlapsIn<kBoxes, kLayers, false>(q, results, capacity);
}

#if SK_WIDE_LANES
// The same compiled for processors with SSE4.1 and POPCNT (chosen once, at
// start-up): the passing lanes are counted with POPCNT instead of a table
// read, which shortens the chain from one step's test to the next step's
// store.
template <bool kBoxes, bool kLayers>
SK_WIDE_TARGET int HashGridBackend::DenseOverlapsWide(const OverlapQuery& q, Collider** results, int capacity) {
  return DenseOverlapsIn<kBoxes, kLayers, true>(q, results, capacity);
}
#endif

int HashGridBackend::SortOverlaps(Collider** results, int capacity) {
  auto less = [](const std::pair<uint64_t, Collider*>& a, const std::pair<uint64_t, Collider*>& b) {
    return a.first < b.first;
  };
  const size_t n = std::min(overlapScratch_.size(), static_cast<size_t>(capacity));
  if (overlapScratch_.size() > n)
    std::partial_sort(overlapScratch_.begin(), overlapScratch_.begin() + static_cast<std::ptrdiff_t>(n),
                      overlapScratch_.end(), less);
  else
    SortSmall(overlapScratch_, less);
  for (size_t i = 0; i < n; ++i) results[i] = overlapScratch_[i].second;
  return static_cast<int>(n);
}

// A cheap first test of a cast against a listed collider: the ground
// footprint of the path against the circle that holds the collider's.
struct HashGridBackend::SweepFilter {
  float ox, oz, dx, dz, invLen2, tmax, radius;
  explicit SweepFilter(const CastQuery& q)
      : ox(q.origin.x), oz(q.origin.z), dx(q.direction.x), dz(q.direction.z), tmax(q.maxDistance), radius(q.radius) {
    float len2 = dx * dx + dz * dz;
    invLen2 = len2 > 1e-12f ? 1.f / len2 : 0.f;
  }
  bool Reaches(const Entry& e) const {
    float px = e.cx - ox, pz = e.cz - oz;
    float t = std::clamp((px * dx + pz * dz) * invLen2, 0.f, tmax);
    float ex = px - t * dx, ez = pz - t * dz;
    float reach = e.reach + radius;
    return ex * ex + ez * ez <= reach * reach * 1.0001f + 1e-6f;
  }
};

int HashGridBackend::CastAll(const CastQuery& q, RaycastHit* results, int capacity) {
  Sync();
  castScratch_.clear();
  const SweepFilter near(q);
  VisitSweep(q.origin, q.direction, q.maxDistance, q.radius, [&](const Entry& e) SK_INLINE {
    if (!near.Reaches(e) || !(details_[e.proxy].layerBit & q.layerMask)) return;
    const Proxy& p = proxies_[e.proxy];
    ShapeHit h;
    if (!shape_math::SphereCast(q.origin, q.direction, q.radius, q.maxDistance, p.shape, h)) return;
    castScratch_.push_back(CastCandidate{h.distance, p.order, RaycastHit{h.point, h.normal, h.distance, p.collider}});
  });
  auto less = [](const CastCandidate& a, const CastCandidate& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.order < b.order);
  };
  const size_t n = std::min(castScratch_.size(), static_cast<size_t>(capacity));
  if (castScratch_.size() > n)
    std::partial_sort(castScratch_.begin(), castScratch_.begin() + static_cast<std::ptrdiff_t>(n), castScratch_.end(),
                      less);
  else
    SortSmall(castScratch_, less);
  for (size_t i = 0; i < n; ++i) results[i] = castScratch_[i].hit;
  return static_cast<int>(n);
}

bool HashGridBackend::CastNearest(const CastQuery& q, RaycastHit& hit) {
  Sync();
  bool any = false;
  float bestDistance = 0.f;
  uint64_t bestOrder = 0;
  const SweepFilter near(q);
  VisitSweep(q.origin, q.direction, q.maxDistance, q.radius, [&](const Entry& e) SK_INLINE {
    if (!near.Reaches(e) || !(details_[e.proxy].layerBit & q.layerMask)) return;
    const Proxy& p = proxies_[e.proxy];
    ShapeHit h;
    if (!shape_math::SphereCast(q.origin, q.direction, q.radius, q.maxDistance, p.shape, h)) return;
    if (any && (h.distance > bestDistance || (h.distance == bestDistance && p.order > bestOrder))) return;
    any = true;
    bestDistance = h.distance;
    bestOrder = p.order;
    hit = RaycastHit{h.point, h.normal, h.distance, p.collider};
  });
  return any;
}

// The collider's Rigidbody, as attachedRigidbody() finds it; that a
// collider has none is kept with the proxy until bodies come or go, so that
// most pairs are turned down without touching the colliders.
const Rigidbody* HashGridBackend::BodyOf(Proxy& p) {
  const uint64_t epoch = Rigidbody::epoch();
  if (p.bodyEpoch == epoch && !p.hasBody) return nullptr;
  const Rigidbody* rb = p.collider->attachedRigidbody();
  p.bodyEpoch = epoch;
  p.hasBody = rb != nullptr;
  return rb;
}

void HashGridBackend::FindTriggerContacts(std::vector<ContactPair>& out) {
  Sync();
  out.clear();
  pairScratch_.clear();
  for (const uint32_t i : triggers_) {
    Proxy& t = proxies_[i];
    if (t.cell == kNowhere) continue;
    const Aabb tb = t.bounds;
    const Rigidbody* rbT = BodyOf(t);
    VisitArea(tb.min.x, tb.min.z, tb.max.x, tb.max.z, [&](const Entry& e) SK_INLINE {
      // The square round an entry's ground circle holds its bounds (with a
      // margin against rounding): most entries are turned down on it
      // without reading their proxy.
      const float half = e.reach + 1e-5f * (e.reach + std::fabs(e.cx) + std::fabs(e.cz) + 1.f);
      if (e.cx + half < tb.min.x || e.cx - half > tb.max.x || e.cz + half < tb.min.z || e.cz - half > tb.max.z) return;
      if (e.proxy == i) return;
      Proxy& o = proxies_[e.proxy];
      if (!o.bounds.Overlaps(tb)) return;
      const Rigidbody* rbO = BodyOf(o);
      if (!rbT && !rbO) return;
      if (rbT && rbT == rbO) return;  // parts of one body do not touch each other
      if (!shape_math::Overlap(t.shape, o.shape)) return;
      if (t.order < o.order) pairScratch_.push_back(PairCandidate{t.order, o.order, t.collider, o.collider});
      else pairScratch_.push_back(PairCandidate{o.order, t.order, o.collider, t.collider});
    });
  }
  std::sort(pairScratch_.begin(), pairScratch_.end(), [](const PairCandidate& a, const PairCandidate& b) {
    return a.orderA < b.orderA || (a.orderA == b.orderA && a.orderB < b.orderB);
  });
  for (size_t k = 0; k < pairScratch_.size(); ++k) {
    if (k > 0 && pairScratch_[k].orderA == pairScratch_[k - 1].orderA &&
        pairScratch_[k].orderB == pairScratch_[k - 1].orderB)
      continue;  // two triggers find each other twice
    out.push_back(ContactPair{pairScratch_[k].a, pairScratch_[k].b});
  }
}

}  // namespace engine
