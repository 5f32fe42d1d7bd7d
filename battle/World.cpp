#include "battle/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "battle/DamageHandle.h"
#include "battle/Enemy.h"
#include "battle/Entity.h"
#include "battle/Player.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Lanes4.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace Skarnoth {

World* World::EnsureCreation() {
  if (World* w = active()) return w;
  engine::GameObject* go = engine::GameObject::Create("__WORLD__");
  return go->AddComponent<World>();
}

void World::Add(Entity* entity) {
  if (!entity) return;
  if (Enemy* e = entity->enemy()) enemies.push_back(e);
}

void World::Remove(Entity* entity) {
  if (!entity) return;
  if (Enemy* e = entity->enemy()) {
    auto it = std::find(enemies.begin(), enemies.end(), e);
    if (it != enemies.end()) enemies.erase(it);
  }
  BattleEvents::entityRemoved.Raise(entity);
}

std::vector<World::Tie>& World::Ties() {
  // Kept for the whole program: colliders may go after static objects would.
  static auto* ties = [] {
    auto* v = new std::vector<Tie>();
    v->reserve(256);
    engine::Collider::SetUserDataHook(&World::Untie);
    engine::Collider::SetUserChangeHook(&World::TieChanged);
    return v;
  }();
  return *ties;
}

void World::Untie(engine::Collider* collider) {
  std::vector<Tie>& ties = Ties();
  const uint32_t i = collider->userIndex;
  if (i >= ties.size() || ties[i].collider != collider) return;
  ties[i] = ties.back();
  ties[i].collider->userIndex = i;
  ties.pop_back();
  collider->userIndex = UINT32_MAX;
}

void World::TieChanged(engine::Collider* collider) {
  std::vector<Tie>& ties = Ties();
  const uint32_t i = collider->userIndex;
  if (i < ties.size() && ties[i].collider == collider) ties[i].stale = true;
}

void World::ReadTie(Tie& tie) {
  const engine::CapsuleCollider* c = tie.collider;
  tie.transform = c->transform();
  tie.object = c->gameObject();
  tie.order = c->creationOrder();
  tie.center = c->center();
  tie.radius = c->radius();
  tie.height = c->height();
  tie.layerBit = 1u << static_cast<uint32_t>(tie.object->layer());
  tie.inWorld = c->inWorld();
  tie.upright = tie.center.x == 0.f && tie.center.z == 0.f;
  tie.stale = false;
}

void World::SetObstacleHandle(engine::CapsuleCollider* collider, IObstacleHandle* handle) {
  if (!collider) return;
  std::vector<Tie>& ties = Ties();
  collider->userData = handle;
  if (!handle) {
    Untie(collider);
  } else if (const uint32_t i = collider->userIndex; i < ties.size() && ties[i].collider == collider) {
    ties[i].handle = handle;
  } else {
    collider->userIndex = static_cast<uint32_t>(ties.size());
    Tie tie{};
    tie.collider = collider;
    tie.handle = handle;
    tie.stale = true;
    ties.push_back(tie);
  }
}

engine::Vector3 World::Disperse(Roamer* roamer, int layerMask) {
  if (!roamer) return engine::Vector3::zero();
  return Push(roamer->transform()->position(), roamer->radius(), roamer->bodyWeight, roamer, layerMask);
}

