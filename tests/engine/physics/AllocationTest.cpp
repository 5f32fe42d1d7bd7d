// Colliders moving about the grid allocate nothing once they were added,
// however they crowd together or spread out. This program replaces the
// global operator new to count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/HashGridBackend.h"
#include "engine/physics/Physics.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

using namespace physics_test;

class GridAllocations : public testing_support::EngineTest {};

constexpr int kCount = 300;

// Where collider i stands in each spread (the grid's cells are 4 wide).
Vector3 OneCell(int i) { return {0.2f + float(i % 19) * 0.2f, 0.f, 0.2f + float(i / 19) * 0.2f}; }
Vector3 Apart(int i) { return {float(i % 20) * 4.f + 2.f, 0.f, float(i / 20) * 4.f - 30.f}; }
Vector3 TwoCells(int i) {
  Vector3 p = OneCell(i / 2);
  return i % 2 ? p + Vector3{-40.f, 0.f, 12.f} : p;
}
// A crowd closing in on a point: rings of cells filling up from outside in.
Vector3 Gathering(int i) {
  const float r = 1.f + float(i) * 0.05f;
  const float a = float(i) * 2.4f;
  return {20.f + r * std::cos(a), 0.f, 20.f + r * std::sin(a)};
}

TEST_F(GridAllocations, MovingCollidersThroughAnySpreadAllocatesNothing) {
  std::vector<Transform*> units;
  for (int i = 0; i < kCount; ++i) units.push_back(Sphere(Apart(i), 0.4f)->transform());
  auto& grid = dynamic_cast<HashGridBackend&>(Physics::backend());
  grid.Sync();

  struct Spread {
    std::string name;
    std::function<Vector3(int)> at;
  };
  // Dense, sparse, two dense cells, dense again, and a crowd gathering
  // slowly (so cells fill one by one to every size on the way).
  const std::vector<Spread> spreads = {{"one cell", OneCell},   {"apart", Apart},         {"two cells", TwoCells},
                                       {"one cell", OneCell},   {"gathering", Gathering}, {"apart", Apart},
                                       {"two cells", TwoCells}, {"apart", Apart},         {"gathering", Gathering}};
  Vector3 from[kCount];
  for (const Spread& s : spreads) {
    for (int i = 0; i < kCount; ++i) from[i] = units[size_t(i)]->position();
    const int64_t before = testsupport::AllocationCount();
    testsupport::ArmAllocationTrap(true);
    // A few colliders at a time, then all of them in steps.
    for (int i = 0; i < kCount; i += 25) {
      for (int j = i; j < std::min(kCount, i + 25); ++j) units[size_t(j)]->SetPosition(s.at(j));
      grid.Sync();
    }
    for (int i = 0; i < kCount; ++i) units[size_t(i)]->SetPosition(from[i]);
    grid.Sync();
    for (int step = 1; step <= 8; ++step) {
      for (int i = 0; i < kCount; ++i)
        units[size_t(i)]->SetPosition(Vector3::Lerp(from[i], s.at(i), float(step) / 8.f));
      grid.Sync();
    }
    testsupport::ArmAllocationTrap(false);
    EXPECT_EQ(testsupport::AllocationCount() - before, 0)
        << s.name << ": last size " << testsupport::LastAllocationSize();

    // Every collider is still found where it stands.
    Collider* found[kCount];
    for (int i = 0; i < kCount; ++i) {
      const int n = Physics::OverlapSphere(s.at(i), 0.01f, found, kCount);
      Collider* own = units[size_t(i)]->gameObject()->GetComponent<Collider>();
      EXPECT_NE(std::find(found, found + n, own), found + n) << s.name << " " << i;
    }
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 200.f, found, kCount), kCount) << s.name;
  }
}

// The buffers that queries and casts gather their hits in are made when the
// colliders come: one finding more colliders than any before allocates
// nothing, whether the grid reads its dense copy or its hash table.
TEST_F(GridAllocations, QueriesFindingMoreThanEverBeforeAllocateNothing) {
  struct Layout {
    const char* name;
    bool stray;  // one collider far away: too thin a rectangle for the dense copy
  };
  for (const Layout& layout : {Layout{"dense copy", false}, Layout{"hash table", true}}) {
    SCOPED_TRACE(layout.name);
    Physics::SetBackend(nullptr);  // a fresh grid, whose buffers no query has grown
    // A row of spheres 0.5 apart along x from the origin.
    std::vector<GameObject*> made;
    for (int i = 0; i < kCount; ++i) made.push_back(Sphere({float(i) * 0.5f, 0.f, 0.f}, 0.3f));
    if (layout.stray) made.push_back(Sphere({5e5f, 0.f, -5e5f}, 0.3f));
    auto& grid = dynamic_cast<HashGridBackend&>(Physics::backend());
    EXPECT_EQ(grid.denseLayout(), !layout.stray);

    Collider* found[kCount];
    RaycastHit hits[kCount];
    std::vector<int> counts;
    counts.reserve(12);
    const int64_t before = testsupport::AllocationCount();
    testsupport::ArmAllocationTrap(true);
    // Each round reaches the spheres 0..k, more than the round before.
    for (int k : {0, 9, 99, kCount - 1}) {
      const float reach = float(k) * 0.5f;
      counts.push_back(Physics::OverlapSphere({0, 0, 0}, reach, found, kCount));
      counts.push_back(Physics::RaycastAll({-1, 0, 0}, {1, 0, 0}, hits, kCount, 1.f + reach));
      counts.push_back(Physics::SphereCastAll({-1, 0, 0}, 0.1f, {1, 0, 0}, hits, kCount, 1.f + reach));
    }
    testsupport::ArmAllocationTrap(false);
    EXPECT_EQ(testsupport::AllocationCount() - before, 0) << "last size " << testsupport::LastAllocationSize();
    const std::vector<int> want = {1, 1, 1, 10, 10, 10, 100, 100, 100, kCount, kCount, kCount};
    EXPECT_EQ(counts, want);
    for (GameObject* go : made) DestroyImmediate(go);
  }
}

// A crowd standing still through thousands of sphere queries gets its copy
// made again and candidate lists built: in storage made when the colliders
// came.
TEST_F(GridAllocations, AStillCrowdsCandidateListsAllocateNothing) {
  Physics::SetBackend(nullptr);
  std::vector<GameObject*> made;
  for (int i = 0; i < kCount; ++i) made.push_back(Capsule(Apart(i) + Vector3{0.3f * float(i % 3), 0.f, 0.2f * float(i % 5)}, 0.5f));
  auto& grid = dynamic_cast<HashGridBackend&>(Physics::backend());
  ASSERT_TRUE(grid.denseLayout());
  Collider* found[64];
  int hits = 0;
  const int64_t before = testsupport::AllocationCount();
  testsupport::ArmAllocationTrap(true);
  for (int q = 0; q < 6000; ++q) hits += Physics::OverlapSphere(Apart(q % kCount), 1.5f, found, 64);
  testsupport::ArmAllocationTrap(false);
  EXPECT_EQ(testsupport::AllocationCount() - before, 0) << "last size " << testsupport::LastAllocationSize();
  EXPECT_EQ(grid.candidateRadius(), 1.5f);
  EXPECT_GE(hits, 6000);
  for (GameObject* go : made) DestroyImmediate(go);
}

}  // namespace
}  // namespace engine
