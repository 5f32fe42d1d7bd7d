// The grid's answers against a brute-force reference on random scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "engine/physics/HashGridBackend.h"
#include "engine/physics/Physics.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

class PhysicsProperty : public testing_support::EngineTest {
 protected:
  std::mt19937 rng{2024};
  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  int I(int lo, int hiInclusive) { return std::uniform_int_distribution<int>(lo, hiInclusive)(rng); }

  std::vector<GameObject*> parents;
  std::vector<Collider*> colliders;  // every collider ever made that still exists

  void MakeCollider() {
    Transform* parent = nullptr;
    if (!parents.empty() && I(0, 4) == 0) parent = parents[static_cast<size_t>(I(0, int(parents.size()) - 1))]->transform();
    auto* go = GameObject::Create("c", parent);
    go->SetLayer(I(0, 7));
    go->transform()->SetPosition({U(-40, 40), U(-2, 4), U(-40, 40)});
    Collider* c;
    int kind = I(0, 19);
    if (kind < 11) {
      auto* cap = go->AddComponent<CapsuleCollider>();
      cap->SetRadius(U(0.1f, 1.f));
      cap->SetHeight(U(0.f, 3.f));
      cap->SetCenter({0, U(0, 1), 0});
      c = cap;
    } else if (kind < 16) {
      auto* s = go->AddComponent<SphereCollider>();
      s->SetRadius(U(0.f, 1.5f));
      c = s;
    } else {
      go->transform()->SetRotation(kind == 19 ? Quaternion::Euler(U(-180, 180), U(-180, 180), U(-180, 180))
                                              : Quaternion::Euler(0, U(-180, 180), 0));
      auto* b = go->AddComponent<BoxCollider>();
      // Now and then far wider than a cell.
      float big = I(0, 9) == 0 ? U(5, 30) : U(0.1f, 3.f);
      b->SetSize({big, U(0.1f, 3.f), U(0.1f, 3.f)});
      b->SetCenter({U(-1, 1), 0, U(-1, 1)});
      c = b;
    }
    if (I(0, 9) == 0) c->SetIsTrigger(true);
    if (I(0, 9) == 0) c->SetEnabled(false);
    if (I(0, 29) == 0) go->SetActive(false);
    colliders.push_back(c);
  }

