/*
 * Checks the spring simulation that lets bones swing behind an animated character, along with the
 * noise function tested at the end. Each SpringBone keeps a simulated tip point; a frame moves
 * that point by its forces, pushes it out of colliders, puts it back at the rest length and then
 * turns the bone to aim at it. Most tests build a one-bone character and let the engine's frames
 * drive SpringSkeleton, while the collider test calls Setup and UpdateSpring by hand to examine a
 * single update. The remaining tests cover loading from a JSON template, the wandering gravity and
 * the noise's range, smoothness and period.
 */
#include <cmath>

#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "frame/GradientNoise.h"
#include "frame/SpringSkeleton.h"
#include "tests/support/EngineTest.h"

using namespace engine;
using Vosk::SpringBone;
using Vosk::SpringCollider;
using Vosk::SpringSkeleton;

namespace {

// Stands for an animation: puts the bone's local rotation every Update.
class Pose : public Component {
  SK_COMPONENT(Pose, Component)
 public:
  // Becomes empty if the bone is destroyed, hence the null check in Update.
  Ref<Transform> bone;
  Quaternion rotation;
  void Update() override {
    if (Transform* t = bone.get()) t->SetLocalRotation(rotation);
  }
};

// The tolerance applies to each axis separately, not to the distance between the points. A NaN
// component fails too.
void ExpectNear(Vector3 a, Vector3 b, float eps, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// A character with one bone at (0, 2, 0) whose tip hangs `tip` from it.
class SpringSkeletonTest : public testing_support::EngineTest {
 protected:
  // Builds root, bone and tip and points the fixture's fields at them. Calling it again in one
  // test makes a further character and redirects the fields, while the earlier one stays in the
  // scene. The rest pose is not taken here but once frames run, so a test can still change the
  // setup after this returns.
  SpringSkeleton* Make(Vector3 tipOffset) {
    root = GameObject::Create("character");
    bone = GameObject::Create("bone", root->transform());
    bone->transform()->SetLocalPosition({0, 2, 0});
    tip = GameObject::Create("tip", bone->transform());
    tip->transform()->SetLocalPosition(tipOffset);
    auto* s = root->AddComponent<SpringSkeleton>();
    SpringBone b;
    b.transform = bone->transform();
    b.FixTransform = tip->transform();
    // Stored as a copy: later changes must go to mSpringBones[0], as b is gone after the return.
    s->mSpringBones.push_back(b);
    return s;
  }
  // World direction in which the bone now points. `rest` must be the local direction from bone to
  // tip, so a test whose tip does not hang straight down sets it before calling this.
  Vector3 Aim() const { return bone->transform()->TransformDirection(rest); }
  GameObject* root = nullptr;
  GameObject* bone = nullptr;
  GameObject* tip = nullptr;
  Vector3 rest{0, -1, 0};
};

TEST_F(SpringSkeletonTest, WithNothingPullingABoneStaysAtRest) {
  struct Case {
    const char* what;
    Vector3 tip, gravity;
  };
  // Each tip offset has length 1 (0.8 and 0.6 give 0.64 + 0.36 = 1), so one expected spring length
  // serves all three. In the second case gravity pulls along the bone and so has no sideways part
  // to turn it.
  const Case cases[] = {
      {"hanging, no gravity", {0, -1, 0}, {0, 0, 0}},
      {"hanging, gravity along the bone", {0, -1, 0}, {0, -0.0001f, 0}},
      {"sideways, no gravity", {0.8f, 0, 0.6f}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpringSkeleton* s = Make(c.tip);
    s->Gravity = c.gravity;
    // Read before the first frame, while the tip is still where Make put it.
    const Vector3 tipAt = tip->transform()->position();
    Step(120);
    const SpringBone& b = s->mSpringBones[0];
    ASSERT_TRUE(b.mSetUp);
    EXPECT_NEAR(b.mInitialSpringLength, 1.f, 1e-5f);
    ExpectNear(b.mCurrReferencePos, tipAt, 1e-4f, "simulated tip");
    ExpectNear(tip->transform()->position(), tipAt, 1e-4f, "tip");
    EXPECT_LT(Quaternion::Angle(bone->transform()->localRotation(), Quaternion::identity()), 0.05f);
  }
}

TEST_F(SpringSkeletonTest, GravityBendsASidewaysBoneAndDragSettlesIt) {
  SpringSkeleton* s = Make({1, 0, 0});
  s->Gravity = {0, -0.02f, 0};
  // Long enough for the swing to die out; the checks below need the settled state, not a moment of
  // the motion.
  Step(600);
  const SpringBone& b = s->mSpringBones[0];
  const Vector3 origin = bone->transform()->position();
  EXPECT_NEAR((b.mCurrReferencePos - origin).magnitude(), 1.f, 1e-4f) << "the rest length holds";
  // With a length of 1, a drop of 0.2 means the bone hangs at least about 11.5 degrees below the
  // horizontal.
  EXPECT_LT(b.mCurrReferencePos.y - origin.y, -0.2f) << "it droops";
  // The previous point is the tip before the latest update, so the difference is one frame's
  // movement.
  EXPECT_LT((b.mCurrReferencePos - b.mPrevReferencePos).magnitude(), 1e-3f) << "and comes to rest";
  // The bone turns to point its rest direction at the simulated tip.
  rest = {1, 0, 0};
  ExpectNear(Aim(), (b.mCurrReferencePos - origin).normalized(), 1e-3f);
  // The real tip reaches the simulated point because the bone is aimed at it and both lie at the
  // same distance from the origin.
  ExpectNear(tip->transform()->position(), b.mCurrReferencePos, 1e-3f);
}

// The skeleton's ratio and the bone's must both be above zero for the spring to show; either one
// at zero leaves the animation's rotation untouched.
TEST_F(SpringSkeletonTest, ARatioOfZeroKeepsTheAnimatedPose) {
  struct Case {
    float skeletonRatio, boneRatio;
    bool keeps;
  };
  const Quaternion animated = Quaternion::Euler(0, 0, 30);
  for (const Case& c : {Case{0.f, 1.f, true}, Case{1.f, 0.f, true}, Case{1.f, 1.f, false}}) {
    SCOPED_TRACE(testing::Message() << c.skeletonRatio << " x " << c.boneRatio);
    SpringSkeleton* s = Make({0, -1, 0});
    // Sideways pull: at 30 degrees the hanging tip leans to (0.5, -0.87), so this gravity has a
    // part across the bone that swings it further.
    s->Gravity = {0.05f, 0, 0};
    s->DynamicRatio = c.skeletonRatio;
    s->mSpringBones[0].DynamicRatio = c.boneRatio;
    auto* pose = root->AddComponent<Pose>();
    pose->bone = bone->transform();
    pose->rotation = animated;
    Step(30);
    // Read after whole frames, so the third case also shows that the spring acts after Pose's
    // Update. If Pose wrote last, the angle would be 0 there.
    float off = Quaternion::Angle(bone->transform()->localRotation(), animated);
    if (c.keeps) EXPECT_LT(off, 1e-3f);
    else EXPECT_GT(off, 1.f);
  }
}

// The local bone and tip hide the fixture's fields of the same name. There is no SpringSkeleton
// here, so no frame runs and Setup has to be called before the first update.
TEST_F(SpringSkeletonTest, ATipPushedIntoAColliderEndsOnItsSurfaceThenAtTheRestLength) {
  auto* bone = GameObject::Create("bone");
  auto* tip = GameObject::Create("tip", bone->transform());
  tip->transform()->SetLocalPosition({0, -1, 0});
  auto* ball = GameObject::Create("ball");
  ball->transform()->SetPosition({0.3f, -1, 0});
  SpringBone b;
  b.transform = bone->transform();
  b.FixTransform = tip->transform();
  ASSERT_TRUE(b.Setup());
  std::vector<SpringCollider> colliders(1);
  colliders[0].transform = ball->transform();
  colliders[0].Radius = 0.5f;
  // Without gravity and starting at rest, the tip is moved by the collider alone. It begins 0.3
  // from the ball's centre, inside the 0.55 at which it is stopped.
  b.UpdateSpring(1.f, {0, 0, 0}, 0.4f, 0.01f, colliders);
  // Out along the line from the centre to 0.55 (-0.25, -1), then back to length 1.
  const Vector3 expected = Vector3{-0.25f, -1, 0}.normalized();
  // The length is restored last and wins over the surface: (-0.25, -1) has length 1.031 and
  // shrinks to about (-0.243, -0.970), which is 0.543 from the centre, slightly under 0.55.
  ExpectNear(b.mCurrReferencePos, expected, 1e-4f);
  ExpectNear(b.mPrevReferencePos, {0, -1, 0}, 1e-6f);
  ExpectNear(bone->transform()->TransformDirection({0, -1, 0}), expected, 1e-3f);
  // A collider that is gone is passed over; a bone without its tip stays still.
  DestroyImmediate(ball);
  // The collider entry is still in the list, but its transform is now empty. Nothing is compared
  // afterwards; the call just has to get through.
  b.UpdateSpring(1.f, {0, 0, 0}, 0.4f, 0.01f, colliders);
  SpringBone loose;
  loose.transform = bone->transform();
  EXPECT_FALSE(loose.Setup());
  // The forces are large on purpose: a bone whose Setup failed must ignore them and keep its point
  // at the default zero.
  loose.UpdateSpring(1.f, {1, 1, 1}, 1.f, 1.f, colliders);
  EXPECT_EQ(loose.mCurrReferencePos, Vector3());
}

// The bone list mixes one good entry, one with a missing tip path and an unknown field, and one
// that is a number. The paths name children that the template lists after the components, so they
// can be resolved only once those children exist.
TEST_F(SpringSkeletonTest, TemplatesCarryTheBonesAndCollidersByPath) {
  Json node = Json::parse(R"({"name": "cat", "components": [{"type": "SpringSkeleton",
      "Gravity": [0, -0.001, 0], "StiffnessScale": 0.02, "DragScale": 0.5, "DynamicRatio": 0.8,
      "RandomGravity": [0.001, 0, 0], "RandomGravitySpeed": 2,
      "mSpringBones": [{"transform": "tail", "FixTransform": "tail/tip", "Stiffness": 2, "Drag": 0.5,
                        "Radius": 0.1, "DynamicRatio": 0.5},
                       {"transform": "tail/tip", "FixTransform": "tail/nowhere", "Wobble": 1},
                       7],
      "mSpringColliders": [{"transform": "body", "Radius": 0.3}]}],
    "children": [{"name": "body"},
                 {"name": "tail", "transform": {"position": [0, 1, 0]},
                  "children": [{"name": "tip", "transform": {"position": [0, 0, -2]}}]}]})");
  GameObject* go = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "cat");
  ASSERT_NE(go, nullptr);
  auto* s = go->GetComponent<SpringSkeleton>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Gravity, Vector3(0, -0.001f, 0));
  EXPECT_EQ(s->StiffnessScale, 0.02f);
  EXPECT_EQ(s->DragScale, 0.5f);
  EXPECT_EQ(s->DynamicRatio, 0.8f);
  EXPECT_EQ(s->RandomGravitySpeed, 2.f);
  // The number 7 is dropped, while the entry with the bad path is kept with an empty FixTransform.
  ASSERT_EQ(s->mSpringBones.size(), 2u);
  const SpringBone& tail = s->mSpringBones[0];
  EXPECT_EQ(tail.transform.get(), go->transform()->Find("tail"));
  EXPECT_EQ(tail.FixTransform.get(), go->transform()->Find("tail/tip"));
  EXPECT_EQ(tail.Stiffness, 2.f);
  EXPECT_EQ(tail.Drag, 0.5f);
  EXPECT_EQ(tail.Radius, 0.1f);
  EXPECT_EQ(tail.DynamicRatio, 0.5f);
  EXPECT_FALSE(s->mSpringBones[1].FixTransform);
  ASSERT_EQ(s->mSpringColliders.size(), 1u);
  EXPECT_EQ(s->mSpringColliders[0].transform.get(), go->transform()->Find("body"));
  EXPECT_EQ(s->mSpringColliders[0].Radius, 0.3f);
  // One message for each mistake: the path that leads nowhere, the unknown field and the entry
  // that is not an object.
  EXPECT_EQ(logs->Count("'tail/nowhere' not found"), 1u);
  EXPECT_EQ(logs->Count("'Wobble'"), 1u);
  EXPECT_EQ(logs->Count("not an object"), 1u);

  Step(2);  // started: rest pose taken; the bone without a tip is logged and left still
  EXPECT_TRUE(s->mSpringBones[0].mSetUp);
  // Both come from the tip's offset (0, 0, -2): its length is 2 and its unit direction, in the
  // bone's own space, is (0, 0, -1).
  EXPECT_NEAR(s->mSpringBones[0].mInitialSpringLength, 2.f, 1e-5f);
  ExpectNear(s->mSpringBones[0].mInitialLocalRecover, {0, 0, -1}, 1e-6f);
  EXPECT_FALSE(s->mSpringBones[1].mSetUp);
  // Bones are numbered from 0, so this is the second entry. Two frames have run and the message
  // appears once, not once a frame.
  EXPECT_EQ(logs->Count("bone 1 lacks"), 1u);
}