namespace {

// What the separation adds for one body overlapping another: out of it by
// eight times the overlap; coincident centres take a tiny random direction,
// unless `draws` is false: then nothing is added and the answer is false
// (the push must be worked out again where the random draws are in order).
bool AddPush(engine::Vector3& push, engine::Vector3 p, engine::Vector3 at, float R, bool draws = true) {
  engine::Vector3 d = p - at;
  const float dist = d.magnitude();
  if (!(dist < R)) return true;
  if (dist == 0.f) {
    if (!draws) return false;
    auto& random = engine::Platform::Random();
    d = engine::Vector3{random.Range(-1.f, 1.f), 0.f, random.Range(-1.f, 1.f)} * 0.001f;
    push = push + d.normalized() * ((R - dist) * 8.f);
    return true;
  }
  // d.normalized(), with the length already at hand.
  push = push + (dist > 1e-5f ? d / dist : engine::Vector3{}) * ((R - dist) * 8.f);
  return true;
}

bool Finite(engine::Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether a round shape's bounds (WorldShape::Bounds) are finite, worked
// out with the same arithmetic.
bool FiniteBounds(const engine::WorldShape& s) {
  const engine::Vector3 e{s.radius, s.radius + s.halfSegment, s.radius};
  return Finite(s.center - e) && Finite(s.center + e);
}

constexpr int32_t kMaxGridSide = 256;

// Rows to columns: a, b, c, d become the first, second, third and fourth
// lanes of the four.
void Transpose(engine::lanes4::F4& a, engine::lanes4::F4& b, engine::lanes4::F4& c, engine::lanes4::F4& d) {
#if defined(__SSE2__)
  __m128 r0 = reinterpret_cast<__m128>(a), r1 = reinterpret_cast<__m128>(b), r2 = reinterpret_cast<__m128>(c),
         r3 = reinterpret_cast<__m128>(d);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  a = reinterpret_cast<engine::lanes4::F4>(r0);
  b = reinterpret_cast<engine::lanes4::F4>(r1);
  c = reinterpret_cast<engine::lanes4::F4>(r2);
  d = reinterpret_cast<engine::lanes4::F4>(r3);
#else
  const engine::lanes4::F4 r0 = a, r1 = b, r2 = c, r3 = d;
  a = engine::lanes4::F4{r0[0], r1[0], r2[0], r3[0]};
  b = engine::lanes4::F4{r0[1], r1[1], r2[1], r3[1]};
  c = engine::lanes4::F4{r0[2], r1[2], r2[2], r3[2]};
  d = engine::lanes4::F4{r0[3], r1[3], r2[3], r3[3]};
#endif
}

// Places each of `kBlocks` vectors of keys from `mine` (the first m of
// all the keys, which differ) by how many of the m come before it: the
// item beside each key goes to that place in `inOrder`. Each key is
// counted against every other in turn, `words` holding each filled out to
// 32 bits. Keys after the m (whole vectors of keys after all of them) put
// their items at place m.
template <typename V, typename T, int kBlocks>
void PlaceBlocks(const T* mine, const uint32_t* items, const uint32_t* words, uint32_t m, uint32_t* inOrder) {
  constexpr uint32_t kLanes = sizeof(V) / sizeof(T);
  V own[kBlocks], count[kBlocks];
  for (int b = 0; b < kBlocks; ++b) {
    std::memcpy(&own[b], mine + uint32_t(b) * kLanes, sizeof(V));
    count[b] = V{};
  }
  for (uint32_t j = 0; j < m; ++j) {
    const V theirs = reinterpret_cast<V>(engine::lanes4::Splat(static_cast<int32_t>(words[j])));
    for (int b = 0; b < kBlocks; ++b) count[b] -= own[b] > theirs;
  }
  for (int b = 0; b < kBlocks; ++b)
    for (uint32_t l = 0; l < kLanes; ++l)
      inOrder[static_cast<uint32_t>(count[b][l])] = items[uint32_t(b) * kLanes + l];
}

// PlaceBlocks over all m keys and their items, both of which run on by
// four vectors' worth after the m.
template <typename V, typename T>
void PlaceInOrder(const T* keys, const uint32_t* items, const uint32_t* words, uint32_t m, uint32_t* inOrder) {
  constexpr uint32_t kLanes = sizeof(V) / sizeof(T);
  switch ((m + kLanes - 1) / kLanes) {
    case 1: return PlaceBlocks<V, T, 1>(keys, items, words, m, inOrder);
    case 2: return PlaceBlocks<V, T, 2>(keys, items, words, m, inOrder);
    case 3: return PlaceBlocks<V, T, 3>(keys, items, words, m, inOrder);
    default:
      for (uint32_t b = 0; b < m; b += 4 * kLanes) PlaceBlocks<V, T, 4>(keys + b, items + b, words, m, inOrder);
  }
}

// Creation orders counted from the frame's first, eight lanes of 16 bits
// or four of 32.
using Ranks16 = int16_t __attribute__((vector_size(16)));
template <typename T>
using RanksOf = std::conditional_t<sizeof(T) == 2, Ranks16, engine::lanes4::I4>;

// The binned shapes a query tests.
struct ScanView {
  const float *x, *z, *yLo, *yHi, *radius;
  const uint32_t* layer;
};

// Appends to `near` the bodies begin .. end that the physics world's query
// finds for the sphere (the sphere against each upright capsule, on the
// mask's layers when kTestLayers), four at a time; returns the new count.
template <bool kTestLayers>
uint32_t ScanRun(const ScanView& v, uint32_t begin, uint32_t end, engine::lanes4::F4 px, engine::lanes4::F4 py,
                 engine::lanes4::F4 pz, engine::lanes4::F4 vr, uint32_t mask, uint32_t* near, uint32_t found) {
  using namespace engine::lanes4;
  auto hits = [&](uint32_t i) {
    const F4 dx = px - Load4(&v.x[i]), dz = pz - Load4(&v.z[i]);
    // The height off the core segment: py held within [lo, hi] (lo <= hi),
    // as min and max (an equal bound taken for py can only flip the sign
    // of a zero, which squares the same).
    const F4 dy = py - Max4(Load4(&v.yLo[i]), Min4(Load4(&v.yHi[i]), py));
    const F4 rr = vr + Load4(&v.radius[i]);
    I4 in = dx * dx + dy * dy + dz * dz <= rr * rr;
    if constexpr (kTestLayers) in &= (Load4(&v.layer[i]) & Splat(static_cast<int32_t>(mask))) != 0;
    return in;
  };
  uint32_t i = begin;
  I4 base = Splat(static_cast<int32_t>(begin));
  for (; i + kWidth <= end; i += kWidth, base += Splat(static_cast<int32_t>(kWidth)))
    found = PackLanes(hits(i), base, near, found);
  if (i < end) {
    const I4 lanes = {0, 1, 2, 3};
    found = PackLanes(hits(i) & (lanes < Splat(static_cast<int32_t>(end - i))), base, near, found);
  }
  return found;
}

engine::lanes4::F4 Sqrt4(engine::lanes4::F4 v) {
#if defined(__SSE2__)
  return reinterpret_cast<engine::lanes4::F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
  return engine::lanes4::F4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// The cell of a coordinate counted in cells, held within [0, n): below 0
// is 0, so truncating is flooring.
int32_t Bin(float t, int32_t n) {
  if (!(t > 0.f)) return 0;
  return t >= float(n - 1) ? n - 1 : static_cast<int32_t>(t);
}

}  // namespace

engine::Vector3 World::Push(engine::Vector3 p, float r, int w, const IObstacleHandle* handle, int layerMask) {
  using engine::Vector3;
  Vector3 push = Vector3::zero();
  const int n = engine::Physics::OverlapSphere(p, r, mOverlapColliders.data(), kOverlapCapacity, layerMask);
  for (int i = 0; i < n; ++i) {
    engine::Collider* c = mOverlapColliders[static_cast<size_t>(i)];
    auto* o = static_cast<IObstacleHandle*>(c->userData);
    if (!o || o == handle) continue;
    if (o->weight() < w) continue;
    // The collider tied to a body is that body's own capsule (SetObstacleHandle),
    // so its radius is read here without going through the body's reference.
    AddPush(push, p, c->transform()->position(), r + static_cast<engine::CapsuleCollider*>(c)->radius());
  }
  return push;
}

bool World::AddBody(Tie& tie, uint32_t query) {
  if (tie.stale) ReadTie(tie);
  // What the physics world's query would see of it: in the world, placed
  // where it is finite, on a layer that pushes.
  if (!tie.inWorld) return false;
  const uint32_t bit = tie.layerBit;
  if (!(bit & kPushedLayers)) return false;
  // A root's shape and position come from its pose without making its
  // matrix (the same arithmetic, so the same bits), straight from its
  // position when it is turned only about the vertical; others from the
  // matrix.
  const engine::Transform* t = tie.transform;
  engine::Matrix4x4 pose;
  engine::WorldShape s;
  engine::Vector3 at, centre;
  if (tie.upright && t->UprightRootPlace(tie.center.y, at, centre)) {
    s = engine::CapsuleCollider::WorldShapeAt(centre, tie.radius, tie.height, t->localScale());
  } else if (t->RootMatrix(pose)) {
    s = engine::CapsuleCollider::WorldShapeOf(tie.center, tie.radius, tie.height, pose, t->localScale());
    at = pose.MultiplyPoint3x4({});
  } else {
    s = tie.collider->ComputeWorldShape();
    at = t->position();
  }
  if (!FiniteBounds(s)) return false;
  const uint64_t order = tie.order;
  mShapes.push_back(Shape{s.center.x, s.center.z, s.center.y - s.halfSegment, s.center.y + s.halfSegment, s.radius,
                          bit});
  mBodies.push_back(Body{at, tie.radius, order, tie.handle, tie.handle->weight(), query});
  // The bounds start empty (ReadCrowd).
  mMinX = std::min(mMinX, s.center.x);
  mMaxX = std::max(mMaxX, s.center.x);
  mMinZ = std::min(mMinZ, s.center.z);
  mMaxZ = std::max(mMaxZ, s.center.z);
  mMaxShapeRadius = std::max(mMaxShapeRadius, s.radius);
  mMaxPushRadius = std::max(mMaxPushRadius, tie.radius);
  mFirstOrder = std::min(mFirstOrder, order);
  mLastOrder = std::max(mLastOrder, order);
  return true;
}

void World::ReadCrowd() {
  std::vector<Tie>& ties = Ties();
  // Layers are not told of: all read again once any object's changed.
  if (const uint64_t layers = engine::GameObject::layerChangeCount(); layers != sTieLayers) {
    for (Tie& t : ties)
      if (!t.stale) t.layerBit = 1u << static_cast<uint32_t>(t.object->layer());
    sTieLayers = layers;
  }
  mShapes.clear();
  mBodies.clear();
  mMaxShapeRadius = mMaxPushRadius = 0.f;
  mMinX = mMinZ = std::numeric_limits<float>::infinity();
  mMaxX = mMaxZ = -std::numeric_limits<float>::infinity();
  mFirstOrder = UINT64_MAX;
  mLastOrder = 0;
  mTieRead.assign(ties.size(), 0);
  // Each enemy read once, in order: where it stands, its body and movement.
  const size_t n = enemies.size();
  mQueries.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Enemy* e = enemies[i];
    // The enemy's own capsule, when tied to it, gives its radius; the place
    // of its tie is kept on the enemy as a hint, checked here.
    uint32_t tie = e->worldTie;
    if (!(tie < ties.size() && ties[tie].handle == static_cast<IObstacleHandle*>(e))) {
      const engine::CapsuleCollider* c = e->capsuleCollider.get();
      tie = c && c->userData == static_cast<IObstacleHandle*>(e) ? c->userIndex : UINT32_MAX;
      e->worldTie = tie;
    }
    Query& q = mQueries[i];
    q.body = false;
    const engine::Transform* self = e->transform();
    bool bodyHere = false;  // its body is read and placed by its own transform
    if (tie < ties.size()) {
      mTieRead[tie] = 1;
      q.body = AddBody(ties[tie], static_cast<uint32_t>(i));
      q.r = ties[tie].radius;
      bodyHere = q.body && ties[tie].transform == self;
    } else {
      q.r = e->radius();
    }
    q.p = bodyHere ? mBodies.back().at : self->position();
    q.w = e->bodyWeight;
    q.movement = e->movement();
  }
  // The other tied bodies: the hero, graves, plain roamers.
  for (size_t t = 0; t < ties.size(); ++t)
    if (!mTieRead[t]) AddBody(ties[t], UINT32_MAX);
  mOrdersNear = mBodies.empty() || mLastOrder - mFirstOrder < uint64_t{INT32_MAX};
  mRanksShort = mBodies.empty() || mLastOrder - mFirstOrder < uint64_t{INT16_MAX};
  if (mBodies.empty()) mMinX = mMaxX = mMinZ = mMaxZ = 0.f;
}

void World::BinBodies() {
  const float minX = mMinX, maxX = mMaxX, minZ = mMinZ, maxZ = mMaxZ;
  // Cells about as wide as two bodies' reach, fewer where the crowd spreads
  // wide; any size finds the same bodies, only the work differs.
  float cell = std::max(2.f * mMaxShapeRadius, 0.25f);
  const float span = std::max(maxX - minX, maxZ - minZ);
  if (span / cell > float(kMaxGridSide - 1)) cell = span / float(kMaxGridSide - 1);
  mGridInv = 1.f / cell;
  mGridX0 = minX;
  mGridZ0 = minZ;
  mGridW = Bin((maxX - minX) * mGridInv, kMaxGridSide) + 1;
  mGridH = Bin((maxZ - minZ) * mGridInv, kMaxGridSide) + 1;
  // Counting sort by cell: each cell's count, then its end, then (placing
  // its bodies from the last) its start.
  const size_t cells = size_t(mGridW) * size_t(mGridH);
  const size_t n = mShapes.size();
  mCellStart.assign(cells + 1, 0);
  mCellOf.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const int32_t cx = Bin((mShapes[k].x - mGridX0) * mGridInv, mGridW);
    const int32_t cz = Bin((mShapes[k].z - mGridZ0) * mGridInv, mGridH);
    mCellOf[k] = static_cast<uint32_t>(cz * mGridW + cx);
    ++mCellStart[mCellOf[k]];
  }
  for (size_t k = 1; k < cells; ++k) mCellStart[k] += mCellStart[k - 1];
  mCellStart[cells] = static_cast<uint32_t>(n);
  constexpr size_t kPad = engine::lanes4::kWidth;
  for (auto* v : {&mX, &mZ, &mYLo, &mYHi, &mRadius}) {
    v->resize(n + kPad);
    std::fill(v->begin() + static_cast<std::ptrdiff_t>(n), v->end(), 0.f);
  }
  mLayer.resize(n + kPad);
  std::fill(mLayer.begin() + static_cast<std::ptrdiff_t>(n), mLayer.end(), 0u);
  mPush.resize(n);
  // The full creation orders only where the ranks cannot stand for them.
  mOrder.resize(mOrdersNear ? 0 : n);
  mSlotQuery.resize(n);
  mNear.resize(n + kPad);
  for (size_t k = n; k-- > 0;) {
    const uint32_t at = --mCellStart[mCellOf[k]];
    const Shape& sh = mShapes[k];
    mX[at] = sh.x;
    mZ[at] = sh.z;
    mYLo[at] = sh.yLo;
    mYHi[at] = sh.yHi;
    mRadius[at] = sh.radius;
    mLayer[at] = sh.layerBit;
    const Body& b = mBodies[k];
    // The rank is read only while mOrdersNear.
    mPush[at] =
        PushBody{b.at.x, b.at.y, b.at.z, b.radius, b.handle, b.weight, static_cast<int32_t>(b.order - mFirstOrder)};
    if (!mOrdersNear) mOrder[at] = b.order;
    mSlotQuery[at] = b.query;
  }
}