  void Mutate() {
    for (size_t i = 0; i < colliders.size(); ++i) {
      Collider* c = colliders[i];
      switch (I(0, 24)) {
        case 0: case 1: case 2: case 3:
          c->transform()->SetPosition(c->transform()->position() + Vector3{U(-3, 3), U(-0.5f, 0.5f), U(-3, 3)});
          break;
        case 4: c->transform()->SetPosition({U(-40, 40), U(-2, 4), U(-40, 40)}); break;
        case 5: c->SetEnabled(!c->enabled()); break;
        case 6: c->gameObject()->SetLayer(I(0, 7)); break;
        case 7:
          if (auto* s = dynamic_cast<SphereCollider*>(c)) s->SetRadius(U(0.f, 2.f));
          if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) cap->SetHeight(U(0.f, 4.f));
          if (auto* b = dynamic_cast<BoxCollider*>(c)) b->SetSize({U(0.1f, 12.f), U(0.1f, 2.f), U(0.1f, 2.f)});
          break;
        case 8: c->transform()->SetLocalScale({U(0.5f, 2.f), U(0.5f, 2.f), U(0.5f, 2.f)}); break;
        case 9: c->SetIsTrigger(!c->isTrigger()); break;
        case 10:
          if (I(0, 3) == 0) c->gameObject()->SetActive(!c->gameObject()->activeSelf());
          break;
        case 11:
          if (I(0, 3) == 0) {
            DestroyImmediate(c->gameObject());
            colliders[i] = nullptr;
          }
          break;
        default: break;
      }
    }
    // Destroying a parent takes its children along.
    std::erase_if(colliders, [](Collider* c) { return c == nullptr; });
    for (auto* p : parents) p->transform()->SetPosition(p->transform()->position() + Vector3{U(-4, 4), 0, U(-4, 4)});
    for (int i = 0; i < 60; ++i) MakeCollider();
  }

  std::vector<Collider*> Live() const {
    std::vector<Collider*> out;
    for (Collider* c : colliders)
      if (c->isActiveAndEnabled()) out.push_back(c);
    std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->creationOrder() < b->creationOrder(); });
    return out;
  }

  // One sphere query against the brute-force answer over `live` (in
  // creation order, with their shapes).
  void CheckOverlap(const std::vector<Collider*>& live, const std::vector<WorldShape>& shapes, Vector3 center,
                    float radius, int mask, int capacity, int q) {
    std::vector<Collider*> got(4096), want;
    struct WideAgain {
      ~WideAgain() { HashGridBackend::UseWideLanes(true); }
    } wideAgain;
    for (size_t i = 0; i < live.size(); ++i)
      if ((mask & (1 << live[i]->gameObject()->layer())) && shape_math::OverlapSphere(center, radius, shapes[i]))
        want.push_back(live[i]);
    if (int(want.size()) > capacity) want.resize(static_cast<size_t>(capacity));
    // Both dense paths where the processor runs the wide one: the same answers in the same order.
    for (bool wide : {true, false}) {
      SCOPED_TRACE(HashGridBackend::UseWideLanes(wide) ? "wide lanes" : "baseline lanes");
      int n = Physics::OverlapSphere(center, radius, got.data(), capacity, mask);
      ASSERT_EQ(n, int(want.size())) << "query " << q;
      for (int i = 0; i < n; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << q << " #" << i;
    }
  }

  void CheckOverlaps(int queries) {
    std::vector<Collider*> live = Live();
    std::vector<WorldShape> shapes;
    for (Collider* c : live) shapes.push_back(c->ComputeWorldShape());
    for (int q = 0; q < queries; ++q) {
      Vector3 center{U(-45, 45), U(-3, 5), U(-45, 45)};
      if (q % 5 == 0 && !live.empty()) center = shapes[static_cast<size_t>(I(0, int(live.size()) - 1))].center;
      float radius = q % 50 == 0 ? U(30, 200) : (q % 7 == 0 ? 0.f : U(0.f, 6.f));
      int mask = q % 3 == 0 ? -1 : (q % 3 == 1 ? (1 << I(0, 7)) : I(0, 255));
      int capacity = std::array<int, 5>{1, 3, 16, 64, 4096}[static_cast<size_t>(I(0, 4))];
      CheckOverlap(live, shapes, center, radius, mask, capacity, q);
      if (HasFatalFailure()) return;
    }
  }

  void CheckCasts(int queries) {
    std::vector<Collider*> live = Live();
    std::vector<WorldShape> shapes;
    for (Collider* c : live) shapes.push_back(c->ComputeWorldShape());
    struct Want {
      float distance;
      uint64_t order;
      Collider* c;
    };
    std::vector<Want> want;
    std::vector<RaycastHit> got(512);
    int inside = 0;
    for (int q = 0; q < queries; ++q) {
      Vector3 origin{U(-45, 45), U(-3, 6), U(-45, 45)};
      if (q % 4 == 0 && !live.empty()) origin = shapes[static_cast<size_t>(I(0, int(live.size()) - 1))].center;
      Vector3 dir{U(-1, 1), U(-0.3f, 0.3f), U(-1, 1)};
      if (q % 11 == 0) dir = {0, -1, 0};
      if (q % 13 == 0) dir = {1, 0, 0};
      dir = dir.normalized();
      if (dir.sqrMagnitude() == 0.f) dir = {0, 0, 1};
      float radius = q % 2 == 0 ? 0.f : U(0.f, 2.f);
      float maxDistance = q % 17 == 0 ? Physics::kInfinity : U(0.f, 90.f);
      if (q % 23 == 0) {  // endless, straight down
        dir = {0, -1, 0};
        maxDistance = Physics::kInfinity;
      }
      int mask = q % 3 == 0 ? -1 : I(0, 255);
      int capacity = std::array<int, 4>{1, 2, 32, 512}[static_cast<size_t>(I(0, 3))];
      want.clear();
      for (size_t i = 0; i < live.size(); ++i) {
        if (!(mask & (1 << live[i]->gameObject()->layer()))) continue;
        ShapeHit h;
        if (shape_math::SphereCast(origin, dir, radius, maxDistance, shapes[i], h))
          want.push_back({h.distance, live[i]->creationOrder(), live[i]});
      }
      std::sort(want.begin(), want.end(), [](const Want& a, const Want& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.order < b.order);
      });
      for (const Want& w : want) inside += w.distance == 0.f;
      if (int(want.size()) > capacity) want.resize(static_cast<size_t>(capacity));
      int n = Physics::SphereCastAll(origin, radius, dir, got.data(), capacity, maxDistance, mask);
      ASSERT_EQ(n, int(want.size())) << "cast " << q;
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(got[size_t(i)].collider, want[size_t(i)].c) << q << " #" << i;
        ASSERT_EQ(got[size_t(i)].distance, want[size_t(i)].distance) << q << " #" << i;
      }
      RaycastHit nearest;
      bool any = Physics::SphereCast(origin, radius, dir, nearest, maxDistance, mask);
      ASSERT_EQ(any, !want.empty()) << q;
      if (any) {
        ASSERT_EQ(nearest.collider, want[0].c) << q;
      }
    }
    EXPECT_GT(inside, 20) << "casts that start inside colliders";
  }
};

