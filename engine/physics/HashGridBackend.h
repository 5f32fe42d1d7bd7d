#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics/PhysicsBackend.h"
#include "engine/physics/Shapes.h"

// The processor features of the second dense query path (see UseWideLanes).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define SK_WIDE_TARGET __attribute__((target("sse4.1,popcnt")))
#else
#define SK_WIDE_TARGET
#endif

namespace engine {

class Rigidbody;
class Transform;

// The default collision world: a uniform hash grid over the ground plane
// (x, z). Each collider sits in the one cell that holds its centre; a query
// visits the cells its area reaches, widened by the largest collider extent
// in the grid. Colliders wider than a cell live in a short list that every
// query scans. Queries read a dense copy of the cells instead of the hash
// table: the colliders binned by centre into a row-ordered rectangle of
// cells of its own size (fitted to the area the sphere queries reach), their
// first-test fields laid out as separate arrays in that order, so the cells a
// query reaches in one row are one run of entries, tested four at a time. The
// copy is rebuilt by the first query after anything moved (counting passes
// over the entries, no allocation once its buffers have grown); a crowd
// spread too thinly for a dense rectangle keeps the hash table. Moved
// transforms are reported by a watch on the transform, so keeping up costs
// nothing for colliders that stand still; changed layers are noticed by the
// objects' layer counter. A crowd that stands still through many sphere
// queries also gets candidate lists: for each cell of its own, the entries
// a query centred there can reach, in creation order, so that such a query
// tests one run and needs no sort.
class HashGridBackend : public PhysicsBackend {
 public:
  explicit HashGridBackend(float cellSize = 4.f);
  ~HashGridBackend() override;
  HashGridBackend(const HashGridBackend&) = delete;
  HashGridBackend& operator=(const HashGridBackend&) = delete;

  // Dense sphere queries run a path built for SSE4.1 and POPCNT where the
  // processor has them (found once, at start-up), with the same answers in
  // the same order as the baseline path. `on = false` makes every grid take
  // the baseline path; true goes back to the wide one where it runs.
  // Returns whether the wide path is now taken.
  static bool UseWideLanes(bool on);

  float cellSize() const { return cell_; }
  // Brings moved, resized and re-layered colliders up to date; every query
  // does this first.
  void Sync();

  void AddCollider(Collider* c) override;
  void RemoveCollider(Collider* c) override;
  void ColliderChanged(Collider* c) override;
  void CollectColliders(std::vector<Collider*>& out) const override;
  int OverlapSphere(const OverlapQuery& q, Collider** results, int capacity) override;
  int CastAll(const CastQuery& q, RaycastHit* results, int capacity) override;
  bool CastNearest(const CastQuery& q, RaycastHit& hit) override;
  void FindTriggerContacts(std::vector<ContactPair>& out) override;

  // Counts, for tests and tuning.
  size_t occupiedCells() const { return usedCells_; }
  size_t oversizeCount() const { return oversize_.size(); }
  // Whether queries currently read the dense copy (brought up to date first).
  bool denseLayout() {
    Sync();
    return denseOk_;
  }
  // The height of the dense copy's rows and the width of its columns (when it is in use).
  float denseCellSize() {
    Sync();
    return denseCell_;
  }
  float denseColumnWidth() {
    Sync();
    return denseColumn_;
  }
  // The radius up to which sphere queries read the still crowd's candidate
  // lists (brought up to date first); 0 while there are none.
  float candidateRadius() {
    Sync();
    return candOk_ ? candR_ : 0.f;
  }

 private:
  static constexpr int32_t kNowhere = -2;  // not placed (its pose is not finite)
  static constexpr int32_t kOversize = -1;
  static constexpr uint32_t kDenseStep = 4;  // ground entries a query tests at once

  // A collider as a cell lists it: its ground footprint as a circle (the
  // exact one for round shapes, one round the box for boxes).
  struct Entry {
    float cx, cz;
    float reach;
    uint32_t proxy;
  };
  // What a query reads of a dense entry that passes its test.
  struct DenseHit {
    uint32_t key;  // the creation order (see denseKeys_)
    uint32_t proxy;
    Collider* collider;
  };
  // The rest of what a query needs of a collider, by proxy index, packed.
  struct Detail {
    uint32_t layerBit;
    // The vertical core of a round shape; for a box an empty one (bottom
    // +inf, top -inf), which no test passes.
    float yLo, yHi;
    float radius;  // < 0: a box, tested on its full shape
    uint64_t order;
    Collider* collider;
  };
  // Four candidates of a still crowd's cell, field by field: the dense
  // entry's ground circle and vertical core, and its collider. Lanes past a
  // cell's candidates have their centre at +inf and reach 0: no test passes.
  struct alignas(16) CandidateBlock {
    float cx[4], cz[4], reach[4], yLo[4], yHi[4];
    Collider* collider[4];
  };
  struct Proxy {
    Collider* collider = nullptr;  // null while the slot is free
    Transform* transform = nullptr;
    uint64_t order = 0;
    WorldShape shape;
    Aabb bounds;
    float extent = 0.f;  // half the larger side of the ground footprint
    uint32_t layerBit = 0;
    int32_t cell = kNowhere;  // slot in table_, or kOversize / kNowhere
    uint32_t slot = 0;        // index in the cell's entries or in oversize_
    int32_t nextOnTransform = -1;
    int32_t triggerSlot = -1;  // place in triggers_, or -1
    uint64_t bodyEpoch = ~uint64_t{0};  // Rigidbody::epoch() when hasBody was found
    bool hasBody = false;
    bool queued = false;
    bool trigger = false;
  };
  // A slot of the open-addressing table of cells; the cell's colliders sit in it.
  struct Cell {
    int32_t x = 0, z = 0;
    bool used = false;
    std::vector<Entry> entries;
  };
  struct SweepFilter;
  struct CastCandidate {
    float distance;
    uint64_t order;
    RaycastHit hit;
  };
  struct PairCandidate {
    uint64_t orderA, orderB;
    Collider* a;
    Collider* b;
  };

