/*
 * Drives the sound layer through real assets and real frames, and checks what the audio sources
 * end up doing. A call by key goes to SampleSound2D, which asks the installed lookup for the table
 * row and passes the result to Sound2D; some tests skip the lookup and give Sound2D a clip path.
 * Effects share a pool of sources and are tracked by increasing ids, while music has one current
 * source that cross-fades on a change. Most of that state is static, so the tests read it through
 * Sound2D's static accessors and depend on the order of the plays before them.
 */
#include "data/Archive.h"
#include "data/Tables.h"
#include "engine/audio/AudioSource.h"
#include "engine/prefs/Prefs.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/Sound2DKey2AudioProxy.h"
#include "tests/frame/FrameTest.h"

using namespace engine;

namespace {
// SetUp installs the lookups again for each test, which matters because one test sets OnKey2Audio
// to null and leaves other lookups in place.
class SoundTest : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    CopyAssets("Sounds");
    player = GameObject::Create("__voskapplication__");
    // Keeps the object, and the Sound2D on it, across scene loads.
    DontDestroyOnLoad(player);
    sound = player->AddComponent<Sound2D>();
    SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
    SampleSound2D::OnKey2AudioNoParam = &Sound2DKey2AudioProxy::OnKey2AudioNoParam;
  }
  GameObject* player = nullptr;
  Sound2D* sound = nullptr;
};
}  // namespace

TEST_F(SoundTest, EverySoundKeyOfTheTableHasAClipThatLoads) {
  // Counted so that an empty or cut-down table fails at the end instead of passing a loop that
  // never ran.
  size_t keys = 0;
  for (const SoundTemplate* row : SoundTemplate::Dic()) {
    ++keys;
    auto clip = Sound2D::LoadAudioClip(row->ClipPath);
    // Has to be an ASSERT, since the next checks dereference the clip.
    ASSERT_NE(clip, nullptr) << row->key << " " << row->ClipPath;
    EXPECT_GT(clip->length(), 0.02f) << row->key;
    if (row->IsLoop) EXPECT_GE(clip->length(), 8.f) << "music loops are whole bars: " << row->key;
    else EXPECT_LT(clip->length(), 2.f) << "effects are short: " << row->key;
  }
  EXPECT_GE(keys, 30u);
}

TEST_F(SoundTest, ThePoolGrowsToTheMostEffectsAtOnceAndIsReused) {
  // SetUp adds no listener itself, so finding one here shows that it comes with Sound2D.
  EXPECT_NE(player->GetComponent<AudioListener>(), nullptr);
  SampleSound2D::PlayEffect("2001");
  SampleSound2D::PlayEffect("2001");
  ASSERT_EQ(Sound2D::effectPool().size(), 2u) << "two effects in one frame need two sources";
  // Held by pointer to prove reuse later: when both sources are idle, the next effect must land on
  // this one and not on pool entry 1.
  AudioSource* first = Sound2D::effectPool()[0];
  EXPECT_TRUE(SampleSound2D::IsEffectPlaying("2001"));
  EXPECT_EQ(SampleSound2D::QueryEffect("2001"), Sound2D::effectPool()[1]) << "the key remembers its last id";
  StepUntil([] { return Sound2D::liveEffectCount() == 0; }, 1.0);
  EXPECT_EQ(Sound2D::liveEffectCount(), 0u) << "finished ids are forgotten";
  SampleSound2D::PlayEffect("2003");
  // The pool neither grew nor shrank: idle sources stay in it after their ids are dropped.
  EXPECT_EQ(Sound2D::effectPool().size(), 2u);
  EXPECT_EQ(SampleSound2D::QueryEffect("2003"), first) << "the first-created idle source is reused";
  // Ids run on over the process: two so far, then 3, 4 ...
  EXPECT_EQ(Sound2D::PlayEffect("Sounds/ui_click"), 4);
  // The plays above took ids 1 and 2 for "2001", 3 for "2003" and 4 for the undelayed click, so
  // this one is 5. Adding or removing a play earlier in the test shifts these numbers.
  EXPECT_EQ(Sound2D::PlayEffect("Sounds/ui_click", 0.5f), 5);
  // Passes if the source is not playing yet or is still at time 0, so either way of waiting is
  // accepted. The query must find the id, because its result is dereferenced unchecked.
  EXPECT_FALSE(Sound2D::QueryEffect(5)->isPlaying() && Sound2D::GetEffectTime(5) > 0.f) << "a delayed effect waits";
  SampleSound2D::StopEffect("2003");
  EXPECT_FALSE(SampleSound2D::IsEffectPlaying("2003"));
  EXPECT_EQ(SampleSound2D::QueryEffect("2003"), nullptr);
  SampleSound2D::StopAllEffect();
  EXPECT_EQ(Sound2D::liveEffectCount(), 0u);
  // With no live id left for the key, the time reads as 0.
  EXPECT_FLOAT_EQ(SampleSound2D::GetEffectTime("2001"), 0.f);
  // A clip that is not there still gets an id, which the next clean-up drops.
  int id = Sound2D::PlayEffect("Sounds/none");
  EXPECT_GT(id, 0);
  Step();
  EXPECT_EQ(Sound2D::QueryEffect(id), nullptr);
}

