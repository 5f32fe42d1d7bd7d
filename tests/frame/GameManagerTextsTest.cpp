/*
 * Checks the helpers for table texts, effects, time scale and haptic pulses. Each group has its
 * own fixture: a string table written inline, a copy of the effect assets, or an application whose
 * log shows the pulses. Delays are counted in frames passed to Step, 60 to the second unless a
 * test gives its own frame time. Several helpers keep static state between calls, so the order of
 * calls within a test matters.
 */
#include "data/GameManagerTexts.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SeededRandom.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"
#include "engine/world/ParticleSystem.h"
#include "tests/data/TableFixture.h"
#include "tests/frame/AppTestSupport.h"
#include "tests/frame/FrameTest.h"

using namespace engine;

namespace {

class TextsTest : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    // In a row "%^%" parts the key from the text, and "%-%" with a line break parts one row from
    // the next. Texts mark arguments as {0} and write a literal brace twice.
    Load({{"StringTemplate",
           "@1001%^%Level {0}%-%\n@1002%^%{{x}} and {0}%-%\n@1003%^%{0} of {1}%-%\n@1004%^%Time {0:00}:{1:00}%-%\n"
           "@6001%^%Settings%-%\n@1005%^%100%% sure %s %n"}});
  }
};

class EffectsTest : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    CopyAssets("Effect");
  }
};

class TapticTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The times of the last pulses are static; left over from another test they could hold back
    // the first pulse here.
    GameManagerTexts::sLastTapticPlayTime.clear();
  }
  // Counts the log lines of pulses that were let through, as a pulse held back by its spacing
  // leaves none.
  size_t Pulses(const char* strength) { return logs->Count(std::string("TapticImpact => ") + strength); }
};
}  // namespace

TEST_F(TextsTest, TextsByKeyWithArguments) {
  EXPECT_EQ(GameManagerTexts::GetText("@6001"), "Settings");
  EXPECT_EQ(GameManagerTexts::GetText("@1001", {5}), "Level 5");
  // Doubled braces shrink to single ones only when arguments are filled in; the label test below
  // sees the same row with them still doubled.
  EXPECT_EQ(GameManagerTexts::GetText("@1002", {"y"}), "{x} and y");
  EXPECT_EQ(GameManagerTexts::GetText("@1004", {3, 7}), "Time 03:07");
  // The extra text joins the pattern before the arguments are filled in, so its {1} takes the 9.
  EXPECT_EQ(GameManagerTexts::GetTextWithAppendText("@1001", " / {1}", {2, 9}), "Level 2 / 9");
  // Table text is only ever a composite pattern: printf marks are plain text.
  EXPECT_EQ(GameManagerTexts::GetText("@1005", {1}), "100%% sure %s %n");
}

TEST_F(TextsTest, TooFewArgumentsKeepThePlaceholderAndAMissingKeyGivesTheKey) {
  EXPECT_EQ(GameManagerTexts::GetText("@1003", {"one"}), "one of {1}");
  EXPECT_EQ(logs->Count("@1003"), 1u);
  EXPECT_EQ(GameManagerTexts::GetText("@1001"), "Level {0}") << "without arguments the text is as stored";
  EXPECT_EQ(GameManagerTexts::GetText("@9999"), "@9999");
  EXPECT_EQ(GameManagerTexts::GetText("@9999", {1}), "@9999");
  EXPECT_EQ(logs->Count("'@9999' has no row"), 1u) << "one line per missing key";
}

TEST_F(TextsTest, FitTextFillsActiveLabelsNamedByKeys) {
  auto* panel = GameObject::Create("panel", nullptr, true);
  auto label = [&](const char* name, GameObject* parent) {
    auto* t = GameObject::Create(name, parent->transform(), true)->AddComponent<Text>();
    t->SetText("as made");
    return t;
  };
  Text* keyed = label("@6001", panel);
  Text* other = label("title", panel);
  auto* hidden = GameObject::Create("hidden", panel->transform(), true);
  Text* inactive = label("@6001", hidden);
  // Placed under another label, two levels below the panel, to show that the whole tree is
  // searched and not just direct children.
  Text* deep = label("@1002", label("box", panel)->gameObject());
  Text* missing = label("@7777", panel);
  // Only the parent is switched off. The label under it keeps its own flag, so it is skipped for
  // being inactive in the hierarchy.
  hidden->SetActive(false);
  GameManagerTexts::FitText(panel);
  EXPECT_EQ(keyed->text(), "Settings");
  EXPECT_EQ(other->text(), "as made");
  EXPECT_EQ(inactive->text(), "as made");
  EXPECT_EQ(deep->text(), "{{x}} and {0}") << "a label gets the text as stored";
  EXPECT_EQ(missing->text(), "@7777");
  // A null panel must be accepted without a crash; there is nothing else to check.
  GameManagerTexts::FitText(nullptr);
}

