#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/support/EngineTest.h"

namespace {
using namespace engine;

class TweenTest : public testing_support::EngineTest {
 protected:
  GameObject* Thing() { return GameObject::Create("thing"); }
  // Steps of exactly 0.1 s keep the arithmetic readable.
  void Tick(int n = 1) { Step(n, 0.1f); }
};

TEST(EaseTest, EveryEaseStartsAtZeroEndsAtOneAndMirrors) {
  const Ease in[] = {Ease::InSine, Ease::InQuad, Ease::InCubic, Ease::InQuart, Ease::InExpo, Ease::InBack, Ease::InBounce, Ease::InElastic};
  const Ease out[] = {Ease::OutSine, Ease::OutQuad, Ease::OutCubic, Ease::OutQuart, Ease::OutExpo, Ease::OutBack, Ease::OutBounce, Ease::OutElastic};
  const Ease inOut[] = {Ease::InOutSine, Ease::InOutQuad, Ease::InOutCubic, Ease::InOutQuart, Ease::InOutExpo, Ease::InOutBack, Ease::InOutBounce, Ease::InOutElastic};
  for (size_t i = 0; i < 8; ++i) {
    for (Ease e : {in[i], out[i], inOut[i]}) {
      EXPECT_NEAR(EvaluateEase(e, 0.f), 0.f, 1e-3f) << static_cast<int>(e);
      EXPECT_NEAR(EvaluateEase(e, 1.f), 1.f, 1e-3f) << static_cast<int>(e);
    }
    for (float t : {0.1f, 0.3f, 0.5f, 0.8f}) {
      // Out is In played backwards; InOut is symmetric around the middle.
      EXPECT_NEAR(EvaluateEase(out[i], t), 1.f - EvaluateEase(in[i], 1.f - t), 2e-3f) << i << " at " << t;
      EXPECT_NEAR(EvaluateEase(inOut[i], t), 1.f - EvaluateEase(inOut[i], 1.f - t), 2e-3f) << i << " at " << t;
    }
  }
  EXPECT_NEAR(EvaluateEase(Ease::Linear, 0.3f), 0.3f, 1e-6f);
  EXPECT_LT(EvaluateEase(Ease::InBack, 0.2f), 0.f);     // pulls back first
  EXPECT_GT(EvaluateEase(Ease::OutBack, 0.8f), 1.f);    // overshoots
  EXPECT_EQ(EvaluateEase(Ease::Unset, 0.3f), EvaluateEase(Ease::OutQuad, 0.3f));  // the default ease
}

TEST_F(TweenTest, ScaledTweensStandStillAtTimeScaleZeroAndUnscaledOnesRun) {
  GameObject* a = Thing();
  GameObject* b = Thing();
  Tween::DOLocalMoveX(a->transform(), 10.f, 1.f).SetEase(Ease::Linear);
  Tween::DOLocalMoveX(b->transform(), 10.f, 1.f).SetEase(Ease::Linear).SetUpdate(true);
  Time::SetTimeScale(0.f);
  Tick(5);
  EXPECT_EQ(a->transform()->localPosition().x, 0.f);
  EXPECT_NEAR(b->transform()->localPosition().x, 5.f, 1e-4f);
  Time::SetTimeScale(0.5f);
  Tick(2);
  EXPECT_NEAR(a->transform()->localPosition().x, 1.f, 1e-4f);
  EXPECT_NEAR(b->transform()->localPosition().x, 7.f, 1e-4f);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEndAndCompletesOnce) {
  GameObject* a = Thing();
  int done = 0;
  Tweener t = Tween::DOScale(a->transform(), 3.f, 1.f).OnComplete([&] { ++done; });
  Tick(2);
  t.Kill(true);
  EXPECT_EQ(a->transform()->localScale(), (Vector3{3, 3, 3}));
  EXPECT_EQ(done, 1);
  t.Kill(true);  // inert now
  Tick(20);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(t.IsActive());

  // Without complete: nothing runs and the value stays where it was.
  Tweener u = Tween::DOScale(a->transform(), 1.f, 1.f).SetEase(Ease::Linear).OnComplete([&] { ++done; });
  Tick(5);
  u.Kill();
  Tick(10);
  EXPECT_NEAR(a->transform()->localScale().x, 2.f, 1e-4f);
  EXPECT_EQ(done, 1);

  // A tween still in its delay completes from the value it finds.
  Tween::DOLocalMoveY(a->transform(), 4.f, 1.f).SetDelay(5.f).OnComplete([&] { ++done; });
  Tick();
  EXPECT_EQ(Tween::Complete(a->transform()), 1);
  EXPECT_EQ(a->transform()->localPosition().y, 4.f);
  EXPECT_EQ(done, 2);
}

TEST_F(TweenTest, KillsFindTweensByTargetOrById) {
  GameObject* a = Thing();
  GameObject* b = Thing();
  auto* group = GameObject::Create("g", nullptr, true)->AddComponent<CanvasGroup>();
  Tween::DOLocalMoveX(a->transform(), 1.f, 1.f);
  Tween::DOLocalMoveY(a->transform(), 1.f, 1.f);
  Tween::DOLocalMoveX(b->transform(), 1.f, 1.f).SetId("camera blend");
  Tween::DOLocalMoveY(b->transform(), 1.f, 1.f).SetId(int64_t{7});
  Tween::DOFade(group, 0.3f, 1.f).SetId(group);
  float v = 0.f;
  Tween::To([&] { return v; }, [&](float x) { v = x; }, 1.f, 1.f).SetId(static_cast<const void*>(group));
  EXPECT_EQ(Tween::TotalActive(), 6);
  EXPECT_TRUE(Tween::IsTweening(a->transform()));
  EXPECT_EQ(Tween::Kill(a->transform()), 2);
  EXPECT_FALSE(Tween::IsTweening(a->transform()));
  EXPECT_EQ(Tween::KillById("camera blend"), 1);
  EXPECT_EQ(Tween::KillById("nothing"), 0);
  EXPECT_EQ(Tween::KillById(int64_t{7}), 1);
  // By target or identity: the group's own fade and the value carrying it as id.
  EXPECT_EQ(Tween::Kill(group), 2);
  EXPECT_EQ(Tween::TotalActive(), 0);
}

TEST_F(TweenTest, ATweenDiesWithItsTargetWithoutTouchingIt) {
  GameObject* a = Thing();
  int updates = 0, done = 0;
  Tween::DOLocalMoveX(a->transform(), 10.f, 1.f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++done; });
  auto* img = GameObject::Create("i", nullptr, true)->AddComponent<Image>();
  Tween::DOFade(img, 0.f, 1.f).OnComplete([&] { ++done; });
  Tick();
  EXPECT_EQ(updates, 1);
  DestroyImmediate(a);
  DestroyImmediate(img->gameObject());
  Tick(20);  // under ASan a write to the freed objects would be caught
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(Tween::TotalActive(), 0);
  // Killing with complete a tween whose target is gone completes nothing.
  GameObject* b = Thing();
  Tween::DOLocalMoveX(b->transform(), 10.f, 1.f).OnComplete([&] { ++done; });
  Transform* bt = b->transform();
  DestroyImmediate(b);
  Tween::Kill(bt, true);
  EXPECT_EQ(done, 0);
  // A value tween tied to an object with SetTarget dies with it too.
  GameObject* c = Thing();
  float v = 0.f;
  Tween::To([&] { return v; }, [&](float x) { v = x; }, 1.f, 1.f).SetTarget(c);
  Tick();
  float seen = v;
  DestroyImmediate(c);
  Tick(5);
  EXPECT_EQ(v, seen);
}

TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
  struct Case { LoopType type; int loops; float at[5]; };  // value after 1, 2, 3, 4 and 10 seconds
  const Case cases[] = {
      {LoopType::Restart, 3, {0.f, 0.f, 10.f, 10.f, 10.f}},
      {LoopType::Yoyo, 3, {10.f, 0.f, 10.f, 10.f, 10.f}},
      {LoopType::Yoyo, 2, {10.f, 0.f, 0.f, 0.f, 0.f}},
      {LoopType::Incremental, 3, {10.f, 20.f, 30.f, 30.f, 30.f}},
      {LoopType::Yoyo, -1, {10.f, 0.f, 10.f, 0.f, 0.f}},
  };
  for (const Case& c : cases) {
    float v = 0.f;
    Tween::To([&] { return v; }, [&](float x) { v = x; }, 10.f, 1.f).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
    // Whole-second steps land exactly on the loop boundaries.
    for (int i = 0; i < 4; ++i) {
      Step(1, 1.f);
      EXPECT_NEAR(v, c.at[i], 1e-3f) << static_cast<int>(c.type) << " x" << c.loops << " at " << i + 1;
    }
    Step(1, 0.5f);  // inside a loop: between the ends
    if (c.loops < 0) {
      EXPECT_NEAR(v, 5.f, 1e-3f);
    }
    Step(1, 0.5f);
    Step(5, 1.f);
    EXPECT_NEAR(v, c.at[4], 1e-3f) << static_cast<int>(c.type) << " x" << c.loops << " at 10";
    Tween::KillAll();
  }
}