TEST_F(PhysicsProperty, GridAnswersEqualBruteForceOnRandomScenes) {
  for (float cellSize : {2.f, 0.7f, 5.f}) {
    SCOPED_TRACE(cellSize);
    Physics::SetBackend(std::make_unique<HashGridBackend>(cellSize));
    for (int i = 0; i < 12; ++i) parents.push_back(GameObject::Create("parent"));
    for (int i = 0; i < 1200; ++i) MakeCollider();
    for (int round = 0; round < 3; ++round) {
      CheckOverlaps(700);
      CheckCasts(350);
      Mutate();
      Step();
    }
    for (Collider* c : colliders) DestroyImmediate(c->gameObject());
    for (auto* p : parents) DestroyImmediate(p);
    parents.clear();
    colliders.clear();
    Collider* buf[1];
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1e6f, buf, 1), 0);
  }
}

// A collider flung far from the crowd leaves the occupied rectangle too thin
// for the dense copy; the grid falls back to its hash table and returns to
// the dense copy when the stray comes home, with the same answers throughout.
TEST_F(PhysicsProperty, GridAnswersStayEqualWhenTheDenseLayoutComesAndGoes) {
  auto owned = std::make_unique<HashGridBackend>(2.f);
  HashGridBackend* grid = owned.get();
  Physics::SetBackend(std::move(owned));
  for (int i = 0; i < 600; ++i) MakeCollider();
  ASSERT_TRUE(grid->denseLayout());
  CheckOverlaps(300);
  CheckCasts(150);

  auto* stray = GameObject::Create("stray");
  stray->AddComponent<SphereCollider>()->SetRadius(0.5f);
  stray->transform()->SetPosition({5e5f, 0, -5e5f});
  colliders.push_back(stray->GetComponent<Collider>());
  EXPECT_FALSE(grid->denseLayout());
  CheckOverlaps(300);
  CheckCasts(150);

  stray->transform()->SetPosition({10, 0, 10});
  EXPECT_TRUE(grid->denseLayout());
  Mutate();
  CheckOverlaps(300);
  CheckCasts(150);
  for (Collider* c : colliders) DestroyImmediate(c->gameObject());
  colliders.clear();
  EXPECT_FALSE(grid->denseLayout());
}