TEST_F(SpringSkeletonTest, RandomGravityWandersAroundGravity) {
  auto* s = GameObject::Create("s")->AddComponent<SpringSkeleton>();
  EXPECT_EQ(s->CurrentGravity(), s->Gravity) << "no wandering by default";
  s->RandomGravity = {1, 0, 0};
  s->RandomGravitySpeed = 3.f;
  // Started beyond the opposite ends of the range, so that the first sample replaces both.
  float lo = 1.f, hi = -1.f;
  for (int i = 0; i < 200; ++i) {
    // 200 frames of 0.05 s give 10 s of wandering.
    Step(1, 0.05f);
    Vector3 g = s->CurrentGravity();
    // RandomGravity has no y part, so y must stay exactly at its base value.
    EXPECT_EQ(g.y, s->Gravity.y);
    lo = std::min(lo, g.x);
    hi = std::max(hi, g.x);
  }
  // The wandering reaches at most half of RandomGravity to either side, which is 0.5 for an x of
  // 1.
  EXPECT_GE(lo, -0.5f);
  EXPECT_LE(hi, 0.5f);
  EXPECT_GT(hi - lo, 0.2f) << "it does wander";
}

TEST(GradientNoiseTest, SmoothBoundedRepeatingAndHalfOnTheGrid) {
  double sum = 0, sumSq = 0;
  int n = 0;
  // Crosses zero and goes past 256 both ways, covering negative input and the repeat. The step of
  // 0.37 keeps most samples off the whole numbers, where the noise is always 0.5.
  for (float x = -300.f; x < 300.f; x += 0.37f)
    for (float y : {0.f, 0.5f, 13.25f, -7.9f}) {
      float v = Vosk::GradientNoise(x, y);
      ASSERT_GE(v, 0.f);
      ASSERT_LE(v, 1.f);
      // A jump at a cell border would show here: a move of 0.001 may change the value by no more
      // than 0.01.
      EXPECT_NEAR(Vosk::GradientNoise(x + 0.001f, y), v, 0.01f) << x << "," << y;
      sum += v;
      // Widened before multiplying so that the square is not rounded to float.
      sumSq += double(v) * v;
      ++n;
    }
  // Variance as the mean of the squares less the square of the mean. Noise stuck at 0.5 would give
  // 0.25 - 0.25 = 0 and fail the check against 0.003, a spread of about 0.055.
  const double mean = sum / n, var = sumSq / n - mean * mean;
  EXPECT_NEAR(mean, 0.5, 0.05);
  EXPECT_GT(var, 0.003) << "not flat";
  struct Case {
    float x, y;
  };
  for (Case c : {Case{0, 0}, Case{3, 0}, Case{-12, 7}, Case{255, 1}}) EXPECT_FLOAT_EQ(Vosk::GradientNoise(c.x, c.y), 0.5f);
  // It repeats every 256 units (up to the rounding of the larger numbers).
  EXPECT_NEAR(Vosk::GradientNoise(1.3f, 2.6f), Vosk::GradientNoise(1.3f + 256.f, 2.6f), 1e-4f);
  // Shifts y downwards where the line above shifts x upwards, so the period is checked on both
  // axes and for a negative coordinate.
  EXPECT_NEAR(Vosk::GradientNoise(1.3f, 2.6f), Vosk::GradientNoise(1.3f, 2.6f - 256.f), 1e-4f);
  // NaN needs its own answer, since converting it to an integer cell index would be undefined in
  // C++. The result is the noise's middle value.
  EXPECT_EQ(Vosk::GradientNoise(std::nanf(""), 0.f), 0.5f);
}

}  // namespace
