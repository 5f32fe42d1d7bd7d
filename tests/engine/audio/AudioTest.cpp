/*
 * Checks clips, sources and the listener volume against a null audio device that records its
 * calls, then runs the SDL mixer itself. A source passes its play, stop and volume changes to the
 * device, and the tests compare the source's own state with what the device recorded. Playback on
 * the null device advances with explicit time steps, while the mixer tests run in real time and
 * are skipped when no audio device opens.
 */
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "tests/support/EngineTest.h"

namespace {
using namespace engine;

class AudioTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseResourcesRoot(testing_support::FixturesDir());
    Backend::Reset();
    // The device is fetched after the reset, so the pointer belongs to the backend in use. The
    // cast relies on the null backend being the one in place after a reset.
    device = &static_cast<NullAudioDevice&>(Backend::audio());
  }
  // The engine is torn down first, so that sources destroyed along the way still have a device to
  // stop their voices on.
  void TearDown() override {
    EngineTest::TearDown();
    Backend::Reset();
  }
  AudioSource* Source(const char* clip) {
    GameObject* go = GameObject::Create("sound");
    auto* s = go->AddComponent<AudioSource>();
    s->SetClip(AudioClip::Load(clip));
    return s;
  }
  NullAudioDevice* device = nullptr;
};

TEST_F(AudioTest, ClipLengthsComeFromTheirHeaders) {
  auto wav = AudioClip::Load("Sounds/beep");  // .wav comes first
  ASSERT_NE(wav, nullptr);
  EXPECT_NEAR(wav->length(), 0.25f, 1e-4f);
  EXPECT_EQ(wav->frequency(), 8000);
  EXPECT_EQ(wav->channels(), 1);
  // The extension is given because the bare path would find the WAV file again.
  auto bytes = Resources::LoadBytes("Sounds/beep", {".ogg"});
  ASSERT_TRUE(bytes);
  auto ogg = AudioClip::FromBytes(*bytes, "beep.ogg");
  ASSERT_NE(ogg, nullptr);
  EXPECT_NEAR(ogg->length(), 0.25f, 0.01f);
  EXPECT_EQ(ogg->frequency(), 8000);
  EXPECT_EQ(AudioClip::Load("Sounds/broken"), nullptr);
  EXPECT_EQ(logs->Count("is not a WAV or Ogg Vorbis file"), 1u);
  EXPECT_EQ(AudioClip::FromBytes({}, "empty"), nullptr);
}

TEST_F(AudioTest, SourcePlaysUntilItsClipEndsUnlessLooping) {
  AudioSource* s = Source("Sounds/beep");
  s->SetVolume(0.5f);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  ASSERT_EQ(device->Count("play"), 1u);
  EXPECT_FLOAT_EQ(device->calls.back().volume, 0.5f);
  Step(6, 0.02f);
  EXPECT_NEAR(s->time(), 0.12f, 1e-4f);
  // The first 6 steps reach 0.12 s and these 8 bring the total to 0.28 s, past the end of the 0.25
  // s clip.
  Step(8, 0.02f);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(device->Count("stop"), 1u);

  s->loop = true;
  s->Play();
  Step(20, 0.02f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.15f, 1e-3f);  // 0.40 s into a 0.25 s clip
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.f);
}

TEST_F(AudioTest, DelayedPlayWaitsOnUnscaledTime) {
  Time::SetTimeScale(0.f);
  AudioSource* s = Source("Sounds/beep");
  s->PlayDelayed(0.1f);
  // A source counts as playing while it still waits for its delay, although the device has
  // received nothing.
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(device->Count("play"), 0u);
  // Four steps make 0.08 s, short of the 0.1 s delay, and the next two reach 0.12 s. The time
  // scale is 0, so scaled time would never get there.
  Step(4, 0.02f);
  EXPECT_EQ(device->Count("play"), 0u);
  Step(2, 0.02f);
  EXPECT_EQ(device->Count("play"), 1u);
}

TEST_F(AudioTest, MuteAndMasterVolumeScaleWhatIsHeard) {
  AudioSource* s = Source("Sounds/beep");
  // Looping keeps the voice alive for the whole test, so its volume can be read after any number
  // of steps.
  s->loop = true;
  s->Play();
  VoiceId v = device->calls.back().voice;
  s->SetMute(true);
  EXPECT_EQ(device->VolumeOf(v), 0.f);
  s->SetMute(false);
  AudioListener::SetVolume(0.5f);
  EXPECT_FLOAT_EQ(device->VolumeOf(v), 0.5f);
  s->SetVolume(0.5f);
  // The heard volume is the product of both settings, 0.5 * 0.5 = 0.25. After the tween it is 1 *
  // 0.5 = 0.5.
  EXPECT_FLOAT_EQ(device->VolumeOf(v), 0.25f);
  // A volume tween on unscaled time runs at time scale 0 and reaches the device.
  Time::SetTimeScale(0.f);
  Tween::DOFade(s, 1.f, 0.1f).SetUpdate(true);
  // Ten steps make 0.2 s, twice the tween's length, so it has certainly reached its end value.
  Step(10, 0.02f);
  EXPECT_FLOAT_EQ(s->volume(), 1.f);
  EXPECT_FLOAT_EQ(device->VolumeOf(v), 0.5f);
}

