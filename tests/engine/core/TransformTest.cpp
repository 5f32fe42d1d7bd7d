#include "engine/core/GameObject.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
class TransformTest : public testing_support::EngineTest {};
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}
}  // namespace

TEST_F(TransformTest, WorldPoseFollowsParentsAndReparentingKeepsIt) {
  auto* p = GameObject::Create("p");
  auto* c = GameObject::Create("c", p->transform());
  p->transform()->SetPosition({10, 0, 0});
  p->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
  p->transform()->SetLocalScale({2, 2, 2});
  c->transform()->SetLocalPosition({0, 0, 1});
  ExpectNear(c->transform()->position(), {12, 0, 0});
  p->transform()->SetPosition({0, 0, 0});
  ExpectNear(c->transform()->position(), {2, 0, 0});

  c->transform()->SetParent(nullptr, true);
  ExpectNear(c->transform()->position(), {2, 0, 0});
  ExpectNear(c->transform()->lossyScale(), {2, 2, 2});
  EXPECT_EQ(p->transform()->childCount(), 0);
}

TEST_F(TransformTest, EulerRoundTripAndLookAt) {
  Quaternion q = Quaternion::Euler(30, 45, 10);
  Vector3 e = q.eulerAngles();
  ExpectNear(e, {30, 45, 10});
  auto* go = GameObject::Create("look");
  go->transform()->LookAt(Vector3{0, 0, -5});
  ExpectNear(go->transform()->forward(), {0, 0, -1});
}

TEST_F(TransformTest, RectLayoutInsideParent) {
  auto* canvas = GameObject::Create("Canvas", nullptr, true);
  canvas->rectTransform()->SetRootSize({720, 1280});
  auto* panel = GameObject::Create("panel", canvas->transform(), true);
  RectTransform* rt = panel->rectTransform();
  // Stretch to the parent with 10 px margins.
  rt->SetAnchors({0, 0}, {1, 1});
  rt->SetSizeDelta({-20, -20});
  rt->SetAnchoredPosition({0, 0});
  EXPECT_FLOAT_EQ(rt->rect().width, 700);
  EXPECT_FLOAT_EQ(rt->rect().height, 1260);
  EXPECT_EQ(rt->offsetMin(), (Vector2{10, 10}));
  EXPECT_EQ(rt->offsetMax(), (Vector2{-10, -10}));
  Vector3 corners[4];
  rt->GetWorldCorners(corners);
  ExpectNear(corners[0], {-350, -630, 0});
  ExpectNear(corners[2], {350, 630, 0});

  // A top-left anchored button.
  auto* btn = GameObject::Create("btn", panel->transform(), true);
  RectTransform* b = btn->rectTransform();
  b->SetAnchors({0, 1}, {0, 1});
  b->SetPivot({0, 1});
  b->SetSizeDelta({100, 50});
  b->SetAnchoredPosition({5, -5});
  b->GetWorldCorners(corners);
  ExpectNear(corners[1], {-345, 625, 0});
  // Changing the parent's size moves the child with its anchor.
  rt->SetSizeDelta({-40, -40});
  b->GetWorldCorners(corners);
  ExpectNear(corners[1], {-335, 615, 0});
  // Setting offsets keeps the other corner.
  b->SetOffsetMin({0, -100});
  EXPECT_NEAR(b->rect().height, 95, 1e-4f);
}

TEST_F(TransformTest, FindBySiblingPathAndSiblingOrder) {
  auto* root = GameObject::Create("root");
  auto* a = GameObject::Create("a", root->transform());
  GameObject::Create("b", a->transform());
  auto* c = GameObject::Create("c", root->transform());
  EXPECT_EQ(root->transform()->Find("a/b")->gameObject()->name(), "b");
  EXPECT_EQ(root->transform()->Find("a/x"), nullptr);
  c->transform()->SetSiblingIndex(0);
  EXPECT_EQ(root->transform()->GetChild(0), c->transform());
  EXPECT_EQ(a->transform()->GetSiblingIndex(), 1);
  // A parent cannot become its own descendant's child.
  root->transform()->SetParent(a->transform());
  EXPECT_EQ(root->transform()->parent(), nullptr);
}