// Frames here last 1/60 s, so the 0.085 s gate is still shut after 5 frames (0.083 s) and open
// after 6 (0.1 s).
TEST_F(SoundTest, TheIntervalGateCountsGameTimeSoItHoldsWhilePaused) {
  EXPECT_TRUE(SampleSound2D::PlayEffectByInterval("3013", 0.085f));
  Step(3);  // 0.05 s
  EXPECT_FALSE(SampleSound2D::PlayEffectByInterval("3013", 0.085f));
  Step(1);  // 0.067 s since the first: still refused, the refusal did not move the gate
  EXPECT_FALSE(SampleSound2D::PlayEffectByInterval("3013", 0.085f));
  // Six frames since the accepted play, 0.1 s. Had the last refusal restarted the gate, just 0.033
  // s would have passed and this play would be refused.
  Step(2);
  EXPECT_TRUE(SampleSound2D::PlayEffectByInterval("3013", 0.085f));
  EXPECT_TRUE(SampleSound2D::PlayEffectByInterval("3014", 0.085f)) << "each key has its own gate";
  Time::SetTimeScale(0.f);
  Step(60);
  EXPECT_FALSE(SampleSound2D::PlayEffectByInterval("3013", 0.085f)) << "game time stands still at scale 0";
  Time::SetTimeScale(1.f);
  Step(6);
  EXPECT_TRUE(SampleSound2D::PlayEffectByInterval("3013", 0.085f));
  // An empty key is refused even with an interval of 0, which no gate could hold back.
  EXPECT_FALSE(SampleSound2D::PlayEffectByInterval("", 0.f));
}

TEST_F(SoundTest, MutingReachesIdleSourcesAndIsStored) {
  SampleSound2D::PlayEffect("2001");
  SampleSound2D::PlayEffect("2001");
  // Waits until both sources are idle, so that the mute below has to reach the pool itself and not
  // just the live ids.
  StepUntil([] { return Sound2D::liveEffectCount() == 0; }, 1.0);
  SampleSound2D::SetIsSoundEffectMute(true);
  for (AudioSource* s : Sound2D::effectPool()) EXPECT_TRUE(s->mute()) << "idle pooled sources are muted too";
  SampleSound2D::PlayEffect("2003");
  // A muted effect still takes a source and an id; it plays silently instead of being skipped.
  EXPECT_TRUE(SampleSound2D::QueryEffect("2003")->mute());
  SampleSound2D::PlayBackground("1001", 1.f, 1.f);
  EXPECT_FALSE(Sound2D::backgroundSource()->mute()) << "music has its own switch";
  SampleSound2D::SetIsBackgroundMute(true);
  EXPECT_TRUE(Sound2D::backgroundSource()->mute());
  // Both survive a restart: fresh process state, the same stored settings.
  Prefs::Close();
  Prefs::Open(data->path());
  // Drops the static state, so the two getters below must take their values from the reopened
  // store.
  Sound2D::ResetForTests();
  EXPECT_TRUE(Sound2D::IsSoundEffectMute());
  EXPECT_TRUE(Sound2D::IsBackgroundMute());
  SampleSound2D::SetIsSoundEffectMute(false);
  // The fallback is true, so false can only come from a value that was really written.
  EXPECT_FALSE(Archive::GetBool("IsSoundEffectMute", true));
}

