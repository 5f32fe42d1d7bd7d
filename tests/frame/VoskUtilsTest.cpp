/*
 * Checks scene lookups by name, child attachment and safe-area margins on small object trees built
 * inside the tests. Holder takes its accessors from macros, so a test can add, destroy and re-add
 * nodes under it and watch what the accessors return. The screen size and safe area are set
 * through Platform, which the margins and ScreenAdapter both read, so a test sets them before it
 * reads a margin or adds the adapter.
 */
#include "engine/ui/Canvas.h"
#include "frame/ScreenAdapter.h"
#include "frame/VoskUtils.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
class Holder : public Component {
  SK_COMPONENT(Holder, Component)
 public:
  CC_NODE(x)
  CC_COMPONENT(x, Holder)
  CC_SELF(Holder)
};

class VoskUtilsTest : public testing_support::EngineTest {
 protected:
  GameObject* Make(const char* name, GameObject* parent) { return GameObject::Create(name, parent->transform()); }
};
}  // namespace

TEST_F(VoskUtilsTest, SearchOrderDirectChildrenThenEachSubtreeInTurn) {
  {  // P: A(x), B named x -> B
    auto* p = GameObject::Create("P");
    auto* a = Make("A", p);
    Make("x", a);
    auto* b = Make("x", p);
    // Direct children are compared before any subtree is entered, so B wins although A and its
    // child were created first.
    EXPECT_EQ(VoskUtils::FindGameObjectByNameInAllChildren(p, "x"), b);
  }
  {  // P: A(A'(x)), B(x) -> A's grandchild
    auto* p = GameObject::Create("P");
    auto* a = Make("A", p);
    auto* grand = Make("x", Make("A'", a));
    Make("x", Make("B", p));
    // A's subtree is searched to the bottom before B's. A breadth-first search would meet neither
    // x earlier, as both need a descent, but B's x lies one level higher.
    EXPECT_EQ(VoskUtils::FindGameObjectByNameInAllChildren(p, "x"), grand);
  }
  {  // P: A(A1(x), A2 named x) -> A2
    auto* p = GameObject::Create("P");
    auto* a = Make("A", p);
    Make("x", Make("A1", a));
    auto* a2 = Make("x", a);
    // The children-first rule applies again at A: A2 is tried before the search goes down into A1.
    EXPECT_EQ(VoskUtils::FindGameObjectByNameInAllChildren(p, "x"), a2);
  }
  {  // inactive nodes are found; the root itself never matches
    auto* p = GameObject::Create("x");
    EXPECT_EQ(VoskUtils::FindGameObjectByNameInAllChildren(p, "x"), nullptr);
    auto* hidden = Make("x", p);
    hidden->SetActive(false);
    EXPECT_EQ(VoskUtils::FindGameObjectByNameInAllChildren(p, "x"), hidden);
  }
}

TEST_F(VoskUtilsTest, AccessorRetriesUntilItsNodeExistsAndAfterItIsDestroyed) {
  auto* root = GameObject::Create("root");
  auto* h = root->AddComponent<Holder>();
  // A failed lookup must not be remembered, or the node added below would never be found.
  EXPECT_EQ(h->ccx(), nullptr);
  EXPECT_EQ(h->ccx_Holder(), nullptr);
  auto* x = Make("x", root);
  auto* hx = x->AddComponent<Holder>();
  EXPECT_EQ(h->ccx(), x);
  EXPECT_EQ(h->ccxTransform(), x->transform());
  EXPECT_EQ(h->ccx_Holder(), hx);
  EXPECT_EQ(h->ccHolder(), root);

  DestroyImmediate(x);
  // The replacement sits one level deeper, so the accessor has to drop the destroyed node and
  // search the whole subtree again.
  auto* again = Make("x", Make("deeper", root));
  EXPECT_EQ(h->ccx(), again);
  EXPECT_EQ(h->ccxTransform(), again->transform());
}