TEST_F(TweenTest, DelayReadsTheStartValueWhenTheTweenStarts) {
  GameObject* a = Thing();
  Tween::DOLocalMoveX(a->transform(), 10.f, 1.f).SetDelay(0.5f).SetEase(Ease::Linear);
  Tick(3);
  a->transform()->SetLocalPosition({4, 0, 0});  // moved during the delay
  Tick(3);                                        // 0.1 s into the tween itself
  EXPECT_NEAR(a->transform()->localPosition().x, 4.6f, 1e-3f);
}

TEST_F(TweenTest, RelativeRotationAndShortestWay) {
  GameObject* a = Thing();
  a->transform()->SetLocalEulerAngles({0, 0, 350});
  Tween::DOLocalRotate(a->transform(), {0, 0, 10}, 1.f).SetEase(Ease::Linear);
  Tick(5);
  // Half way the shortest way round (350 -> 370), not back through 180.
  EXPECT_NEAR(a->transform()->localEulerAngles().z, 0.f, 1e-2f);
  Tween::KillAll();
  // Beyond 360, relative and incremental: a spinner turning -360 per second.
  a->transform()->SetLocalEulerAngles({0, 0, 0});
  Tween::DOLocalRotate(a->transform(), {0, 0, -360}, 1.f, RotateMode::FastBeyond360)
      .SetRelative()
      .SetEase(Ease::Linear)
      .SetLoops(-1, LoopType::Incremental);
  Tick(25);  // 2.5 turns
  EXPECT_NEAR(a->transform()->localEulerAngles().z, 180.f, 1e-2f);
  // Relative moves add to where the target is.
  Tween::KillAll();
  a->transform()->SetLocalPosition({0, 5, 0});
  Tween::DOLocalMoveY(a->transform(), 8.f, 1.f).SetRelative();
  Tick(10);
  EXPECT_NEAR(a->transform()->localPosition().y, 13.f, 1e-4f);
}