engine::Vector3 World::PushInOrder(engine::Vector3 p, float r, const uint32_t* bodies, uint32_t n,
                                   bool* drawsNeeded) const {
  engine::Vector3 push = engine::Vector3::zero();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t k = bodies[i];
    const PushBody& b = mPush[k];
    if (!AddPush(push, p, {b.x, b.y, b.z}, r + b.radius, !drawsNeeded)) {
      *drawsNeeded = true;
      break;
    }
  }
  return push;
}

template <typename T>
uint32_t World::OrderPushers(const uint32_t* near, uint32_t found, int w, const IObstacleHandle* handle,
                             uint32_t* inOrder) const {
  // The bodies that would not push (itself, lighter ones) left out, and the
  // rest put in order by counting for each how many come before it
  // (creation orders differ), on the orders counted from the frame's first.
  using V = RanksOf<T>;
  constexpr uint32_t kPad = 4 * sizeof(V) / sizeof(T);
  T order[kOverlapCapacity + kPad];
  uint32_t words[kOverlapCapacity], pushers[kOverlapCapacity + kPad];
  uint32_t m = 0;
  for (uint32_t j = 0; j < found; ++j) {
    const PushBody& b = mPush[near[j]];
    order[m] = static_cast<T>(b.rank);
    // The rank in every T of a 32-bit word, to fill a vector's lanes.
    words[m] = static_cast<uint32_t>(b.rank) * (sizeof(T) == 2 ? 0x10001u : 1u);
    pushers[m] = near[j];
    m += static_cast<uint32_t>(b.handle != handle) & static_cast<uint32_t>(b.weight >= w);
  }
  if (m <= 1) {
    inOrder[0] = pushers[0];
    return m;
  }
  V last;
  for (uint32_t l = 0; l < sizeof(V) / sizeof(T); ++l) last[l] = std::numeric_limits<T>::max();  // never before anything
  for (uint32_t j = 0; j < 4; ++j) std::memcpy(order + m + j * (sizeof(V) / sizeof(T)), &last, sizeof(V));
  std::memset(pushers + m, 0, kPad * sizeof(uint32_t));
  PlaceInOrder<V>(order, pushers, words, m, inOrder);
  return m;
}