TEST_F(SoundTest, MusicChangesCrossFadeAndTheSameMusicIsLeftAlone) {
  SampleSound2D::PlayBackground("1001", 1.f, 1.f);
  AudioSource* home = Sound2D::backgroundSource();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->loop);
  EXPECT_TRUE(home->isPlaying());
  EXPECT_FLOAT_EQ(home->volume(), 0.f) << "music fades in from silence";
  Time::SetTimeScale(0.f);  // fades run on unscaled time
  Step(30);
  EXPECT_GT(home->volume(), 0.1f) << "on its way to the row's 0.7 after half a second";
  // The fade-in lasts 1 s, so 30 frames bring it about halfway to 0.7. The bounds are wide enough
  // not to depend on the exact curve.
  EXPECT_LT(home->volume(), 0.69f);
  SampleSound2D::PlayBackground("1001", 1.f, 1.f);
  EXPECT_EQ(Sound2D::backgroundSource(), home) << "the same music is not restarted";
  // Completes the first fade's 60 frames. If the repeated call had restarted the fade, the volume
  // would still be well short of 0.7 here.
  Step(30);
  EXPECT_NEAR(home->volume(), 0.7f, 0.01f);

  // A Ref turns false once its object is destroyed, so it can be tested after the fade, when the
  // raw pointer would dangle.
  Ref<AudioSource> old(home);
  SampleSound2D::PlayBackground("1002", 1.f, 1.f);
  AudioSource* battle = Sound2D::backgroundSource();
  ASSERT_NE(battle, home);
  Step(30);
  ASSERT_TRUE(old);
  EXPECT_GT(old->volume(), 0.01f);
  EXPECT_LT(old->volume(), 0.6f);
  EXPECT_GT(battle->volume(), 0.1f);
  EXPECT_LT(battle->volume(), 0.69f);
  // 70 frames in all, about 1.17 s, which takes both 1 s fades past their end.
  Step(40);
  EXPECT_FALSE(old) << "the faded-out source goes when its fade ends";
  EXPECT_NEAR(battle->volume(), 0.7f, 0.01f);

  // A fade-out of exactly 0.01 s ends the old music at once.
  Ref<AudioSource> last(battle);
  SampleSound2D::PlayBackground("1003", 0.f, 0.01f);
  // No frame has run since the call, so the old source was destroyed inside PlayBackground.
  EXPECT_FALSE(last);
  SampleSound2D::StopBackground();
  EXPECT_EQ(Sound2D::backgroundSource(), nullptr);
  Time::SetTimeScale(1.f);
}

TEST_F(SoundTest, WithoutALookupOrARowNothingPlays) {
  SampleSound2D::OnKey2Audio = nullptr;
  SampleSound2D::PlayEffect("2001");
  SampleSound2D::PlayBackground("1001", 1.f, 1.f);
  // One line from the effect and one from the music: each entry point checks for the lookup.
  EXPECT_EQ(logs->Count("必须做一个Key转audio信息的代理！"), 2u);
  EXPECT_TRUE(Sound2D::effectPool().empty());
  EXPECT_EQ(Sound2D::backgroundSource(), nullptr);
  SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
  SampleSound2D::PlayEffect("9999");
  SampleSound2D::PlayBackground("9999", 1.f, 1.f);
  EXPECT_TRUE(Sound2D::effectPool().empty());
  EXPECT_EQ(Sound2D::backgroundSource(), nullptr);
  EXPECT_GE(logs->Count("9999"), 1u);
  SampleSound2D::PlayEffect("");
  EXPECT_TRUE(Sound2D::effectPool().empty());
  // The settings form resolves only the clip.
  SampleSound2D::PlayEffect("3007", true, 0.f, 0.25f);
  // Loop and volume come from the call's arguments, here true and 0.25, and not from the row.
  AudioSource* s = SampleSound2D::QueryEffect("3007");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->loop);
  EXPECT_FLOAT_EQ(s->volume(), 0.25f);
}