TEST_F(EffectsTest, EffectsLiveOnOrGoAfterTheirDelay) {
  auto* parent = GameObject::Create("parent");
  // A delay of 0 means the effect is never removed by time, unlike the next one with 1.5 s.
  Transform* kept = GameManagerTexts::PlayEffect("flash/flash", parent->transform(), 0.f);
  Transform* timed = GameManagerTexts::PlayEffect("flash/flash", parent->transform(), 1.5f);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(timed, nullptr);
  EXPECT_EQ(kept->parent(), parent->transform());
  // A Ref turns false when its object is destroyed, whereas the raw pointer could no longer be
  // tested after that.
  Ref<Transform> k(kept), t(timed);
  Step(84);  // 1.4 s
  EXPECT_TRUE(t);
  // Now 96 frames, or 1.6 s, have passed, which is beyond the 1.5 s of the timed effect.
  Step(12);
  EXPECT_FALSE(t);
  EXPECT_TRUE(k);
  Transform* looped = GameManagerTexts::PlayEffectLoop("flash/flash");
  ASSERT_NE(looped, nullptr);
  EXPECT_EQ(looped->parent(), nullptr);
  EXPECT_TRUE(looped->gameObject()->GetComponent<ParticleSystem>()->looping);
  EXPECT_EQ(GameManagerTexts::PlayEffect("none/none"), nullptr);
  EXPECT_EQ(logs->Count("Effect/none/none"), 2u);  // the loader's line and ours
}

// Timed top-level effects come back for reuse instead of being destroyed;
// a reused one plays exactly as a new one does, from the same random stream.
TEST_F(EffectsTest, ATimedEffectIsKeptAndPlaysAgainAsNew) {
  // What one run leaves to compare: the object used, its particles after six frames and the next
  // value of the random stream. Equal next values show that both runs drew equally often.
  struct Play {
    Transform* effect;
    std::vector<ParticleSystem::Particle> particles;
    float nextRandom;
  };
  auto play = [&] {
    // The same seed before each run puts both at the same point of the stream.
    Platform::SetRandom(std::make_shared<SeededRandom>(5));
    Transform* t = GameManagerTexts::PlayEffect("flash/flash", nullptr, 0.5f);
    EXPECT_NE(t, nullptr);
    if (!t) return Play{};
    t->SetPosition({3.f, 1.f, -2.f});
    Step(6);
    auto* ps = t->gameObject()->GetComponent<ParticleSystem>();
    // Offers room for 64 particles, then cuts the list to the number really written, so that
    // unused entries are not compared.
    std::vector<ParticleSystem::Particle> got(64);
    got.resize(static_cast<size_t>(ps->GetParticles(got.data(), 64)));
    return Play{t, got, Platform::Random().Value()};
  };
  const Play fresh = play();
  ASSERT_NE(fresh.effect, nullptr);
  ASSERT_FALSE(fresh.particles.empty());
  // Moved, turned and scaled by its user, then its time runs out.
  fresh.effect->SetRotation(Quaternion::Euler({0, 90, 0}));
  fresh.effect->SetLocalScale({2, 2, 2});
  Ref<Transform> kept(fresh.effect);
  // Six frames passed inside play, so 24 more make 30, exactly the 0.5 s of the effect.
  Step(24);  // 0.5 s in all
  ASSERT_TRUE(kept) << "kept, not destroyed";
  EXPECT_FALSE(kept->gameObject()->activeSelf()) << "and out of sight";

  const Play again = play();
  EXPECT_EQ(again.effect, fresh.effect) << "the kept one is taken";
  // The turn and the double scale given above must not leak into the next use.
  EXPECT_EQ(again.effect->localRotation(), Quaternion::identity());
  EXPECT_EQ(again.effect->localScale(), Vector3::one());
  ASSERT_EQ(again.particles.size(), fresh.particles.size());
  for (size_t i = 0; i < fresh.particles.size(); ++i) {
    EXPECT_EQ(again.particles[i].position, fresh.particles[i].position) << i;
    EXPECT_EQ(again.particles[i].remainingLifetime, fresh.particles[i].remainingLifetime) << i;
  }
  EXPECT_EQ(again.nextRandom, fresh.nextRandom) << "the same draws from the engine's stream";

  // A kept effect destroyed by someone else is never handed out again.
  Step(30);
  ASSERT_TRUE(kept);
  // The second run has ended by now, so this destroys an effect that lies waiting for reuse. The
  // next call has to notice that and make a new one.
  DestroyImmediate(kept->gameObject());
  Transform* made = GameManagerTexts::PlayEffect("flash/flash", nullptr, 0.5f);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->gameObject()->activeSelf());
  // Effects under a parent or without a time are not kept.
  auto* parent = GameObject::Create("parent");
  Ref<Transform> parented(GameManagerTexts::PlayEffect("flash/flash", parent->transform(), 0.2f));
  // 15 frames are 0.25 s, past the 0.2 s of the effect; under a parent it is destroyed rather than
  // kept.
  Step(15);
  EXPECT_FALSE(parented);
}