engine::Vector3 World::GridPush(engine::Vector3 p, float r, int w, const IObstacleHandle* handle, uint32_t mask,
                                bool* drawsNeeded) {
  using engine::Vector3;
  using namespace engine::lanes4;
  Vector3 push = Vector3::zero();
  // The physics world's query finds nothing for these either.
  if (!Finite(p) || !std::isfinite(r) || r < 0.f || mPush.empty()) return push;
  // The cells whose bodies' ground circles the sphere may reach.
  const float reach = r + mMaxShapeRadius;
  const int32_t x0 = Bin((p.x - reach - mGridX0) * mGridInv, mGridW);
  const int32_t x1 = Bin((p.x + reach - mGridX0) * mGridInv, mGridW);
  const int32_t z0 = Bin((p.z - reach - mGridZ0) * mGridInv, mGridH);
  const int32_t z1 = Bin((p.z + reach - mGridZ0) * mGridInv, mGridH);
  // The physics world's own test of a sphere against upright capsules,
  // four bodies at a time along each row's run of cells.
  const F4 px = Splat(p.x), py = Splat(p.y), pz = Splat(p.z), vr = Splat(r);
  const I4 lanes = {0, 1, 2, 3};
  const ScanView view{mX.data(), mZ.data(), mYLo.data(), mYHi.data(), mRadius.data(), mLayer.data()};
  uint32_t* near = mNear.data();
  uint32_t found = 0;
  // Every body binned is on a layer that pushes: a mask holding them all
  // needs no test of layers.
  const bool allLayers = (mask & kPushedLayers) == kPushedLayers;
  for (int32_t z = z0; z <= z1; ++z) {
    const size_t row = size_t(z) * size_t(mGridW);
    const uint32_t begin = mCellStart[row + size_t(x0)], end = mCellStart[row + size_t(x1) + 1];
    found = allLayers ? ScanRun<false>(view, begin, end, px, py, pz, vr, mask, near, found)
                      : ScanRun<true>(view, begin, end, px, py, pz, vr, mask, near, found);
  }
  if (found == 0) return push;
  if (found > static_cast<uint32_t>(kOverlapCapacity) || !mOrdersNear) {
    // The query's buffer holds the first ones in creation order only.
    mFound.clear();
    for (uint32_t j = 0; j < found; ++j)
      mFound.emplace_back(mOrdersNear ? uint64_t(uint32_t(mPush[near[j]].rank)) : mOrder[near[j]], near[j]);
    const size_t n = std::min<size_t>(mFound.size(), kOverlapCapacity);
    std::partial_sort(mFound.begin(), mFound.begin() + static_cast<std::ptrdiff_t>(n), mFound.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    uint32_t m = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t k = mFound[i].second;
      if (mPush[k].handle != handle && mPush[k].weight >= w) near[m++] = k;
    }
    return PushInOrder(p, r, near, m, drawsNeeded);
  }
  uint32_t inOrder[kOverlapCapacity + kWidth];
  const uint32_t m = mRanksShort ? OrderPushers<int16_t>(near, found, w, handle, inOrder)
                                 : OrderPushers<int32_t>(near, found, w, handle, inOrder);
  if (m == 0) return push;
  for (uint32_t j = m; j < m + kWidth; ++j) inOrder[j] = inOrder[0];
  // Their pushes, four at a time with AddPush's own arithmetic, added in
  // that order (a lane that does not push adds +0, which changes no sum:
  // the sum starts at +0 and so is never -0).
  const F4 zero = Splat(0.f), eight = Splat(8.f), tiny = Splat(1e-5f);
  // Every push's scale, (reach - distance) * 8, is at most this.
  const bool finiteScale = std::isfinite((r + mMaxPushRadius) * 8.f);
  F4 sum = zero;
  for (uint32_t i = 0; i < m; i += kWidth) {
    F4 ax = Load4(&mPush[inOrder[i]].x), ay = Load4(&mPush[inOrder[i + 1]].x), az = Load4(&mPush[inOrder[i + 2]].x),
       ar = Load4(&mPush[inOrder[i + 3]].x);
    Transpose(ax, ay, az, ar);
    const F4 dx = px - ax, dy = py - ay, dz = pz - az;
    const F4 reachOf = vr + ar;
    // Bodies level with the query (as on flat ground) add a zero, which
    // changes no sum, to the square of the distance and to the push's
    // height, whose scale is finite.
    const bool level = LaneBits(dy != zero) == 0;
    F4 dist = dx * dx;
    if (!level) dist += dy * dy;
    dist = Sqrt4(dist + dz * dz);
    const uint32_t left = std::min(m - i, kWidth);
    const I4 pushes = (dist < reachOf) & (lanes < Splat(static_cast<int32_t>(left)));
    if (LaneBits(pushes & (dist == zero))) {
      // Coincident centres: a random direction, drawn in order.
      if (drawsNeeded) {
        *drawsNeeded = true;
        return Vector3{sum[0], sum[1], sum[2]};
      }
      return PushInOrder(p, r, inOrder, m, nullptr);
    }
    const F4 s = (reachOf - dist) * eight;
    const I4 apart = dist > tiny;
    F4 cx = pushes ? (apart ? dx / dist : zero) * s : zero;
    F4 cy = zero;
    if (!level || !finiteScale) cy = pushes ? (apart ? dy / dist : zero) * s : zero;
    F4 cz = pushes ? (apart ? dz / dist : zero) * s : zero;
    F4 unused = zero;
    // Each body's push as (x, y, z, 0), added as Vector3's operator+ adds.
    Transpose(cx, cy, cz, unused);
    sum += cx;
    if (left > 1) sum += cy;
    if (left > 2) sum += cz;
    if (left > 3) sum += unused;
  }
  return Vector3{sum[0], sum[1], sum[2]};
}