TEST_F(TweenTest, ShakesAndPunchesReturnToTheStart) {
  GameObject* a = Thing();
  a->transform()->SetLocalPosition({1, 2, 3});
  float furthest = 0.f;
  Tween::DOShakePosition(a->transform(), 1.f, Vector3{5, 5, 0}, 20, 90.f).OnUpdate([&] {
    furthest = std::max(furthest, Vector3::Distance(a->transform()->localPosition(), {1, 2, 3}));
  });
  Tick(11);
  EXPECT_GT(furthest, 1.f);
  EXPECT_LE(furthest, 5.f * std::sqrt(2.f) + 1e-3f);
  EXPECT_EQ(a->transform()->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(a->transform()->localPosition().z, 3.f);  // no strength on z: z never moves

  // A punch goes out along its direction first and swings back past the start.
  std::vector<float> xs;
  Tween::DOPunchPosition(a->transform(), {10, 0, 0}, 1.f, 10, 1.f).OnUpdate([&] {
    xs.push_back(a->transform()->localPosition().x - 1.f);
  });
  Step(20, 0.05f);
  ASSERT_FALSE(xs.empty());
  EXPECT_GT(*std::max_element(xs.begin(), xs.end()), 5.f);
  EXPECT_LT(*std::min_element(xs.begin(), xs.end()), -2.f);
  EXPECT_NEAR(a->transform()->localPosition().x, 1.f, 1e-5f);

  auto* rt = GameObject::Create("r", nullptr, true)->rectTransform();
  rt->SetAnchoredPosition({50, 60});
  Tween::DOPunchAnchorPos(rt, {12, 0}, 1.f, 10, 1.f).SetUpdate(true);
  Tween::DOShakeScale(a->transform(), 0.5f, {0.2f, 0.2f, 0.2f});
  Tween::DOShakeRotation(a->transform(), 0.5f, {0, 0, 30});
  Time::SetTimeScale(0.f);
  Tick(11);
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{50, 60}));
  Time::SetTimeScale(1.f);
  Tick(6);
  EXPECT_NEAR(a->transform()->localScale().x, 1.f, 1e-5f);
  EXPECT_NEAR(a->transform()->localEulerAngles().z, 0.f, 1e-3f);
}

