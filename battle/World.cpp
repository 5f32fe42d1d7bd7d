#include "battle/World.h"

#include <algorithm>
#include <cmath>

#include "battle/DamageHandle.h"
#include "battle/Enemy.h"
#include "battle/Entity.h"
#include "battle/Player.h"
#include "engine/physics/Collider.h"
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
    ties.push_back(Tie{collider, handle});
  }
}

engine::Vector3 World::Disperse(Roamer* roamer, int layerMask) {
  if (!roamer) return engine::Vector3::zero();
  return Push(roamer->transform()->position(), roamer->radius(), roamer->bodyWeight, roamer, layerMask);
}

namespace {

// What the separation adds for one body overlapping another: out of it by
// eight times the overlap; coincident centres take a tiny random direction.
void AddPush(engine::Vector3& push, engine::Vector3 p, engine::Vector3 at, float R) {
  engine::Vector3 d = p - at;
  const float dist = d.magnitude();
  if (!(dist < R)) return;
  if (dist == 0.f) {
    auto& random = engine::Platform::Random();
    d = engine::Vector3{random.Range(-1.f, 1.f), 0.f, random.Range(-1.f, 1.f)} * 0.001f;
  }
  push = push + d.normalized() * ((R - dist) * 8.f);
}

bool Finite(const engine::Aabb& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

bool Finite(engine::Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

constexpr int32_t kMaxGridSide = 256;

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

void World::BuildGrid() {
  constexpr uint32_t kPushedLayers = static_cast<uint32_t>(kEnemyDisperseMask | kPlayerDisperseMask);
  const std::vector<Tie>& ties = Ties();
  mShapes.clear();
  mBodies.clear();
  mTieRadius.resize(ties.size());
  float minX = 0.f, maxX = 0.f, minZ = 0.f, maxZ = 0.f;
  mMaxShapeRadius = 0.f;
  for (size_t i = 0; i < ties.size(); ++i) {
    engine::CapsuleCollider* c = ties[i].collider;
    mTieRadius[i] = c->radius();
    // What the physics world's query would see of it: in the world, placed
    // where it is finite, on a layer that pushes.
    if (!c->inWorld()) continue;
    const uint32_t bit = 1u << static_cast<uint32_t>(c->gameObject()->layer());
    if (!(bit & kPushedLayers)) continue;
    const engine::WorldShape s = c->ComputeWorldShape();
    if (!Finite(s.Bounds())) continue;
    mShapes.push_back(Shape{s.center.x, s.center.z, s.center.y - s.halfSegment, s.center.y + s.halfSegment, s.radius,
                            bit});
    mBodies.push_back(Body{c->transform()->position(), mTieRadius[i], c->creationOrder(), ties[i].handle,
                           ties[i].handle->weight()});
    if (mShapes.size() == 1) {
      minX = maxX = s.center.x;
      minZ = maxZ = s.center.z;
    } else {
      minX = std::min(minX, s.center.x);
      maxX = std::max(maxX, s.center.x);
      minZ = std::min(minZ, s.center.z);
      maxZ = std::max(maxZ, s.center.z);
    }
    mMaxShapeRadius = std::max(mMaxShapeRadius, s.radius);
  }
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
  // Counting sort by cell.
  const size_t cells = size_t(mGridW) * size_t(mGridH);
  const size_t n = mShapes.size();
  mCellStart.assign(cells + 1, 0);
  mCellOf.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const int32_t cx = Bin((mShapes[k].x - mGridX0) * mGridInv, mGridW);
    const int32_t cz = Bin((mShapes[k].z - mGridZ0) * mGridInv, mGridH);
    mCellOf[k] = static_cast<uint32_t>(cz * mGridW + cx);
    ++mCellStart[mCellOf[k] + 1];
  }
  for (size_t k = 0; k < cells; ++k) mCellStart[k + 1] += mCellStart[k];
  mBinnedShapes.resize(n);
  mBinned.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const uint32_t at = mCellStart[mCellOf[k]]++;
    mBinnedShapes[at] = mShapes[k];
    mBinned[at] = mBodies[k];
  }
  // Each start moved to its cell's end: step them back one cell.
  for (size_t k = cells; k > 0; --k) mCellStart[k] = mCellStart[k - 1];
  mCellStart[0] = 0;
}

engine::Vector3 World::GridPush(engine::Vector3 p, float r, int w, const IObstacleHandle* handle, uint32_t mask) {
  using engine::Vector3;
  Vector3 push = Vector3::zero();
  // The physics world's query finds nothing for these either.
  if (!Finite(p) || !std::isfinite(r) || r < 0.f || mBinned.empty()) return push;
  // The cells whose bodies' ground circles the sphere may reach.
  const float reach = r + mMaxShapeRadius;
  const int32_t x0 = Bin((p.x - reach - mGridX0) * mGridInv, mGridW);
  const int32_t x1 = Bin((p.x + reach - mGridX0) * mGridInv, mGridW);
  const int32_t z0 = Bin((p.z - reach - mGridZ0) * mGridInv, mGridH);
  const int32_t z1 = Bin((p.z + reach - mGridZ0) * mGridInv, mGridH);
  const Shape* shapes = mBinnedShapes.data();
  mFound.clear();
  for (int32_t z = z0; z <= z1; ++z) {
    const size_t row = size_t(z) * size_t(mGridW);
    for (uint32_t k = mCellStart[row + size_t(x0)], end = mCellStart[row + size_t(x1) + 1]; k < end; ++k) {
      const Shape& s = shapes[k];
      // The physics world's own test of a sphere against an upright capsule.
      const float dx = p.x - s.x, dz = p.z - s.z;
      const float dy = p.y - std::clamp(p.y, s.yLo, s.yHi);
      const float rr = r + s.radius;
      if (dx * dx + dy * dy + dz * dz > rr * rr || !(s.layerBit & mask)) continue;
      mFound.emplace_back(mBinned[k].order, k);
    }
  }
  // In creation order, at most as many as the query's buffer holds.
  auto less = [](const std::pair<uint64_t, uint32_t>& a, const std::pair<uint64_t, uint32_t>& b) {
    return a.first < b.first;
  };
  size_t n = mFound.size();
  if (n > static_cast<size_t>(kOverlapCapacity)) {
    n = kOverlapCapacity;
    std::partial_sort(mFound.begin(), mFound.begin() + kOverlapCapacity, mFound.end(), less);
  } else {
    for (size_t i = 1; i < n; ++i) {
      const auto x = mFound[i];
      size_t j = i;
      for (; j > 0 && less(x, mFound[j - 1]); --j) mFound[j] = mFound[j - 1];
      mFound[j] = x;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Body& b = mBinned[mFound[i].second];
    if (b.handle == handle || b.weight < w) continue;
    AddPush(push, p, b.at, r + b.radius);
  }
  return push;
}

void World::Update() {
  const float k = engine::Time::deltaTime() * 8.f;
  // No time passes (time scale 0): the blend would keep every value as it is.
  if (k == 0.f) return;
  // Only velocities change below, so the bodies read here hold for the whole pass.
  BuildGrid();
  const std::vector<Tie>& ties = Ties();
  const size_t n = enemies.size();
  for (size_t i = 0; i < n && i < enemies.size(); ++i) {
    Enemy* e = enemies[i];
    // The enemy's own capsule, when tied to it, gives its radius; the place
    // of its tie is kept on the enemy as a hint, checked here.
    uint32_t tie = e->worldTie;
    if (!(tie < ties.size() && ties[tie].handle == static_cast<IObstacleHandle*>(e))) {
      const engine::CapsuleCollider* c = e->capsuleCollider.get();
      tie = c && c->userData == static_cast<IObstacleHandle*>(e) ? c->userIndex : UINT32_MAX;
      e->worldTie = tie;
    }
    const float r = tie < ties.size() ? mTieRadius[tie] : e->radius();
    e->velocity = engine::Vector3::Lerp(
        e->velocity, e->movement() + GridPush(e->transform()->position(), r, e->bodyWeight, e, kEnemyDisperseMask), k);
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