void World::Update() {
  const float k = engine::Time::deltaTime() * 8.f;
  // No time passes (time scale 0): the blend would keep every value as it is.
  if (k == 0.f) return;
  // Only velocities change below, so the bodies read here hold for the whole pass.
  ReadCrowd();
  BinBodies();
  const size_t n = enemies.size();
  // The pushes, asked in the order of the enemies' bodies in the grid so
  // that neighbouring queries read the same bodies (those without one
  // last); only coincident centres draw random numbers, and those pushes
  // are asked again below, in the enemies' order.
  mQueryOrder.clear();
  for (const uint32_t i : mSlotQuery)
    if (i != UINT32_MAX) mQueryOrder.push_back(i);
  for (size_t i = 0; i < n; ++i)
    if (!mQueries[i].body) mQueryOrder.push_back(static_cast<uint32_t>(i));
  for (const uint32_t i : mQueryOrder) {
    Query& q = mQueries[i];
    q.redo = false;
    q.push = GridPush(q.p, q.r, q.w, enemies[i], kEnemyDisperseMask, &q.redo);
  }
  for (size_t i = 0; i < n && i < enemies.size(); ++i) {
    Enemy* e = enemies[i];
    const Query& q = mQueries[i];
    const engine::Vector3 push = q.redo ? GridPush(q.p, q.r, q.w, e, kEnemyDisperseMask) : q.push;
    e->velocity = engine::Vector3::Lerp(e->velocity, q.movement + push, k);
  }
  if (Player* hero = Player::active)
    hero->appendMovement = engine::Vector3::Lerp(
        hero->appendMovement,
        GridPush(hero->transform()->position(), hero->radius(), hero->bodyWeight, hero, kPlayerDisperseMask), k);
}

void World::Awake() { sActive = this; }

void World::OnDestroy() {
  if (!sActive || sActive.get() == this) sActive.Reset();
}

}  // namespace Skarnoth