TEST_F(TweenTest, InterfaceMaterialAndValueShortcuts) {
  GameObject* go = GameObject::Create("i", nullptr, true);
  auto* img = go->AddComponent<Image>();
  img->SetType(Image::Type::Filled);
  img->SetFillAmount(0.f);
  Tween::DOFillAmount(img, 0.5f, 0.5f);
  Tween::DOColor(img, {1, 0, 0, 1}, 0.5f);
  Tween::DOSizeDelta(go->rectTransform(), {10, 20}, 0.5f);
  Tween::DOAnchorPos(go->rectTransform(), {3, 4}, 0.5f);
  auto* txt = GameObject::Create("t", nullptr, true)->AddComponent<Text>();
  Tween::DOFade(txt, 0.f, 0.5f);
  auto mat = Material::Create("UI/Fluxay");
  mat->SetFloat("_FluxayOffset", 1.f);
  Tween::DOFloat(mat, "_FluxayOffset", -2.f, 0.5f);
  Tween::DOVector(mat, "_TexelSize", {1, 2, 3, 4}, 0.5f);
  Vector3 v3;
  Tween::To([&] { return v3; }, [&](Vector3 v) { v3 = v; }, Vector3{1, 2, 3}, 0.5f);
  Color col = Color::black();
  Tween::To([&] { return col; }, [&](Color c) { col = c; }, Color::white(), 0.5f);
  Tick(5);
  EXPECT_FLOAT_EQ(img->fillAmount(), 0.5f);
  EXPECT_EQ(img->color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(go->rectTransform()->sizeDelta(), (Vector2{10, 20}));
  EXPECT_EQ(go->rectTransform()->anchoredPosition(), (Vector2{3, 4}));
  EXPECT_EQ(txt->color().a, 0.f);
  EXPECT_FLOAT_EQ(mat->GetFloat("_FluxayOffset"), -2.f);
  EXPECT_EQ(mat->GetVector("_TexelSize"), (Vector4{1, 2, 3, 4}));
  EXPECT_EQ(v3, (Vector3{1, 2, 3}));
  EXPECT_EQ(col, Color::white());
  // Material tweens are killed by the material and die with it.
  Tween::DOFloat(mat, "_FluxayOffset", 5.f, 1.f).SetLoops(-1, LoopType::Restart);
  EXPECT_EQ(Tween::Kill(mat.get()), 1);
  Tween::DOFloat(mat, "_FluxayOffset", 5.f, 1.f);
  mat.reset();
  Tick(3);
  EXPECT_EQ(Tween::TotalActive(), 0);
}

TEST_F(TweenTest, CallbacksMayKillAndStartTweens) {
  GameObject* a = Thing();
  int chained = 0;
  Tweener first = Tween::DOLocalMoveX(a->transform(), 1.f, 0.2f);
  first.OnComplete([&] {
    // Kill everything on the target (this tween is already done), then chain.
    Tween::Kill(a->transform());
    for (int i = 0; i < 50; ++i) Tween::DOLocalMoveY(a->transform(), 2.f, 0.2f).OnComplete([&] { ++chained; });
  });
  Tweener self;
  self = Tween::DOLocalMoveZ(a->transform(), 1.f, 1.f).OnUpdate([&] { self.Kill(); });
  Tick(2);
  EXPECT_FALSE(self.IsActive());
  Tick(3);
  EXPECT_EQ(chained, 50);
  EXPECT_EQ(a->transform()->localPosition().y, 2.f);
  // A zero-length tween after a delay: a timer.
  int fired = 0;
  float unused = 0.f;
  Tween::To([&] { return unused; }, [&](float x) { unused = x; }, 1.f, 0.f).SetDelay(0.3f).OnComplete([&] { ++fired; });
  Tick(2);
  EXPECT_EQ(fired, 0);
  Tick(2);
  EXPECT_EQ(fired, 1);
}

// Kills find their tweens through a per-target list: among thousands of live
// tweens a kill ends exactly its target's, at once, and a stale handle whose
// slot now carries another tween ends nothing.
TEST_F(TweenTest, KillByTargetAmongThousandsEndsOnlyThatTargetsTweens) {
  std::vector<GameObject*> things;
  for (int i = 0; i < 600; ++i) {
    things.push_back(Thing());
    Transform* t = things.back()->transform();
    Tween::DOLocalMoveX(t, 10.f, 1.f).SetEase(Ease::Linear);
    Tween::DOLocalMoveY(t, 10.f, 1.f).SetEase(Ease::Linear);
    Tween::DOScale(t, 2.f, 1.f).SetEase(Ease::Linear);
    Tween::DOLocalMoveZ(t, 5.f, 1.f).SetId(int64_t{i % 10});
  }
  Tick(2);
  ASSERT_EQ(Tween::TotalActive(), 2400);

  Transform* victim = things[317]->transform();
  int completed = 0, startedInCompletion = 0;
  Tween::DOLocalRotate(victim, {0, 90, 0}, 1.f).OnComplete([&] {
    ++completed;
    // Started while its own target is being killed: not part of that kill.
    Tween::DOLocalMoveX(victim, -1.f, 1.f).OnComplete([&] { ++startedInCompletion; });
  });
  EXPECT_EQ(Tween::Kill(victim, true), 5);
  // The same frame: at the end values, the completion run once, nothing else touched.
  EXPECT_EQ(victim->localPosition().x, 10.f);
  EXPECT_EQ(victim->localPosition().y, 10.f);
  EXPECT_EQ(victim->localPosition().z, 5.f);
  EXPECT_EQ(victim->localScale(), (Vector3{2, 2, 2}));
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(Tween::IsTweening(victim));  // the one started by the completion
  EXPECT_EQ(Tween::TotalActive(), 2400 - 4 + 1);
  for (int i : {0, 316, 318, 599}) {
    EXPECT_TRUE(Tween::IsTweening(things[static_cast<size_t>(i)]->transform())) << i;
    EXPECT_NEAR(things[static_cast<size_t>(i)]->transform()->localPosition().x, 2.f, 1e-4f) << i;
  }
  // By number id: sixty tweens carry id 3 (the victim's carried 7).
  EXPECT_EQ(Tween::KillById(int64_t{3}), 60);
  EXPECT_EQ(Tween::KillById(int64_t{3}), 0);
  EXPECT_EQ(Tween::Kill(victim), 1);
  EXPECT_EQ(startedInCompletion, 0);

  // A finished tween's handle, once its slot is reused, ends nothing.
  Tweener done = Tween::DOLocalMoveX(things[5]->transform(), 1.f, 0.1f);
  Tick(2);
  EXPECT_FALSE(done.IsActive());
  std::vector<Tweener> fresh;
  for (int i = 0; i < 50; ++i) fresh.push_back(Tween::DOLocalMoveY(things[6]->transform(), 3.f, 5.f));
  const int before = Tween::TotalActive();
  done.Kill(true);
  done.Kill();
  EXPECT_EQ(Tween::TotalActive(), before);
  for (const Tweener& f : fresh) EXPECT_TRUE(f.IsActive());
  // A handle kills its own tween alone.
  fresh[10].Kill();
  EXPECT_FALSE(fresh[10].IsActive());
  EXPECT_TRUE(fresh[11].IsActive());
  EXPECT_EQ(Tween::TotalActive(), before - 1);
}

// Ids given after the start move a tween from list to list.
TEST_F(TweenTest, ChangedIdsAndTargetsAreWhatKillsFind) {
  GameObject* a = Thing();
  GameObject* b = Thing();
  float v = 0.f;
  Tweener t = Tween::To([&] { return v; }, [&](float x) { v = x; }, 1.f, 1.f).SetId("first").SetTarget(a);
  t.SetId("second").SetTarget(b).SetId(int64_t{4});
  EXPECT_EQ(Tween::KillById("first"), 0);
  EXPECT_EQ(Tween::Kill(a), 0);
  EXPECT_TRUE(Tween::IsTweening(b));
  EXPECT_EQ(Tween::KillById("second"), 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(Tween::KillById(int64_t{4}), 0);
}

// A tween ended between frames gives up its slot before the frame's
// clean-up, so the next tween may take it at once: the newcomer still runs
// after every older tween, from its own start value, and the ended tween's
// handle reaches nothing, whichever way it ended.
TEST_F(TweenTest, ATweenStartedAfterAKillRunsLastAndTheOldHandleIsInert) {
  enum Way { kHandle, kComplete, kByTarget, kById };
  for (Way way : {kHandle, kComplete, kByTarget, kById}) {
    SCOPED_TRACE(static_cast<int>(way));
    GameObject* owner = Thing();
    std::vector<char> order;
    float v[4] = {0.f, 0.f, 0.f, 0.f};
    auto make = [&](int i, char name) {
      return Tween::To([&v, i] { return v[i]; }, [&v, i](float x) { v[i] = x; }, 1.f, 1.f)
          .SetEase(Ease::Linear)
          .OnUpdate([&order, name] { order.push_back(name); });
    };
    Tweener a = make(0, 'a').SetTarget(owner).SetId(int64_t{77});
    make(1, 'b');
    make(2, 'c');
    Tick();
    int completions = 0;
    a.OnComplete([&] { ++completions; });
    switch (way) {
      case kHandle: a.Kill(); break;
      case kComplete: a.Complete(); break;
      case kByTarget: EXPECT_EQ(Tween::Kill(owner), 1); break;
      case kById: EXPECT_EQ(Tween::KillById(int64_t{77}), 1); break;
    }
    EXPECT_EQ(completions, way == kComplete ? 1 : 0);
    EXPECT_EQ(v[0], way == kComplete ? 1.f : 0.1f);
    v[3] = 0.5f;
    Tweener d = make(3, 'd');
    EXPECT_FALSE(a.IsActive());
    a.SetEase(Ease::InQuad).SetLoops(3).OnComplete([&] { ++completions; });
    a.Kill(true);
    EXPECT_TRUE(d.IsActive());
    order.clear();
    Tick(2);
    EXPECT_EQ(std::string(order.begin(), order.end()), "bcdbcd");
    EXPECT_NEAR(v[3], 0.5f + 0.5f * 0.2f, 1e-6f);  // linear, one loop, from where it started
    Tick(8);
    EXPECT_FALSE(d.IsActive());
    EXPECT_EQ(v[3], 1.f);
    EXPECT_EQ(completions, way == kComplete ? 1 : 0);
    EXPECT_EQ(Tween::TotalActive(), 0);
  }
}

}  // namespace