// A crowd standing still through thousands of sphere queries: the dense
// copy is made again with columns narrower than its rows, and overlaps and
// casts keep the brute-force answers there, and after the crowd moves on.
TEST_F(PhysicsProperty, GridAnswersStayEqualWhenAStillCrowdGetsNarrowColumns) {
  for (float cellSize : {4.f, 2.f}) {
    SCOPED_TRACE(cellSize);
    auto owned = std::make_unique<HashGridBackend>(cellSize);
    HashGridBackend* grid = owned.get();
    Physics::SetBackend(std::move(owned));
    for (int i = 0; i < 1200; ++i) MakeCollider();
    ASSERT_TRUE(grid->denseLayout());
    EXPECT_EQ(grid->denseColumnWidth(), grid->denseCellSize());
    Collider* buf[64];
    for (int q = 0; q < 5000; ++q) Physics::OverlapSphere({U(-40, 40), U(-2, 4), U(-40, 40)}, U(0.f, 3.f), buf, 64);
    ASSERT_TRUE(grid->denseLayout());
    EXPECT_LT(grid->denseColumnWidth(), grid->denseCellSize());
    CheckOverlaps(700);
    CheckCasts(350);
    Mutate();
    Step();
    CheckOverlaps(300);
    CheckCasts(150);
    for (Collider* c : colliders) DestroyImmediate(c->gameObject());
    colliders.clear();
  }
}

// A crowd of round shapes standing still through thousands of sphere
// queries gets candidate lists for radii up to the largest asked: answers
// there (grazing spheres, centres outside the crowd, full buffers) and on
// the other paths (larger radii, layer masks) stay the brute-force ones,
// and any change drops the lists until the crowd has stood still again.
TEST_F(PhysicsProperty, AStillCrowdsCandidateListsGiveTheBruteForceAnswers) {
  struct Scene {
    float cellSize;
    int count;
    float half;       // the crowd stands on [-half, half] squared
    float maxRadius;  // of the queries while it stands still
    bool lists;       // whether the lists keep within their bounds
  };
  // Spread, crowded, thin (its lists in coarser cells), and too crowded for
  // the hits of one cell's list to fit a query's stack.
  for (const Scene& scene : {Scene{4.f, 1500, 40.f, 3.f, true}, Scene{2.f, 800, 12.f, 1.5f, true},
                             Scene{4.f, 150, 40.f, 0.3f, true}, Scene{2.f, 1200, 5.f, 2.f, false}}) {
    SCOPED_TRACE(scene.count);
    auto owned = std::make_unique<HashGridBackend>(scene.cellSize);
    HashGridBackend* grid = owned.get();
    Physics::SetBackend(std::move(owned));
    for (int i = 0; i < scene.count; ++i) {
      auto* go = GameObject::Create("round");
      go->SetLayer(I(0, 3));
      go->transform()->SetPosition({U(-scene.half, scene.half), U(-1, 2), U(-scene.half, scene.half)});
      if (I(0, 1) == 0) {
        auto* cap = go->AddComponent<CapsuleCollider>();
        cap->SetRadius(U(0.1f, 0.8f));
        cap->SetHeight(U(0.f, 3.f));
        cap->SetCenter({0, U(0, 1), 0});
        colliders.push_back(cap);
      } else {
        auto* sphere = go->AddComponent<SphereCollider>();
        sphere->SetRadius(U(0.f, 0.8f));
        colliders.push_back(sphere);
      }
    }
    auto standStill = [&] {
      Collider* buf[64];
      for (int q = 0; q < 5000; ++q)
        Physics::OverlapSphere({U(-scene.half, scene.half), U(-1, 2), U(-scene.half, scene.half)},
                               U(0.f, scene.maxRadius), buf, 64);
    };
    auto check = [&](int queries) {
      const float lists = grid->candidateRadius();
      std::vector<Collider*> live = Live();
      std::vector<WorldShape> shapes;
      for (Collider* c : live) shapes.push_back(c->ComputeWorldShape());
      for (int q = 0; q < queries; ++q) {
        float radius = q % 4 == 0 ? scene.maxRadius : U(0.f, scene.maxRadius);
        if (q % 11 == 0) radius = 0.f;
        if (q % 13 == 0) radius = std::nextafter(lists, 1e9f);  // just past the lists
        if (q % 19 == 0) radius = 2.f * lists + 1.f;           // well past them
        if (q % 17 == 0) radius = lists;
        Vector3 center{U(-scene.half - 8.f, scene.half + 8.f), U(-2, 4), U(-scene.half - 8.f, scene.half + 8.f)};
        if (q % 2 == 0) {
          // Grazing one collider's ground circle: the sum of the radii away, a hair either side.
          const WorldShape& s = shapes[static_cast<size_t>(I(0, int(live.size()) - 1))];
          const float a = U(0.f, 6.2831853f), d = (radius + s.radius) * (q % 4 == 0 ? 1.000001f : 0.999999f);
          center = {s.center.x + d * std::cos(a), s.center.y + U(-0.5f, 0.5f), s.center.z + d * std::sin(a)};
        }
        const int mask = q % 5 == 0 ? (1 << I(0, 3)) : -1;
        const int capacity = std::array<int, 4>{1, 3, 64, 4096}[static_cast<size_t>(I(0, 3))];
        CheckOverlap(live, shapes, center, radius, mask, capacity, q);
        if (HasFatalFailure()) return;
      }
    };
    standStill();
    const float lists = grid->candidateRadius();
    EXPECT_GT(lists, scene.lists ? 0.95f * scene.maxRadius : -1.f);
    EXPECT_LE(lists, scene.lists ? scene.maxRadius : 0.f);
    check(3000);
    CheckCasts(150);
    EXPECT_EQ(grid->candidateRadius(), lists);

    // A tenth of the crowd moves: after so many queries the copy is made
    // again at once with narrow columns (and lists, for the radii asked, if
    // they keep within their bound); moving again straight after drops the
    // lists until the crowd has stood still again. So does a changed layer,
    // and a box keeps them away.
    auto scatter = [&] {
      for (size_t i = 0; i < colliders.size(); i += 10)
        colliders[i]->transform()->SetPosition({U(-scene.half, scene.half), U(-1, 2), U(-scene.half, scene.half)});
    };
    scatter();
    check(300);
    scatter();
    EXPECT_EQ(grid->candidateRadius(), 0.f);
    check(300);
    standStill();
    EXPECT_EQ(grid->candidateRadius() > 0.f, scene.lists);
    check(300);
    for (size_t i = 0; i < colliders.size(); i += 10) colliders[i]->gameObject()->SetLayer(4);
    EXPECT_EQ(grid->candidateRadius(), 0.f);
    standStill();
    EXPECT_EQ(grid->candidateRadius() > 0.f, scene.lists);
    check(1000);
    auto* box = GameObject::Create("box");
    box->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    colliders.push_back(box->GetComponent<Collider>());
    standStill();
    EXPECT_EQ(grid->candidateRadius(), 0.f);
    check(300);
    for (Collider* c : colliders) DestroyImmediate(c->gameObject());
    colliders.clear();
  }
}

