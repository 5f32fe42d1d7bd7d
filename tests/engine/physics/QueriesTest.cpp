/*
 * Checks the static Physics queries against real scene objects: which colliders are found, in what
 * order, and how soon scene changes show up. Test bodies build colliders with the helpers from
 * PhysicsTestUtil, then query through Physics or the small Count wrapper. Most queries follow a
 * change directly, with no frame step between, so they also prove that poses, sizes, switches and
 * layers are read fresh. Layer names and the backend are static state, which is why the layer test
 * resets the names at both ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/HashGridBackend.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/res/Template.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

using namespace physics_test;

class PhysicsQueries : public testing_support::EngineTest {};

// Returns the number of colliders written, so the answer tops out at 256 however many overlap.
// Scenes measured with it must stay below that.
int Count(Vector3 c, float r, int mask = Physics::kAllLayers) {
  Collider* buf[256];
  return Physics::OverlapSphere(c, r, buf, 256, mask);
}

TEST_F(PhysicsQueries, FullBufferKeepsTheFirstInCreationOrder) {
  // Made in an order that differs from any cell order: scattered over the grid.
  std::vector<Collider*> made;
  // The farthest spots lie at sqrt(18), about 4.24, from the origin, so a query of radius 6
  // reaches all eight and only the order is in question.
  const Vector3 spots[] = {{3, 0, 3}, {-3, 0, -3}, {0, 0, 0}, {3, 0, -3}, {-3, 0, 3}, {1, 0, -2}, {-2, 0, 1}, {2, 0, 2}};
  for (Vector3 p : spots) made.push_back(Sphere(p, 0.5f)->GetComponent<Collider>());
  Collider* buf[8] = {};
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 6.f, buf, 8), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], made[static_cast<size_t>(i)]) << i;
  // With room for three, the first three made must win, not whichever three a grid walk meets
  // first.
  Collider* small[3] = {};
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 6.f, small, 3), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(small[i], made[static_cast<size_t>(i)]) << i;

  // Casts: nearest first; equal distances in creation order.
  auto* far = Sphere({0, 0, 20}, 1)->GetComponent<Collider>();
  // The twins share one position, so their distances tie exactly and only creation order can
  // separate them. They are made after the far sphere and before the near one, so creation order
  // and distance order disagree.
  auto* twinA = Sphere({0, 0, 10}, 1)->GetComponent<Collider>();
  auto* twinB = Sphere({0, 0, 10}, 1)->GetComponent<Collider>();
  auto* near = Sphere({0, 0, 5}, 1)->GetComponent<Collider>();
  RaycastHit hits[3];
  // The ray starts at z 4.8, inside the near sphere, which spans 4 to 6. Three slots for four hits
  // means the far sphere is dropped although it was made first: the nearest hits are kept, not the
  // earliest found.
  ASSERT_EQ(Physics::RaycastAll({0, 0, 4.8f}, {0, 0, 1}, hits, 3, 100.f), 3);
  EXPECT_EQ(hits[0].collider, near);
  EXPECT_EQ(hits[0].distance, 0.f);  // starts inside
  EXPECT_EQ(hits[1].collider, twinA);
  EXPECT_EQ(hits[2].collider, twinB);
  // The twins' front is at 10 - 1 = 9, and 9 - 4.8 = 4.2.
  EXPECT_NEAR(hits[1].distance, 4.2f, 1e-4f);
  RaycastHit all[8];
  ASSERT_EQ(Physics::RaycastAll({0, 0, 4.8f}, {0, 0, 1}, all, 8, 100.f), 4);
  EXPECT_EQ(all[3].collider, far);
  RaycastHit one;
  // Starting at 6.5 puts the near sphere, which ends at z 6, behind the ray. The twins then tie
  // for nearest, and the single cast must break the tie as RaycastAll does.
  ASSERT_TRUE(Physics::Raycast({0, 0, 6.5f}, {0, 0, 1}, one, 100.f));
  EXPECT_EQ(one.collider, twinA);
  EXPECT_EQ(one.transform(), twinA->transform());
}

TEST_F(PhysicsQueries, CollidersMovedResizedSwitchedAndRelayeredAreSeenAtOnce) {
  auto* parent = GameObject::Create("parent");
  auto* go = Sphere({0, 0, 0}, 0.5f, 3, parent->transform());
  auto* col = go->GetComponent<SphereCollider>();
  EXPECT_EQ(Count({0, 0, 0}, 0.1f), 1);

  parent->transform()->SetPosition({40, 0, 0});  // moved through its parent
  EXPECT_EQ(Count({0, 0, 0}, 0.1f), 0);
  EXPECT_EQ(Count({40, 0, 0}, 0.1f), 1);

  // The surface is now at x 43, and the probe at 42.9 lies just within it. With the old radius of
  // 0.5 it would miss by more than 2 units.
  col->SetRadius(3.f);
  EXPECT_EQ(Count({42.9f, 0, 0}, 0.1f), 1);
  // The parent's scale doubles the radius from 3 to 6, which moves the surface to x 46 and brings
  // the probe at 45.9 inside.
  parent->transform()->SetLocalScale({2, 2, 2});  // scaled: radius 6
  EXPECT_EQ(Count({45.9f, 0, 0}, 0.1f), 1);

  col->SetEnabled(false);
  EXPECT_EQ(Count({40, 0, 0}, 1.f), 0);
  col->SetEnabled(true);
  EXPECT_EQ(Count({40, 0, 0}, 1.f), 1);
  parent->SetActive(false);
  EXPECT_EQ(Count({40, 0, 0}, 1.f), 0);
  parent->SetActive(true);
  EXPECT_EQ(Count({40, 0, 0}, 1.f), 1);

  // Masks carry one bit per layer, so 1 << 3 selects the layer the sphere was created on. After
  // SetLayer the old bit must stop matching and the new one must start.
  EXPECT_EQ(Count({40, 0, 0}, 1.f, 1 << 3), 1);
  go->SetLayer(9);
  EXPECT_EQ(Count({40, 0, 0}, 1.f, 1 << 3), 0);
  EXPECT_EQ(Count({40, 0, 0}, 1.f, 1 << 9), 1);

  DestroyImmediate(go);
  // A radius of 100 over all layers rules out that the destroyed collider is merely somewhere
  // else.
  EXPECT_EQ(Count({40, 0, 0}, 100.f), 0);
}

TEST_F(PhysicsQueries, ACollectionPassOf32TakesFortyPickUpsInTwoPasses) {
  // Eight columns by five rows, 3 units apart with radius 0.3, so none of the spheres touch.
  for (int i = 0; i < 40; ++i) Sphere({float(i % 8) * 3.f, 0, float(i / 8) * 3.f}, 0.3f, 14);
  Collider* buf[32];
  // Each pass switches off what it found, which removes those colliders from the next query. That
  // gives 32, then the remaining 8, then none.
  auto pass = [&] {
    int n = Physics::OverlapSphere({0, 0, 0}, 9999.f, buf, 32, 1 << 14);
    for (int i = 0; i < n; ++i) buf[i]->SetEnabled(false);  // never found twice
    return n;
  };
  EXPECT_EQ(pass(), 32);
  EXPECT_EQ(pass(), 8);
  EXPECT_EQ(pass(), 0);
}

TEST_F(PhysicsQueries, BadArgumentsFindNothing) {
  Sphere({0, 0, 0}, 1);
  Collider* buf[4];
  RaycastHit hits[4];
  RaycastHit hit;
  const float nan = std::nanf("");
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, nullptr, 4), 0);
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, buf, 0), 0);
  EXPECT_EQ(Physics::OverlapSphere({nan, 0, 0}, 1, buf, 4), 0);
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, -1, buf, 4), 0);
  EXPECT_EQ(Physics::RaycastAll({0, 0, -5}, {0, 0, 0}, hits, 4), 0);
  EXPECT_EQ(Physics::RaycastAll({0, 0, -5}, {0, 0, nan}, hits, 4), 0);
  EXPECT_EQ(Physics::SphereCastAll({0, 0, -5}, -1.f, {0, 0, 1}, hits, 4), 0);
  EXPECT_EQ(Physics::RaycastAll({0, 0, -5}, {0, 0, 1}, hits, 4, -1.f), 0);
  // The sphere's front is 4 units from the ray's start, so a limit of 3.9 stops just short, while
  // the default limit on the next line reaches it.
  EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit, 3.9f));
  EXPECT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit));
  // A non-finite pose leaves the collider out instead of hitting everything.
  auto* lost = Sphere({0, 0, 0}, 1);
  // The second sphere had the same place and size as the first, so a count of 1 below means that
  // the one with the NaN position is skipped and the healthy one still found.
  lost->transform()->SetPosition({nan, 0, 0});
  EXPECT_EQ(Physics::RaycastAll({0, 0, -5}, {0, 0, 1}, hits, 4), 1);
  EXPECT_EQ(Count({0, 0, 0}, 1e6f), 1);
}

TEST_F(PhysicsQueries, LayerNamesAndMasks) {
  LayerMask::ResetNames();
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("Enemy"), -1);
  LayerMask::SetLayerName(8, "Player");
  LayerMask::SetLayerName(9, "Enemy");
  EXPECT_EQ(LayerMask::NameToLayer("Enemy"), 9);
  EXPECT_EQ(LayerMask::LayerToName(8), "Player");
  EXPECT_EQ(LayerMask::LayerToName(40), "");
  // Layers 8 and 9 give 1 << 8 = 256 and 1 << 9 = 512.
  EXPECT_EQ(LayerMask::GetMask("Player", "Enemy"), 256 | 512);
  // An unknown name adds no bit and does not spoil the rest. "UI" resolves to bit 5, value 32,
  // without being set here.
  EXPECT_EQ(LayerMask::GetMask("Player", "Nobody", std::string("UI")), 256 | 32);
  LayerMask::SetLayerName(0, "Renamed");  // refused
  EXPECT_EQ(LayerMask::LayerToName(0), "Default");
  LayerMask::ResetNames();
}

TEST_F(PhysicsQueries, ReplacingTheBackendKeepsTheColliders) {
  auto* a = Capsule({1, 0, 1})->GetComponent<Collider>();
  auto* b = Box({10, 0, 0}, {30, 1, 1}, 90)->GetComponent<Collider>();  // wider than a cell
  // Both colliders exist before the switch, so the new backend has to receive them rather than
  // learn of them on creation.
  Physics::SetBackend(std::make_unique<HashGridBackend>(0.5f));
  Collider* buf[4];
  ASSERT_EQ(Physics::OverlapSphere({1, 1, 1}, 0.2f, buf, 4), 1);
  EXPECT_EQ(buf[0], a);
  // The probe is 12 units along z from the box's centre. The long side lies on x before the turn
  // of 90, so this hit needs the rotation to survive the switch.
  ASSERT_EQ(Physics::OverlapSphere({10, 0, 12}, 0.2f, buf, 4), 1);
  EXPECT_EQ(buf[0], b);
  // The cast is valid because this test installed a HashGridBackend just above.
  auto& grid = static_cast<HashGridBackend&>(Physics::backend());
  EXPECT_EQ(grid.oversizeCount(), 1u);
  // Still following moves after the switch.
  a->transform()->SetPosition({-7, 0, 3});
  ASSERT_EQ(Physics::OverlapSphere({-7, 1, 3}, 0.2f, buf, 4), 1);
}

TEST_F(PhysicsQueries, ColliderFieldsComeFromTemplates) {
  Json node = Json::parse(R"({"name": "unit", "layer": 9, "components": [
      {"type": "CapsuleCollider", "radius": 0.75, "height": 3, "center": [0, 1.5, 0], "isTrigger": true},
      {"type": "Rigidbody", "isKinematic": true}]})");
  GameObject* go = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "test");
  ASSERT_NE(go, nullptr);
  auto* c = go->GetComponent<CapsuleCollider>();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->radius(), 0.75f);
  EXPECT_FLOAT_EQ(c->height(), 3.f);
  EXPECT_TRUE(c->isTrigger());
  EXPECT_EQ(c->attachedRigidbody(), go->GetComponent<Rigidbody>());
  // The capsule's centre at y 1.5 and height of 3 make it span y 0 to 3, with straight sides from
  // 0.75 to 2.25. The probe at x 0.7 and y 2 is therefore just inside the radius of 0.75, and the
  // mask confirms layer 9.
  EXPECT_EQ(Count({0.7f, 2.f, 0}, 0.01f, 1 << 9), 1);
}

}  // namespace
}  // namespace engine