TEST_F(AudioTest, AMissingClipIsLoggedAndPlaysAsSilence) {
  AudioSource* s = Source("Sounds/none");
  // The line is counted before Play, so it comes from loading the clip.
  EXPECT_EQ(logs->Count("resource not found: 'Sounds/none'"), 1u);
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(device->Count("play"), 0u);
}

TEST_F(AudioTest, DestroyingASourceStopsItsVoice) {
  AudioSource* s = Source("Sounds/beep");
  // A looping voice does not end by itself, so its silence below can only come from the
  // destruction, which takes effect during the step.
  s->loop = true;
  s->Play();
  VoiceId v = device->calls.back().voice;
  Destroy(s->gameObject());
  Step();
  EXPECT_FALSE(device->IsPlaying(v));
}

TEST_F(AudioTest, TemplatesCarrySourcesThatPlayOnAwake) {
  auto doc = std::make_shared<const Json>(Json::parse(
      R"({"name": "s", "components": [{"type": "AudioSource", "clip": "Sounds/beep", "loop": true, "volume": 0.3,
          "mute": false, "playOnAwake": true}, {"type": "AudioListener"}]})"));
  // Nothing here calls Play, so a playing source shows that playOnAwake started it. The recorded
  // volume shows that the template's 0.3 was applied before playback began.
  GameObject* go = InstantiateNode(doc, *doc, nullptr, "test");
  auto* s = go->GetComponent<AudioSource>();
  ASSERT_NE(s->clip(), nullptr);
  EXPECT_TRUE(s->loop);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(device->calls.back().volume, 0.3f);
}

// SDL_mixer on the dummy driver: clips decode and play silently.
TEST_F(AudioTest, MixerDecodesWavAndOgg) {
  // The last argument 0 keeps a driver already chosen in the environment. The variable has to be
  // set before the mixer opens its device.
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // a silent device wherever the tests run
  std::string error;
  auto mixer = sdl::OpenAudio(&error);
  if (!mixer) GTEST_SKIP() << "no audio device: " << error;
  for (const char* ext : {".wav", ".ogg"}) {
    auto bytes = Resources::LoadBytes("Sounds/beep", {ext});
    ASSERT_TRUE(bytes);
    AudioClipId c = mixer->LoadClip(*bytes, ext);
    ASSERT_NE(c, 0u) << ext;
    // The clip is looped so that the check for a playing voice does not depend on how fast the
    // test runs.
    VoiceId v = mixer->Play(c, true, 0.5f);
    ASSERT_NE(v, 0u);
    EXPECT_TRUE(mixer->IsPlaying(v));
    mixer->Stop(v);
    EXPECT_FALSE(mixer->IsPlaying(v));
    mixer->FreeClip(c);
  }
  // Bytes that cannot be decoded give the id 0, the same value that the checks above treat as
  // failure.
  EXPECT_EQ(mixer->LoadClip({1, 2, 3}, "junk"), 0u);
}

// Streams on the dummy driver: the mixer takes queued sound as it plays,
// except from a paused stream, and a closed stream is gone.
TEST_F(AudioTest, MixerPlaysQueuedStreamsUnlessPaused) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string error;
  auto mixer = sdl::OpenAudio(&error);
  if (!mixer) GTEST_SKIP() << "no audio device: " << error;
  ASSERT_GT(mixer->streamRate(), 0);
  const AudioStreamId playing = mixer->OpenStream();
  const AudioStreamId paused = mixer->OpenStream();
  ASSERT_NE(playing, 0u);
  ASSERT_NE(paused, playing);
  // A quarter of a second of sound at the mixer's own rate. A frame holds two samples, so the
  // buffer is twice as long as the frame count passed to the queue.
  const int frames = mixer->streamRate() / 4;
  std::vector<int16_t> tone(static_cast<size_t>(frames) * 2, 1000);
  mixer->SetStreamPaused(paused, true);
  mixer->QueueStream(playing, tone.data(), frames);
  mixer->QueueStream(paused, tone.data(), frames);
  // The device may already have taken part of the sound, so the count has an upper bound here and
  // no exact value.
  EXPECT_LE(mixer->QueuedStreamFrames(playing), frames);
  // The deadline turns a device that never drains the queue into a failed check and not an endless
  // wait.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mixer->QueuedStreamFrames(playing) > 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(mixer->QueuedStreamFrames(playing), 0);
  // The paused stream received the same sound and must still hold all of it after the other has
  // run dry.
  EXPECT_EQ(mixer->QueuedStreamFrames(paused), frames);
  mixer->CloseStream(paused);
  EXPECT_EQ(mixer->QueuedStreamFrames(paused), 0);
  mixer->QueueStream(paused, tone.data(), frames);  // a closed stream takes nothing
  EXPECT_EQ(mixer->QueuedStreamFrames(paused), 0);
}

}  // namespace