  static void OnTransformChanged(Transform* t, uint32_t tag);
  void Enqueue(int32_t proxy);
  void Refresh(uint32_t index);
  void Place(uint32_t index);
  void Unplace(uint32_t index);
  Entry MakeEntry(uint32_t index);
  std::vector<Entry>& ListOf(const Proxy& p);
  int32_t CellCoord(float v) const;
  uint32_t Slot(int32_t x, int32_t z) const;
  int32_t FindCell(int32_t x, int32_t z) const;
  int32_t AddCell(int32_t x, int32_t z);
  void RemoveCell(int32_t cell);
  void StockLists();
  std::vector<Entry> TakeList(size_t tier);
  void ReturnList(std::vector<Entry>& list);
  void MoveList(std::vector<Entry>& list, size_t tier);
  void GrowList(std::vector<Entry>& list);
  void GrowTable();
  void CellMoved(uint32_t slot);
  template <class Visit>
  void VisitCell(int32_t x, int32_t z, Visit& visit);
  void RecomputeMaxExtent();
  void DropTrigger(uint32_t index);
  static const Rigidbody* BodyOf(Proxy& p);
  void RebuildDense();
  template <class Visit>
  void VisitAreaCells(float minX, float minZ, float maxX, float maxZ, Visit& visit);
  int32_t DenseRow(float z) const;
  int32_t DenseColumn(float x) const;
  bool Synced() const;
  static constexpr uint32_t kHeldHits = 256;  // dense hits a query holds on the stack
  static constexpr uint32_t kFewHits = 24;    // sorted by insertion up to this many
  template <bool kBoxes, bool kLayers, bool kWide>
  int DenseOverlapsIn(const OverlapQuery& q, Collider** results, int capacity);
  template <bool kBoxes, bool kLayers>
  int DenseOverlaps(const OverlapQuery& q, Collider** results, int capacity);
  template <bool kBoxes, bool kLayers>
  SK_WIDE_TARGET int DenseOverlapsWide(const OverlapQuery& q, Collider** results, int capacity);
  template <bool kWide>
  int CandidateOverlapsIn(const OverlapQuery& q, Collider** results, int capacity);
  int CandidateOverlaps(const OverlapQuery& q, Collider** results, int capacity);
  SK_WIDE_TARGET int CandidateOverlapsWide(const OverlapQuery& q, Collider** results, int capacity);
  int GeneralOverlaps(const OverlapQuery& q, Collider** results, int capacity);
  // What making the lists in cells of one size came to: made, too many
  // cells or blocks (coarser ones may do), or a cell holding more than a
  // query's stack (coarser ones hold more).
  enum class CandidateFill { kMade, kTooMany, kCellTooFull };
  void BuildCandidates(float radius);
  CandidateFill FillCandidates(float size, float radius, size_t entries);
  int SyncThenOverlap(const OverlapQuery& q, Collider** results, int capacity);
  int SyncedOverlap(const OverlapQuery& q, Collider** results, int capacity);
  void Consider(const Entry& e, Vector3 c, float r, uint32_t mask);
  bool BoxOverlaps(uint32_t proxy, Vector3 c, float r) const;
  uint32_t DenseBoxHits(uint32_t first, uint32_t lanes, Vector3 c, float r, uint32_t* hits, uint32_t n) const;
  int SortOverlaps(Collider** results, int capacity);
  float FitDenseCell();
  template <class Run>
  void VisitDenseRuns(int32_t x0, int32_t z0, int32_t x1, int32_t z1, Run&& run) const;
  template <class Visit>
  void VisitArea(float minX, float minZ, float maxX, float maxZ, Visit&& visit);
  template <class Visit>
  void VisitSweep(Vector3 from, Vector3 dir, float distance, float radius, Visit&& visit);

  float cell_;
  float invCell_;
  float maxExtent_ = 0.f;
  bool recheckExtent_ = false;
  uint64_t layerEpoch_ = 0;

