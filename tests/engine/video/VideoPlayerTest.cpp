/*
 * Checks VideoPlayer's states, events, clock and sound control against a scripted decoder, so no
 * file is read and the outcome depends on the engine clock alone. Tests change the shared script
 * before starting a player, move time on with Step, and then look at the player's state and at the
 * calls the null video backend and the null audio device recorded. The fixture clears script and
 * recorded calls after each test, as both are global. The last two tests need no player: they
 * check the placing of a frame in its target and the reading of mode names.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/backend/null/NullBackend.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/video/NullVideoDecoder.h"
#include "engine/video/VideoPlayer.h"
#include "tests/support/EngineTest.h"

namespace {
using namespace engine;
using State = VideoPlayer::State;

class VideoPlayerTest : public testing_support::EngineTest {
 protected:
  // The scripted clip is 64 wide and 3.0 s long, the numbers the tests below calculate with. The
  // audio cast relies on Backend::Reset leaving the null device in place.
  void SetUp() override {
    EngineTest::SetUp();
    Backend::Reset();
    NullVideoScript script;
    script.info = {64, 36, 3.0, 30.0, 1};
    NullVideoBackend::Install(script);
    audio = &static_cast<NullAudioDevice&>(Backend::audio());
  }
  // The engine fixture goes down before the backends are cleared and reset.
  void TearDown() override {
    EngineTest::TearDown();
    NullVideoBackend::Clear();
    VideoBackend::Reset();
    Backend::Reset();
  }
  VideoPlayer* MakePlayer(const std::string& url, bool loop = false) {
    GameObject* go = GameObject::Create("video");
    go->AddComponent<RawImage>();
    auto* p = go->AddComponent<VideoPlayer>();
    p->playOnAwake = false;
    p->url = url;
    p->isLooping = loop;
    return p;
  }
  // Counts recorded calls that begin with `prefix`; rfind from position 0 can match only at the
  // start. "open" therefore counts opens of any file, while "open /media/ad.webm" counts those of
  // one.
  size_t Calls(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& c : NullVideoBackend::calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  NullAudioDevice* audio = nullptr;
};

TEST_F(VideoPlayerTest, PreparesOnTheNextFrameThenPlaysPausesAndEnds) {
  VideoPlayer* p = MakePlayer("/media/ad.webm");
  std::vector<std::string> events;
  p->prepareCompleted.Add([&](VideoPlayer&) { events.push_back("prepared"); });
  p->started.Add([&](VideoPlayer&) { events.push_back("started"); });
  p->loopPointReached.Add([&](VideoPlayer&) { events.push_back("end"); });
  p->Play();
  EXPECT_EQ(p->state(), State::Preparing);
  // The decoder is opened inside Play itself, before any frame has run; the result is picked up on
  // the next step.
  EXPECT_EQ(Calls("open /media/ad.webm"), 1u);
  Step(1, 0.5f);
  EXPECT_EQ(p->state(), State::Playing);
  EXPECT_EQ(p->width(), 64);
  EXPECT_DOUBLE_EQ(p->length(), 3.0);
  EXPECT_EQ(events, (std::vector<std::string>{"prepared", "started"}));

  // The step that finished preparing did not move the clock, so two steps of 0.5 s give 1.0.
  Step(2, 0.5f);
  EXPECT_NEAR(p->time(), 1.0, 1e-9);
  p->Pause();
  Step(4, 0.5f);
  EXPECT_EQ(p->state(), State::Paused);
  EXPECT_NEAR(p->time(), 1.0, 1e-9);  // the clock holds while paused
  p->Play();
  // Another 2.0 s on top of the 1.0 held through the pause reach the clip's end exactly. It stops
  // as Paused, with the time left at the length.
  Step(4, 0.5f);
  EXPECT_EQ(p->state(), State::Paused);  // ran to the end
  EXPECT_NEAR(p->time(), 3.0, 1e-9);
  EXPECT_EQ(events.back(), "end");
  EXPECT_EQ(Calls("open"), 1u);

  // Playing after the end closes the finished decoder and opens a new one, unlike playing after a
  // pause, which kept the first.
  p->Play();  // from the start again
  EXPECT_EQ(Calls("open"), 2u);
  EXPECT_EQ(Calls("close"), 1u);
}

TEST_F(VideoPlayerTest, LoopingRaisesTheLoopPointEachTimeAndKeepsPlaying) {
  VideoPlayer* p = MakePlayer("/media/ad.webm", true);
  int loops = 0;
  p->loopPointReached.Add([&](VideoPlayer&) { ++loops; });
  p->Play();
  // This step only completes the preparing, so the 70 after it are all playing time.
  Step(1, 0.1f);
  Step(70, 0.1f);  // 7 s of a 3 s clip
  EXPECT_EQ(p->state(), State::Playing);
  // 7 s is two passes of 3 s and 1 s of the third. The tolerance on the time is wider than
  // elsewhere because 70 steps of 0.1f add up their rounding.
  EXPECT_EQ(loops, 2);
  EXPECT_NEAR(p->time(), 1.0, 1e-6);
  // One call covers both loop points.
  EXPECT_EQ(Calls("loop 1"), 1u);
}

TEST_F(VideoPlayerTest, PreparingTakesTheScriptedTimeOnTheEngineClock) {
  NullVideoBackend::script().prepareSeconds = 1.0;
  VideoPlayer* p = MakePlayer("/media/ad.webm");
  p->Prepare();
  // 0.9 s is short of the scripted 1.0. The next two steps go to 1.1 and not just to 1.0, where
  // rounding of 0.1f could decide the result.
  Step(9, 0.1f);
  EXPECT_EQ(p->state(), State::Preparing);
  Step(2, 0.1f);
  EXPECT_EQ(p->state(), State::Paused);  // prepared, not asked to play
  EXPECT_NEAR(p->time(), 0.0, 1e-9);
  p->Play();
  Step(1, 0.1f);
  EXPECT_EQ(p->state(), State::Playing);
}

TEST_F(VideoPlayerTest, ErrorsReachTheCallerOnce) {
  struct Case {
    const char* url;
    bool scriptedFailure;
    const char* why;
  };
  const Case cases[] = {
      {"", false, "no file is set"},
      {"https://ads.example.com/a.webm", false, "only local files"},
      {"concat+http://x", false, "only local files"},
      {"/media/broken.webm", true, "scripted failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The script is shared by all players, so it is set for each case before Play.
    NullVideoBackend::script().fail = c.scriptedFailure;
    VideoPlayer* p = MakePlayer(c.url);
    std::vector<std::string> errors;
    p->errorReceived.Add([&](VideoPlayer&, const std::string& e) { errors.push_back(e); });
    p->Play();
    // Three frames, to show that the error is not raised again on later ones.
    Step(3, 0.1f);
    EXPECT_EQ(p->state(), State::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
    EXPECT_NE(p->errorText().find(c.why), std::string::npos);
  }
  // Only the scripted failure ever reached a decoder.
  EXPECT_EQ(Calls("open"), 1u);
  // Players of earlier cases stay alive while later ones run, so the counts also show that none of
  // them tried again.
  EXPECT_EQ(Calls("open /media/broken.webm"), 1u);
}

TEST_F(VideoPlayerTest, APlayerInErrorStaysThereUntilItIsGivenAnotherFile) {
  NullVideoBackend::script().fail = true;
  VideoPlayer* p = MakePlayer("/media/broken.webm");
  // With this on, switching the object on again would normally start the player by itself, so that
  // path is covered too.
  p->playOnAwake = true;
  int errors = 0;
  p->errorReceived.Add([&](VideoPlayer&, const std::string&) { ++errors; });
  p->Play();
  Step(2, 0.1f);
  ASSERT_EQ(p->state(), State::Error);
  // Resumed, prepared, stopped, switched off and on: the same file is not opened again.
  p->Play();
  p->Prepare();
  p->Stop();
  p->Play();
  p->gameObject()->SetActive(false);
  p->gameObject()->SetActive(true);
  Step(2, 0.1f);
  EXPECT_EQ(p->state(), State::Error);
  EXPECT_EQ(Calls("open"), 1u);
  EXPECT_EQ(errors, 1);

  // The failure belongs to the address: a new one lets Play open a decoder again. The script has
  // to stop failing first, or the new file would end in an error as well.
  NullVideoBackend::script().fail = false;
  p->url = "/media/other.webm";
  p->Play();
  Step(1, 0.1f);
  EXPECT_EQ(p->state(), State::Playing);
  EXPECT_EQ(Calls("open /media/other.webm"), 1u);
}

TEST_F(VideoPlayerTest, FileAddressesOpenTheirPath) {
  VideoPlayer* p = MakePlayer("file:///media/ad.webm");
  p->Play();
  EXPECT_EQ(Calls("open /media/ad.webm"), 1u);
}

TEST_F(VideoPlayerTest, SwitchingOffAndOnRestartsAPlayOnAwakePlayer) {
  // Two ways to switch off: the whole object, or the component alone. Both must behave the same.
  const std::function<void(VideoPlayer*, bool)> switches[] = {
      [](VideoPlayer* p, bool on) { p->gameObject()->SetActive(on); },
      [](VideoPlayer* p, bool on) { p->SetEnabled(on); },
  };
  for (const auto& turn : switches) {
    // Starts the recorded calls from zero for each round, which the counts of 2 opens and 1 close
    // depend on. The first round's player is left idle with playOnAwake off, so it adds none to
    // the second.
    NullVideoBackend::Clear();
    NullVideoBackend::script().info.length = 3.0;
    VideoPlayer* p = MakePlayer("/media/ad.webm");
    p->playOnAwake = true;
    p->Play();
    // One step to prepare and 1.0 s of play, so the time of 0 found later means a restart and not
    // a resume.
    Step(3, 0.5f);
    turn(p, false);
    EXPECT_EQ(p->state(), State::Idle);
    turn(p, true);
    EXPECT_EQ(p->state(), State::Preparing);
    Step(1, 0.5f);
    EXPECT_EQ(p->state(), State::Playing);
    EXPECT_NEAR(p->time(), 0.0, 1e-9);
    EXPECT_EQ(Calls("open"), 2u);
    EXPECT_EQ(Calls("close"), 1u);
    // Without playOnAwake it stays stopped when switched on again.
    p->playOnAwake = false;
    turn(p, false);
    turn(p, true);
    EXPECT_EQ(p->state(), State::Idle);
  }
}

TEST_F(VideoPlayerTest, TheSoundStreamFollowsMuteVolumeAndPause) {
  VideoPlayer* p = MakePlayer("/media/ad.webm");
  // The track count comes first, since volume and mute are kept for each controlled track.
  p->SetControlledAudioTrackCount(2);
  p->SetDirectAudioVolume(0, 0.5f);
  p->Play();
  Step(1, 0.1f);
  ASSERT_EQ(audio->Count("stream-open"), 1u);
  // Searches backwards for the newest call of that kind. A pause call carries its flag in
  // `volume`, 1 for paused and 0 for running; -1 stands for no such call and matches no expected
  // value.
  auto last = [&](const std::string& op) {
    for (auto it = audio->calls.rbegin(); it != audio->calls.rend(); ++it)
      if (it->op == op) return it->volume;
    return -1.f;
  };
  EXPECT_FLOAT_EQ(last("stream-volume"), 0.5f);
  EXPECT_FLOAT_EQ(last("stream-pause"), 0.f);
  // Muting sends a volume of 0 but keeps the track's own setting, which comes back as 0.5 when the
  // mute is lifted.
  p->SetDirectAudioMute(0, true);
  EXPECT_FLOAT_EQ(last("stream-volume"), 0.f);
  EXPECT_TRUE(p->GetDirectAudioMute(0));
  EXPECT_FALSE(p->GetDirectAudioMute(1));
  p->SetDirectAudioMute(0, false);
  EXPECT_FLOAT_EQ(last("stream-volume"), 0.5f);
  p->Pause();
  EXPECT_FLOAT_EQ(last("stream-pause"), 1.f);
  p->SetDirectAudioMute(7, true);  // no such track: ignored
  p->Stop();
  EXPECT_EQ(audio->Count("stream-close"), 1u);
}

TEST_F(VideoPlayerTest, ATargetTextureSetsTheOutputSizeAndMode) {
  VideoPlayer* p = MakePlayer("/media/ad.webm");
  PixelBuffer px;
  px.Resize(200, 100);
  p->aspectRatio = VideoAspectRatio::FitOutside;
  p->SetTargetTexture(std::make_shared<Texture>(std::move(px)));
  p->Play();
  // Size and mode are handed to the decoder during Play, so both must be set before it.
  EXPECT_EQ(Calls("output 200x100 FitOutside"), 1u);
  EXPECT_EQ(p->texture(), p->targetTexture());
}

TEST(VideoFitRect, EachModePlacesTheFrame) {
  // Source size, then target size, then the wanted rectangle as x, y, width and height.
  struct Case {
    VideoAspectRatio mode;
    int sw, sh, dw, dh;
    IntRect want;
  };
  // Offsets are half of what is left over, and turn negative when the frame is larger: (100 - 400)
  // / 2 is -150. For 200x100 in 100x100, FitInside takes the smaller scale, 0.5, giving 100x50 at
  // y 25; FitOutside takes the larger, 1, giving 200x100 at x -50. A source or target without area
  // gives an empty rectangle and no division by zero.
  const Case cases[] = {
      {VideoAspectRatio::NoScaling, 40, 20, 100, 100, {30, 40, 40, 20}},
      {VideoAspectRatio::NoScaling, 400, 200, 100, 100, {-150, -50, 400, 200}},
      {VideoAspectRatio::FitVertically, 200, 100, 100, 100, {-50, 0, 200, 100}},
      {VideoAspectRatio::FitHorizontally, 200, 100, 100, 100, {0, 25, 100, 50}},
      {VideoAspectRatio::FitInside, 200, 100, 100, 100, {0, 25, 100, 50}},
      {VideoAspectRatio::FitInside, 100, 200, 100, 100, {25, 0, 50, 100}},
      {VideoAspectRatio::FitOutside, 200, 100, 100, 100, {-50, 0, 200, 100}},
      {VideoAspectRatio::Stretch, 200, 100, 100, 60, {0, 0, 100, 60}},
      {VideoAspectRatio::FitInside, 0, 100, 100, 100, {0, 0, 0, 0}},
      {VideoAspectRatio::FitInside, 100, 100, 0, 100, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(VideoFitRect(c.sw, c.sh, c.dw, c.dh, c.mode), c.want);
  }
}

TEST(VideoAspectRatioNames, ReadIgnoringCase) {
  EXPECT_EQ(ParseVideoAspectRatio("fitoutside"), VideoAspectRatio::FitOutside);
  EXPECT_EQ(ParseVideoAspectRatio("NoScaling"), VideoAspectRatio::NoScaling);
  EXPECT_EQ(ParseVideoAspectRatio("STRETCH"), VideoAspectRatio::Stretch);
  // The whole name has to match: "Fit" begins several modes and selects none.
  EXPECT_EQ(ParseVideoAspectRatio("Fit"), std::nullopt);
  EXPECT_EQ(ParseVideoAspectRatio(""), std::nullopt);
}

}  // namespace