TEST_F(VoskUtilsTest, AddChildResetsThePoseAndSafeAreaMargins) {
  auto* parent = GameObject::Create("parent");
  auto* child = GameObject::Create("child");
  child->transform()->SetPosition({4, 5, 6});
  child->transform()->SetLocalScale({3, 3, 3});
  VoskUtils::AddChild(child, parent->transform());
  EXPECT_EQ(child->transform()->localPosition(), Vector3::zero());
  EXPECT_EQ(child->transform()->localScale(), Vector3::one());
  EXPECT_EQ(child->transform()->parent(), parent->transform());

  EXPECT_FLOAT_EQ(VoskUtils::safeAreaLeft(), 0.f);
  EXPECT_FLOAT_EQ(VoskUtils::safeAreaTop(), 0.f);
  Platform::SetScreenSize(1000, 2000);
  Platform::SetSafeArea({50, 100, 900, 1700});
  // The area is x, y, width, height from the bottom left. Right is (1000 - 50 - 900) / 1000 = 0.05
  // and top is (2000 - 100 - 1700) / 2000 = 0.1.
  EXPECT_FLOAT_EQ(VoskUtils::safeAreaLeft(), 0.05f);
  EXPECT_FLOAT_EQ(VoskUtils::safeAreaRight(), 0.05f);
  EXPECT_FLOAT_EQ(VoskUtils::safeAreaBottom(), 0.05f);
  EXPECT_FLOAT_EQ(VoskUtils::safeAreaTop(), 0.1f);
}

TEST_F(VoskUtilsTest, RootCanvasIsTheActiveObjectNamedCanvas) {
  EXPECT_EQ(VoskUtils::RootCanvas(), nullptr);
  auto* bare = GameObject::Create("Canvas", nullptr, true);
  EXPECT_EQ(VoskUtils::RootCanvas(), nullptr) << "an object without a canvas";
  bare->SetActive(false);
  auto* go = GameObject::Create("Canvas", nullptr, true);
  auto* canvas = go->AddComponent<Canvas>();
  EXPECT_EQ(VoskUtils::RootCanvas(), canvas);
  go->SetActive(false);
  EXPECT_EQ(VoskUtils::RootCanvas(), nullptr) << "looked up anew on every read";
}

TEST_F(VoskUtilsTest, ScreenAdapterInsetsAStretchedRectangleByTheSafeArea) {
  Platform::SetScreenSize(1000, 2000);
  auto* parent = GameObject::Create("screen", nullptr, true);
  // The root is as large as the screen, so a margin of 0.05 comes out as exactly 50 units of
  // width.
  parent->rectTransform()->SetRootSize({1000, 2000});
  auto stretched = [&] {
    auto* go = GameObject::Create("safe", parent->transform(), true);
    // With anchors in the parent's corners and no size delta, the offsets start at zero and show
    // nothing but the inset.
    go->rectTransform()->SetAnchors({0, 0}, {1, 1});
    go->rectTransform()->SetSizeDelta({0, 0});
    return go;
  };
  // No notch: both offsets zero.
  auto* plain = stretched();
  plain->AddComponent<ScreenAdapter>();
  EXPECT_EQ(plain->rectTransform()->offsetMin(), Vector2(0, 0));
  EXPECT_EQ(plain->rectTransform()->offsetMax(), Vector2(0, 0));
  Platform::SetSafeArea({50, 100, 900, 1700});
  auto* inset = stretched();
  inset->AddComponent<ScreenAdapter>();
  EXPECT_EQ(inset->rectTransform()->offsetMin(), Vector2(50, 100));
  // The upper offsets are negative because they run inwards from the top right corner: 950 - 1000
  // and 1800 - 2000.
  EXPECT_EQ(inset->rectTransform()->offsetMax(), Vector2(-50, -200));
  // Acts once: a later change of the safe area leaves it.
  Platform::SetSafeArea({0, 0, 1000, 2000});
  Step();
  EXPECT_EQ(inset->rectTransform()->offsetMin(), Vector2(50, 100));
  // A screen without a size gives margins of 0, not a division by zero.
  Platform::SetScreenSize(0, 0);
  EXPECT_EQ(VoskUtils::safeAreaLeft(), 0.f);
  EXPECT_EQ(VoskUtils::safeAreaTop(), 0.f);
}