TEST_F(EffectsTest, TimeScaleMovesInUnscaledTimeAndCanBeStopped) {
  // Goes to scale 0 over 1 s after a delay of 0.5 s, so it should end 1.5 s from now.
  GameManagerTexts::SetTimeScale(0.f, 1.f, 0.5f);
  Step(27);  // 0.45 s: the delay still runs
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
  Step(33);  // 1 s in: half way
  EXPECT_NEAR(Time::timeScale(), 0.5f, 0.03f);
  // 100 frames, about 1.67 s, have passed by now. A change that ran on scaled time would slow
  // itself down and never arrive.
  Step(40);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.f) << "it reaches the end although the game clock stopped";
  GameManagerTexts::SetTimeScale(1.f, 1.f, 0.f);
  Step(30);
  // Stopped after 30 of 60 frames on the way from 0 to 1, hence about 0.5.
  GameManagerTexts::KillTimeScale();
  float held = Time::timeScale();
  EXPECT_NEAR(held, 0.5f, 0.03f);
  Step(30);
  EXPECT_FLOAT_EQ(Time::timeScale(), held) << "a stopped change stays where it stood";
  // The scale is global engine state, so it is put back by hand after being left half way.
  Time::SetTimeScale(1.f);
}

TEST_F(TapticTest, PulsesKeepTheirSpacingPerStrengthInGameTime) {
  GameManagerTexts::Taptic(TapticImpactType::Heavy, 0.085f);
  Step(1, 0.025f);
  GameManagerTexts::Taptic(TapticImpactType::Light, 0.085f);
  Step(1, 0.025f);
  // Only 0.05 s after the first heavy pulse, less than the 0.085 s asked for, so this one is
  // dropped. After two more steps the gap is 0.1 s and the next gets through.
  GameManagerTexts::Taptic(TapticImpactType::Heavy, 0.085f);
  EXPECT_EQ(Pulses("Heavy"), 1u);
  EXPECT_EQ(Pulses("Light"), 1u) << "a light pulse does not wait for a heavy one";
  Step(2, 0.025f);
  GameManagerTexts::Taptic(TapticImpactType::Heavy, 0.085f);
  EXPECT_EQ(Pulses("Heavy"), 2u);
  GameManagerTexts::Taptic(TapticImpactType::None, 0.f);
  EXPECT_EQ(Pulses("None"), 0u);
  // Paused: game time stands still, so the same strength waits for time to run again.
  Time::SetTimeScale(0.f);
  Step(30);
  GameManagerTexts::Taptic(TapticImpactType::Heavy, 0.085f);
  EXPECT_EQ(Pulses("Heavy"), 2u);
  Time::SetTimeScale(1.f);
  // Six frames add 0.1 s of game time, enough for the spacing; the 30 paused frames before added
  // none.
  Step(6);
  GameManagerTexts::Taptic(TapticImpactType::Heavy, 0.085f);
  EXPECT_EQ(Pulses("Heavy"), 3u);
}
