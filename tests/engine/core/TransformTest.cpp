/*
 * Checks the poses that transforms report against values worked out by hand or from matrices. The
 * first tests cover parents, rectangle layout and sibling order. The later ones deal with poses
 * kept between reads: they read a pose, change something above or on the transform, and read
 * again, so a stale value would show. Where a shortcut skips the matrix, the shortcut is read
 * first and then compared bit for bit with what the matrix gives.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/core/GameObject.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
class TransformTest : public testing_support::EngineTest {};
// Compares each component on its own with a tolerance of 1e-4, for values that went through
// rotations and so are not exact.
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
  // The child's (0,0,1) is scaled to (0,0,2), the 90 degree turn about y takes that to (2,0,0),
  // and the parent's position adds 10 to x.
  ExpectNear(c->transform()->position(), {12, 0, 0});
  p->transform()->SetPosition({0, 0, 0});
  ExpectNear(c->transform()->position(), {2, 0, 0});

  // With true the world pose is kept and the local values are rewritten. The child has no parent
  // afterwards, so the scale of 2 it had from its parent must now be its own.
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
  // The target lies 5 units away along -z; forward is a unit direction, so the distance drops out.
  ExpectNear(go->transform()->forward(), {0, 0, -1});
}

TEST_F(TransformTest, RectLayoutInsideParent) {
  auto* canvas = GameObject::Create("Canvas", nullptr, true);
  canvas->rectTransform()->SetRootSize({720, 1280});
  auto* panel = GameObject::Create("panel", canvas->transform(), true);
  RectTransform* rt = panel->rectTransform();
  // Stretch to the parent with 10 px margins.
  rt->SetAnchors({0, 0}, {1, 1});
  // With stretched anchors the size delta is added to the parent's size: 720 - 20 = 700 and 1280 -
  // 20 = 1260. Centred, that leaves 10 on each side, which the offsets show as +10 and -10.
  rt->SetSizeDelta({-20, -20});
  rt->SetAnchoredPosition({0, 0});
  EXPECT_FLOAT_EQ(rt->rect().width, 700);
  EXPECT_FLOAT_EQ(rt->rect().height, 1260);
  EXPECT_EQ(rt->offsetMin(), (Vector2{10, 10}));
  EXPECT_EQ(rt->offsetMax(), (Vector2{-10, -10}));
  Vector3 corners[4];
  rt->GetWorldCorners(corners);
  // Corner 0 is the bottom left and corner 2 the top right, at half of 700 by 1260 from the
  // centre.
  ExpectNear(corners[0], {-350, -630, 0});
  ExpectNear(corners[2], {350, 630, 0});

  // A top-left anchored button.
  auto* btn = GameObject::Create("btn", panel->transform(), true);
  RectTransform* b = btn->rectTransform();
  b->SetAnchors({0, 1}, {0, 1});
  b->SetPivot({0, 1});
  // Both anchors are the same point here, so the size delta is the size itself, 100 by 50.
  b->SetSizeDelta({100, 50});
  b->SetAnchoredPosition({5, -5});
  b->GetWorldCorners(corners);
  // Corner 1 is the top left. The panel's is at (-350, 630), and the button's pivot sits 5 right
  // and 5 down from it.
  ExpectNear(corners[1], {-345, 625, 0});
  // Changing the parent's size moves the child with its anchor.
  rt->SetSizeDelta({-40, -40});
  b->GetWorldCorners(corners);
  // The panel is now 680 by 1240 with its top left at (-340, 620), and the button keeps its (5,
  // -5) from there. The button itself was not touched.
  ExpectNear(corners[1], {-335, 615, 0});
  // Setting offsets keeps the other corner.
  b->SetOffsetMin({0, -100});
  // The top edge stays 5 below the anchor while the bottom edge moves to 100 below it, which
  // leaves 95.
  EXPECT_NEAR(b->rect().height, 95, 1e-4f);
}

TEST_F(TransformTest, FindBySiblingPathAndSiblingOrder) {
  auto* root = GameObject::Create("root");
  auto* a = GameObject::Create("a", root->transform());
  GameObject::Create("b", a->transform());
  auto* c = GameObject::Create("c", root->transform());
  EXPECT_EQ(root->transform()->Find("a/b")->gameObject()->name(), "b");
  // A path that breaks off partway gives null, although its first part "a" exists.
  EXPECT_EQ(root->transform()->Find("a/x"), nullptr);
  // Moving c to the front pushes a from index 0 to 1.
  c->transform()->SetSiblingIndex(0);
  EXPECT_EQ(root->transform()->GetChild(0), c->transform());
  EXPECT_EQ(a->transform()->GetSiblingIndex(), 1);
  // A parent cannot become its own descendant's child, nor its own: the
  // move is refused with a log line and the tree stays as it was.
  logs->lines.clear();
  root->transform()->SetParent(a->transform());
  EXPECT_EQ(root->transform()->parent(), nullptr);
  a->transform()->SetParent(a->transform());
  EXPECT_EQ(a->transform()->parent(), root->transform());
  EXPECT_EQ(root->transform()->GetChild(1), a->transform());
  // One warning for each of the two refused moves; the log was emptied just before them, so
  // earlier warnings do not count.
  EXPECT_EQ(logs->Count(engine::LogLevel::Warning), 2u);
}

// World matrices and scales are kept between reads: every change of any
// ancestor, made after the pose was read, must show in the next read.
TEST_F(TransformTest, KeptWorldPosesFollowEveryAncestorsChange) {
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b", a->transform());
  auto* c = GameObject::Create("c", b->transform());
  auto* other = GameObject::Create("other");
  auto* rest = GameObject::Create("rest", c->transform());  // at rest on c: c's pose
  c->transform()->SetLocalPosition({0, 0, 1});
  // What the pose must be, from the local poses alone.
  auto expected = [&](Vector3& position, Vector3& scale) {
    Matrix4x4 m;
    scale = Vector3::one();
    for (Transform* t = c->transform(); t; t = t->parent()) {
      // The walk goes from c up to the root, so each parent's matrix is multiplied on the left of
      // what has been gathered so far.
      m = Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale()) * m;
      // The expected scale is the plain product of the local scales, component by component, with
      // rotations left out.
      scale = Vector3::Scale(scale, t->localScale());
    }
    position = m.MultiplyPoint3x4({});
  };
  // The changes add up. Once b moves to other, a is no longer above c, and the last change makes c
  // a root. Passing false keeps the local values, so the world pose is meant to jump.
  const std::function<void()> changes[] = {
      [&] { a->transform()->SetPosition({3, 0, 0}); },
      [&] { a->transform()->SetLocalScale({2, 3, 4}); },
      [&] { b->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0)); },
      [&] { b->transform()->SetLocalScale({0.5f, 1, 1}); },
      [&] { a->transform()->SetLocalRotation(Quaternion::Euler(30, 0, 0)); },
      [&] { b->transform()->SetParent(other->transform(), false); },
      [&] { other->transform()->SetLocalScale({1, 1, 5}); },
      [&] { c->transform()->SetParent(nullptr, false); },
  };
  int step = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE(step++);
    // Read first, so that the pose is kept, then change an ancestor.
    (void)c->transform()->position();
    (void)c->transform()->lossyScale();
    (void)rest->transform()->position();
    change();
    Vector3 position, scale;
    expected(position, scale);
    ExpectNear(c->transform()->position(), position);
    ExpectNear(c->transform()->lossyScale(), scale);
    // Nothing is ever set on rest, so its pose must follow through c from changes up to three
    // levels above it.
    ExpectNear(rest->transform()->position(), position);
    ExpectNear(rest->transform()->lossyScale(), scale);
    ExpectNear(rest->transform()->forward(), c->transform()->forward());
  }
}

namespace {
// Compares bytes because == would not do: it calls -0 and 0 equal, and a NaN unequal to itself.
bool SameBits(Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const Matrix4x4& a, const Matrix4x4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

// A root moved and read before its matrix is made gives the matrix's
// translation bit for bit: signed zeros, NaN and infinities included.
TEST_F(TransformTest, AMovedRootReadsWhereItsMatrixPutsIt) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    bool rect;
  };
  // The odd rows are inputs where the stored position and the matrix's result can differ. Infinity
  // times 0 is NaN, so an infinite scale can spoil even the origin, and -0 + 0 gives +0, which
  // loses the sign.
  const Case cases[] = {
      {"plain", {1.5f, 0.f, -7.25f}, Quaternion::Euler(0, 37, 0), {1, 1, 1}, false},
      {"minus zero on the ground", {3.f, -0.f, -0.f}, Quaternion::Euler(0, 200, 0), {1, 1, 1}, false},
      {"minus zero, no turn", {-0.f, -0.f, -0.f}, Quaternion::identity(), {1, 1, 1}, false},
      {"minus zero, mirrored", {-0.f, -0.f, -0.f}, Quaternion::identity(), {-1, -1, -1}, false},
      {"NaN coordinate", {nan, 0.f, 1.f}, Quaternion::identity(), {1, 1, 1}, false},
      {"infinite coordinate", {inf, 0.f, 1.f}, Quaternion::Euler(0, 90, 0), {1, 1, 1}, false},
      {"infinite scale", {1.f, 2.f, 3.f}, Quaternion::Euler(10, 20, 30), {inf, 1, 1}, false},
      {"huge scale", {1.f, 2.f, 3.f}, Quaternion::Euler(10, 20, 30), {3e38f, 3e38f, 1}, false},
      {"NaN turn", {1.f, 2.f, 3.f}, Quaternion{inf, 0, 0, 1}, {1, 1, 1}, false},
      {"rect root", {4.f, 5.f, 6.f}, Quaternion::identity(), {1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transform* t = GameObject::Create(c.what, nullptr, c.rect)->transform();
    (void)t->localToWorldMatrix();
    // The matrix was read just before, so these setters must also put the kept one out of use.
    t->SetLocalRotation(c.rotation);
    t->SetLocalScale(c.scale);
    t->SetLocalPosition(c.position);
    // Must be read before the matrix: asking for the matrix makes it, and then the early path
    // would no longer be the one tested. The last check reads the position again with the matrix
    // made.
    const Vector3 early = t->position();
    const Vector3 fromMatrix = t->localToWorldMatrix().MultiplyPoint3x4({});
    EXPECT_TRUE(SameBits(early, fromMatrix)) << early.x << " " << early.y << " " << early.z;
    EXPECT_TRUE(SameBits(t->position(), fromMatrix));
  }
}

// A root turned only about the vertical places its origin and a point
// straight above it without its matrix, bit for bit where the matrix puts
// them; any other pose declines.
TEST_F(TransformTest, AnUprightRootPlacesAPointAboveItWhereItsMatrixPutsIt) {
  const float inf = std::numeric_limits<float>::infinity();
  // Half of 200 degrees is 100 degrees, or 1.7453293 radians. Written out like this, x and z are
  // exactly zero, so the turn is purely about the vertical.
  const Quaternion yaw200{0.f, std::sin(1.7453293f), 0.f, std::cos(1.7453293f)};  // 200 degrees
  struct Case {
    const char* what;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    float height;
    bool child;
    bool placed;  // without the matrix
  };
  // Extreme results are accepted, extreme inputs are not: 1e29 times 1e20 overflows to infinity
  // and 1e-30 times 1e-20 drops to zero, and both are still placed, while an infinite scale or
  // height is declined.
  const Case cases[] = {
      {"no turn", {1.5f, 0.f, -7.25f}, Quaternion::identity(), {1, 1, 1}, 0.65f, false, true},
      {"turned and scaled", {3.f, 0.25f, -4.f}, yaw200, {2.f, 0.5f, 2.f}, 1.3f, false, true},
      {"mirrored", {3.f, 0.f, 4.f}, yaw200, {-1, -1, -1}, 0.65f, false, true},
      {"the origin itself", {3.f, 0.f, 4.f}, yaw200, {1, 1, 1}, 0.f, false, true},
      {"minus zero high", {3.f, 2.f, 4.f}, Quaternion::identity(), {1, 1, 1}, -0.f, false, true},
      {"a lift too small to count", {3.f, 2.f, 4.f}, Quaternion::identity(), {1, 1e-30f, 1}, 1e-20f, false, true},
      {"flattened", {3.f, 0.f, 4.f}, yaw200, {1, 0, 1}, 0.65f, false, true},
      {"a lift past the largest float", {3.f, 0.f, 4.f}, Quaternion::identity(), {1, 1e29f, 1}, 1e20f, false, true},
      {"below the origin", {0.f, 0.f, 4.f}, yaw200, {1, 1, 1}, -0.65f, false, true},
      {"minus zero on the ground", {3.f, -0.f, 4.f}, Quaternion::identity(), {1, 1, 1}, 0.65f, false, false},
      {"tilted", {3.f, 0.f, 4.f}, Quaternion::Euler(10, 0, 0), {1, 1, 1}, 0.65f, false, false},
      {"infinite scale", {3.f, 0.f, 4.f}, Quaternion::identity(), {inf, 1, 1}, 0.65f, false, false},
      {"infinite height", {3.f, 0.f, 4.f}, Quaternion::identity(), {1, 1, 1}, inf, false, false},
      {"a child", {3.f, 0.f, 4.f}, Quaternion::identity(), {1, 1, 1}, 0.65f, true, false},
  };
  Transform* parent = GameObject::Create("parent")->transform();
  parent->SetPosition({1.f, 2.f, 3.f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transform* t = GameObject::Create(c.what, c.child ? parent : nullptr)->transform();
    t->SetLocalRotation(c.rotation);
    t->SetLocalScale(c.scale);
    t->SetLocalPosition(c.position);
    Vector3 origin, above;
    // Called before the matrix is asked for, so the method has to work from the pose alone. When
    // it declines, the two outputs are not looked at.
    const bool placed = t->UprightRootPlace(c.height, origin, above);
    EXPECT_EQ(placed, c.placed);
    if (!placed) continue;
    const Matrix4x4& m = t->localToWorldMatrix();
    EXPECT_TRUE(SameBits(origin, m.MultiplyPoint3x4({})));
    EXPECT_TRUE(SameBits(above, m.MultiplyPoint3x4({0.f, c.height, 0.f}))) << above.x << " " << above.y << " " << above.z;
    // The sign of a zero x or z in the local point must make no difference to the result.
    EXPECT_TRUE(SameBits(above, m.MultiplyPoint3x4({-0.f, c.height, -0.f})));
  }
}

// A child with no pose of its own takes its parent's matrix and scale as
// they are, through every change of its ancestors, of its own pose and of
// the tree.
TEST_F(TransformTest, AChildAtRestIsExactlyItsParent) {
  auto* root = GameObject::Create("root");
  auto* mid = GameObject::Create("mid", root->transform());
  auto* leaf = GameObject::Create("leaf", mid->transform());  // at rest on mid, which is at rest on root
  auto* other = GameObject::Create("other");
  other->transform()->SetPosition({-4, 1, 2});
  Transform* r = root->transform();
  Transform* m = mid->transform();
  Transform* l = leaf->transform();
  // Which transform's own pose the leaf must have after each change.
  const struct {
    const char* what;
    std::function<void()> change;
    // Called after the change, and names the nearest transform, from the leaf upwards, that has a
    // pose of its own or is a root.
    std::function<const Transform*()> posedBy;
  } steps[] = {
      {"root moves", [&] { r->SetPosition({3, 0, -2}); }, [&] { return r; }},
      {"root turns and grows", [&] { r->SetLocalRotation(Quaternion::Euler(0, 70, 0)); r->SetLocalScale({2, 1, 2}); },
       [&] { return r; }},
      {"mid leaves rest", [&] { m->SetLocalPosition({0, 0, 1}); }, [&] { return m; }},
      {"mid comes back", [&] { m->SetLocalPosition({0, 0, 0}); }, [&] { return r; }},
      {"mid turns", [&] { m->SetLocalRotation(Quaternion::Euler(0, 15, 0)); }, [&] { return m; }},
      {"mid turns back", [&] { m->SetLocalRotation(Quaternion::identity()); }, [&] { return r; }},
      {"leaf is scaled", [&] { l->SetLocalScale({1, 3, 1}); }, [&] { return l; }},
      {"leaf is scaled back", [&] { l->SetLocalScale({1, 1, 1}); }, [&] { return r; }},
      {"mid goes under another", [&] { m->SetParent(other->transform(), false); }, [&] { return other->transform(); }},
      {"the other moves", [&] { other->transform()->SetPosition({9, 9, 9}); }, [&] { return other->transform(); }},
      {"mid becomes a root", [&] { m->SetParent(nullptr, false); }, [&] { return m; }},
      {"mid goes back under root", [&] { m->SetParent(r, false); }, [&] { return r; }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    (void)l->localToWorldMatrix();
    (void)l->lossyScale();
    s.change();
    const Transform* by = s.posedBy();
    // When the leaf has its own pose, the expected matrix is its parent's times its local one.
    // Otherwise it is the matrix of the posing transform itself, with no multiplication that could
    // change a bit.
    Matrix4x4 own = by == l ? Matrix4x4::TRS(l->localPosition(), l->localRotation(), l->localScale()) : Matrix4x4{};
    if (by == l) own = m->localToWorldMatrix() * own;
    const Matrix4x4& expected = by == l ? own : by->localToWorldMatrix();
    EXPECT_TRUE(SameBits(l->localToWorldMatrix(), expected));
    if (by != l) {
      EXPECT_TRUE(SameBits(l->lossyScale(), by->lossyScale()));
    }
    EXPECT_TRUE(SameBits(l->position(), by == l ? expected.MultiplyPoint3x4({}) : by->position()));
  }
}