  std::vector<Proxy> proxies_;
  std::vector<Detail> details_;  // by proxy index
  std::vector<uint32_t> freeProxies_;
  std::vector<Cell> table_;  // power-of-two size, linear probing
  // The storage of cell lists not in use, by tier (see StockLists): made
  // when colliders come, so that moving them about never allocates.
  std::vector<std::vector<std::vector<Entry>>> spareLists_;
  std::vector<size_t> listsMade_;  // by tier, in use or spare
  size_t stockedFor_ = 0;          // the collider slots the stock serves
  std::vector<Cell> movedCells_;   // scratch of GrowTable
  uint32_t tableMask_ = 0;
  size_t usedCells_ = 0;
  // Cells ever used lie within these (they only grow): endless rays stop there.
  int32_t spanMinX_ = 0, spanMaxX_ = -1, spanMinZ_ = 0, spanMaxZ_ = -1;
  std::vector<Entry> oversize_;
  std::vector<int32_t> dirty_;
  std::vector<uint32_t> triggers_;  // the proxies of triggers, in no order

  // The dense copy: the in-cell colliders binned again, by centre, into a
  // rectangle of cells of its own size (rows at most the grid's cell high;
  // columns as wide, or narrower while the copy serves many sphere queries
  // before it is made again), row by row.
  // Cell k of the rectangle [denseX0_, denseX0_ + denseW_) x
  // [denseZ0_, denseZ0_ + denseH_) holds the entries denseStart_[k] ..
  // denseStart_[k + 1] of the arrays below.
  bool denseStale_ = true;
  bool denseOk_ = false;
  float denseCell_ = 4.f, denseInv_ = 0.25f;      // a row's height
  float denseColumn_ = 4.f, denseColumnInv_ = 0.25f;  // a column's width
  static constexpr float kNarrowColumns = 4.f;       // rows to a column's width, when narrow
  bool denseNarrow_ = false;
  bool denseNarrowTried_ = false;  // the last rebuild had the queries for narrow columns
  float denseScale_[4] = {};  // a query's cell coordinates: z, z, x, x times these
  int32_t denseX0_ = 0, denseZ0_ = 0, denseW_ = 0, denseH_ = 0;
  std::vector<uint32_t> denseStart_;
  // What the test of every entry in reach reads, field by field: the ground
  // circle, the layer, and the vertical core of a round shape (a box's core
  // is empty, its bottom at +inf and its top at -inf: it never passes as
  // round, and takes its full test).
  std::vector<float> denseCx_, denseCz_, denseReach_;
  std::vector<uint32_t> denseLayer_;
  std::vector<float> denseYLo_, denseYHi_;
  uint32_t denseBoxes_ = 0;
  uint32_t denseLayers_ = 0;  // the layer bits of all entries
  std::vector<DenseHit> denseHit_;
  // A sphere query reaches r (1 + kReachSlack) + denseReach0_ (and a
  // little more far from the origin) from its centre: the largest extent
  // and a margin against rounding.
  static constexpr float kReachSlack = 1e-4f;
  float denseReach0_ = 0.f;
  bool denseKeys_ = false;  // every creation order fits the keys' word
  uint64_t lastOrder_ = 0;   // the latest creation order added
  std::vector<uint32_t> denseBin_;  // scratch of a rebuild: each entry's dense cell
  // The radii of the sphere queries since the last rebuild (the first few).
  static constexpr uint32_t kQuerySample = 4096;
  float queryRadiusSum_ = 0.f;
  float queryRadiusMax_ = 0.f;
  uint32_t queryCount_ = 0;
  // A still crowd's candidate lists (made with narrow columns, when the copy
  // has only round shapes): a rectangle of square cells over the copy, cell k of
  // [candX0_, ...) x [candZ0_, ...) in steps of 1 / candInv_ holding the blocks
  // candStart_[k] .. candStart_[k + 1]: every entry that a sphere of radius
  // up to candR_ centred in the cell can reach, in creation order. A query
  // reads one run and keeps its hits in order, with no sort.
  static constexpr size_t kCandidateBlocksPerEntry = 4;  // the lists' bound
  static constexpr float kCandidateCell = 1.5f;  // a cell's side, in a query's reach (radius and largest extent)
  static constexpr uint32_t kCandidateRunBlocks = kHeldHits / kDenseStep - 1;  // most blocks in one cell
  bool candOk_ = false;
  float candR_ = 0.f;
  float candX0_ = 0.f, candZ0_ = 0.f, candInv_ = 1.f;
  int32_t candW_ = 0, candH_ = 0;
  std::vector<uint32_t> candStart_;
  std::vector<CandidateBlock> candBlocks_;
  std::vector<uint32_t> candFill_;   // scratch of a build: each cell's next lane
  std::vector<uint64_t> candOrder_;  // scratch of a build: the entries by creation key
  std::vector<std::pair<uint64_t, Collider*>> overlapScratch_;
  std::vector<CastCandidate> castScratch_;
  std::vector<PairCandidate> pairScratch_;
};

}  // namespace engine