// A crowd of small colliders asked about small spheres: the dense copy bins
// them into cells finer than the grid's, refitted as the queries change, and
// every answer (overlaps, casts, trigger contacts) stays the brute-force one
// while they move about, also from cell to cell.
TEST_F(PhysicsProperty, GridAnswersStayEqualWithDenseCellsFittedToSmallQueries) {
  auto owned = std::make_unique<HashGridBackend>(4.f);
  HashGridBackend* grid = owned.get();
  Physics::SetBackend(std::move(owned));
  auto* parent = GameObject::Create("parent");
  for (int i = 0; i < 700; ++i) {
    auto* go = GameObject::Create("small", i % 9 == 0 ? parent->transform() : nullptr);
    go->SetLayer(I(0, 3));
    go->transform()->SetPosition({U(-25, 25), U(-1, 2), U(-25, 25)});
    Collider* c;
    switch (I(0, 3)) {
      case 0: {
        auto* cap = go->AddComponent<CapsuleCollider>();
        cap->SetRadius(U(0.1f, 0.5f));
        cap->SetHeight(U(0.f, 2.f));
        c = cap;
        break;
      }
      case 1: {
        auto* sphere = go->AddComponent<SphereCollider>();
        sphere->SetRadius(U(0.f, 0.5f));
        c = sphere;
        break;
      }
      default: {
        go->transform()->SetRotation(Quaternion::Euler(0, U(-180, 180), 0));
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize({U(0.1f, 0.8f), U(0.1f, 2.f), U(0.1f, 0.8f)});
        c = box;
        break;
      }
    }
    if (I(0, 7) == 0) c->SetIsTrigger(true);
    if (I(0, 5) == 0) go->AddComponent<Rigidbody>();
    colliders.push_back(c);
  }
  auto* wide = GameObject::Create("wide");  // wider than a cell: on the list every query reads
  wide->AddComponent<BoxCollider>()->SetSize({12, 1, 2});
  colliders.push_back(wide->GetComponent<Collider>());

  std::vector<Collider*> got(1024), want;
  std::vector<ContactPair> contacts;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::vector<Collider*> live = Live();
    std::vector<WorldShape> shapes;
    for (Collider* c : live) shapes.push_back(c->ComputeWorldShape());
    for (int q = 0; q < 600; ++q) {
      Vector3 center{U(-27, 27), U(-1, 3), U(-27, 27)};
      if (q % 3 == 0) center = shapes[static_cast<size_t>(I(0, int(live.size()) - 1))].center;
      const float radius = q % 9 == 0 ? 0.f : U(0.f, 1.f);
      const int mask = q % 2 == 0 ? -1 : I(1, 15);
      want.clear();
      for (size_t i = 0; i < live.size(); ++i)
        if ((mask & (1 << live[i]->gameObject()->layer())) && shape_math::OverlapSphere(center, radius, shapes[i]))
          want.push_back(live[i]);
      const int n = Physics::OverlapSphere(center, radius, got.data(), int(got.size()), mask);
      ASSERT_EQ(n, int(want.size())) << "query " << q;
      for (int i = 0; i < n; ++i) ASSERT_EQ(got[size_t(i)], want[size_t(i)]) << q << " #" << i;
    }
    CheckCasts(200);

    // Trigger contacts: every touching pair with a trigger and a body (not one body), once, in creation order.
    std::vector<std::pair<Collider*, Collider*>> pairs;
    for (size_t i = 0; i < live.size(); ++i)
      for (size_t j = i + 1; j < live.size(); ++j) {
        if (!live[i]->isTrigger() && !live[j]->isTrigger()) continue;
        const Rigidbody* a = live[i]->attachedRigidbody();
        const Rigidbody* b = live[j]->attachedRigidbody();
        if ((!a && !b) || (a && a == b)) continue;
        if (shape_math::Overlap(shapes[i], shapes[j])) pairs.emplace_back(live[i], live[j]);
      }
    grid->FindTriggerContacts(contacts);
    ASSERT_EQ(contacts.size(), pairs.size());
    for (size_t k = 0; k < pairs.size(); ++k) {
      ASSERT_EQ(contacts[k].a, pairs[k].first) << k;
      ASSERT_EQ(contacts[k].b, pairs[k].second) << k;
    }

    // Everyone steps, a few far enough to change cells, and the next query
    // refits the copy; some become or stop being triggers, are switched off
    // or on, or gain or lose a body.
    for (Collider* c : colliders) {
      c->transform()->SetPosition(c->transform()->position() +
                                  (I(0, 4) == 0 ? Vector3{U(-6, 6), 0, U(-6, 6)} : Vector3{U(-0.3f, 0.3f), 0, U(-0.3f, 0.3f)}));
      if (I(0, 9) == 0) c->SetIsTrigger(!c->isTrigger());
      if (I(0, 19) == 0) c->SetEnabled(!c->enabled());
      if (I(0, 29) == 0) {
        if (auto* body = c->GetComponent<Rigidbody>()) DestroyImmediate(body);
        else c->gameObject()->AddComponent<Rigidbody>();
      }
    }
    parent->transform()->SetPosition(parent->transform()->position() + Vector3{U(-2, 2), 0, U(-2, 2)});
    ASSERT_TRUE(grid->denseLayout());
    EXPECT_LT(grid->denseCellSize(), grid->cellSize());
  }
  for (Collider* c : colliders) DestroyImmediate(c->gameObject());
  DestroyImmediate(parent);
  colliders.clear();
}

}  // namespace
}  // namespace engine
