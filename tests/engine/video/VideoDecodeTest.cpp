/*
 * Runs VideoPlayer on the FFmpeg backend with real files and checks the pixels, times, sound and
 * error texts that come out. The fixture resets the engine backend and installs the decoder; a
 * test then makes a player, sets its fields, calls Play and steps the engine, usually through
 * Until, which leaves the decoder real time between frames. Near reads the result back from a
 * texture. Tests about the length of the sound or the drawn screen install a device or renderer of
 * their own before they make a player, and TearDown resets whichever one is current.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/backend/Graphics.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/video/FfmpegVideoDecoder.h"
#include "engine/video/VideoPlayer.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Screenshot.h"

namespace {
using namespace engine;
using State = VideoPlayer::State;
namespace fs = std::filesystem;

// The committed clips of tools/video/make_test_videos.sh, decoded for real.
// clip.webm: 96x64, 2 s at 10 frames a second with a tone; for its first
// second the left half is red and the right half blue, then all is green.
class VideoDecodeTest : public testing_support::EngineTest {
 protected:
  // The cast is unchecked: it holds because Backend::Reset leaves a NullAudioDevice in place. A
  // test that installs another backend must keep its own device pointer and leave `audio` alone,
  // since that still points at the device found here.
  void SetUp() override {
    EngineTest::SetUp();
    Backend::Reset();
    InstallFfmpegVideoBackend();
    audio = &static_cast<NullAudioDevice&>(Backend::audio());
  }
  // The engine fixture goes down first, while both backends are still installed; only then are
  // they reset.
  void TearDown() override {
    EngineTest::TearDown();
    VideoBackend::Reset();
    Backend::Reset();
  }
  static std::string Clip(const char* name) { return (testing_support::FixturesDir() / "Video" / name).string(); }
  // Leaves the player idle, so a test can set its limits, target and handlers before it calls
  // Play. The RawImage sits on the same object because the player shows its texture there.
  VideoPlayer* MakePlayer(const std::string& url, Transform* parent = nullptr) {
    GameObject* go = GameObject::Create("video", parent, parent != nullptr);
    go->AddComponent<RawImage>();
    auto* p = go->AddComponent<VideoPlayer>();
    p->playOnAwake = false;
    p->url = url;
    return p;
  }
  // Frames of 0.02 s, 20 ms of real time apart, until `done` (at most 20 s
  // of real time): the decoder works on its own thread beside them, at the
  // pace it would have in the game.
  bool Until(const std::function<bool()>& done) {
    // The steady clock keeps the limit right when the system time is changed. Each pass sleeps at
    // least 20 ms, so the limit allows about 1000 frames, and engine time does not outrun the
    // decoder's real time.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      Step(1, 0.02f);
      // Tested after the step, so at least one frame has run before `done` is first asked. On a
      // timeout the result is false, and the caller's ASSERT_TRUE stops the test.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Compares one pixel within `tol` per colour channel, because lossy coding and colour conversion
  // shift the values: with 24, a red of 235 still passes for 255. Alpha gets no tolerance and must
  // be 255. The result also serves as a plain bool inside the conditions given to Until.
  static ::testing::AssertionResult Near(const PixelBuffer& px, int x, int y, int r, int g, int b, int tol = 24) {
    if (x < 0 || y < 0 || x >= px.width || y >= px.height) return ::testing::AssertionFailure() << "outside";
    const uint8_t* p = px.At(x, y);
    if (std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol && p[3] == 255)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << "," << int(p[3]) << ", not " << r << "," << g << "," << b;
  }
  NullAudioDevice* audio = nullptr;
};

TEST_F(VideoDecodeTest, DecodesTheClipsFramesAtTheirTimes) {
  VideoPlayer* p = MakePlayer(Clip("clip.webm"));
  p->Play();
  // Waiting for a frame as well as the end of preparing means the texture checks below have a
  // picture to look at.
  ASSERT_TRUE(Until([&] { return p->state() != State::Preparing && p->frameCount() > 0; })) << p->errorText();
  ASSERT_EQ(p->state(), State::Playing) << p->errorText();
  EXPECT_EQ(p->width(), 96);
  EXPECT_EQ(p->height(), 64);
  EXPECT_NEAR(p->length(), 2.0, 0.1);
  EXPECT_EQ(p->audioTrackCount(), 1);

  auto tex = p->texture();
  ASSERT_NE(tex, nullptr);
  // No target was set, so the player made its own texture and gave it to the RawImage beside it.
  EXPECT_EQ(p->GetComponent<RawImage>()->texture(), tex);
  ASSERT_EQ(tex->width(), 96);
  ASSERT_EQ(tex->height(), 64);
  // The colours meet at x 48, so 10 and 85 lie well inside the two halves, away from the blur at
  // the edge.
  EXPECT_TRUE(Near(tex->pixels(), 10, 32, 255, 0, 0));
  EXPECT_TRUE(Near(tex->pixels(), 85, 32, 0, 0, 255));

  // Green shows from second 1, never before.
  bool early = false;
  ASSERT_TRUE(Until([&] {
    const bool green = Near(p->texture()->pixels(), 10, 32, 0, 255, 0);
    // The first green frame is due at 1.0 s; the missing millisecond absorbs rounding in the
    // clock. `early` keeps its value once set, so one bad frame anywhere in the wait is
    // remembered.
    early = early || (green && p->time() < 0.999);
    return green;
  }));
  EXPECT_FALSE(early);
  EXPECT_TRUE(Near(p->texture()->pixels(), 85, 32, 0, 255, 0));

  // Sound reached the device's stream.
  ASSERT_EQ(audio->Count("stream-open"), 1u);
  // The first recorded call supplies the stream's id, which the device needs to tell how much
  // sound is queued.
  EXPECT_GT(audio->QueuedStreamFrames(audio->calls.front().voice), 0);

  bool ended = false;
  // Added while the clip is only about half played, so the end is still to come.
  p->loopPointReached.Add([&](VideoPlayer&) { ended = true; });
  ASSERT_TRUE(Until([&] { return ended; }));
  EXPECT_EQ(p->state(), State::Paused);
  EXPECT_TRUE(Near(p->texture()->pixels(), 10, 32, 0, 255, 0));  // the last frame stays
}

TEST_F(VideoDecodeTest, FitsTheFrameIntoTheTargetAndHoldsItWhilePaused) {
  // The scale is the smaller of 200/96 and 100/64, which is 1.5625: 96x64 becomes 150x100, and
  // (200 - 150) / 2 leaves bars of 25 pixels on both sides. The points at x 10 and 190 fall in the
  // bars, 35 and 165 in the picture.
  PixelBuffer blank;
  blank.Resize(200, 100);
  auto target = std::make_shared<Texture>(std::move(blank));
  VideoPlayer* p = MakePlayer(Clip("clip.webm"));
  p->aspectRatio = VideoAspectRatio::FitInside;  // 96x64 becomes 150x100 at x 25
  p->SetTargetTexture(target);
  p->Play();
  ASSERT_TRUE(Until([&] { return p->frameCount() > 0 || p->state() == State::Error; }));
  ASSERT_EQ(target->width(), 200);
  // The tolerance of 0 asks for exact black, since bars are filled and not decoded.
  EXPECT_TRUE(Near(target->pixels(), 10, 50, 0, 0, 0, 0));  // an opaque bar
  EXPECT_TRUE(Near(target->pixels(), 35, 50, 255, 0, 0));
  EXPECT_TRUE(Near(target->pixels(), 165, 50, 0, 0, 255));
  EXPECT_TRUE(Near(target->pixels(), 190, 50, 0, 0, 0, 0));

  p->Pause();
  const int64_t shown = p->frameCount();
  const double at = p->time();
  // Two seconds of engine time, the length of the whole clip: a clock that still ran would change
  // the count, the time and the colour.
  Step(40, 0.05f);
  EXPECT_EQ(p->frameCount(), shown);
  EXPECT_DOUBLE_EQ(p->time(), at);
  EXPECT_TRUE(Near(target->pixels(), 35, 50, 255, 0, 0));
}

TEST_F(VideoDecodeTest, LoopingGoesOnPastTheEnd) {
  VideoPlayer* p = MakePlayer(Clip("clip.webm"));
  p->isLooping = true;
  int loops = 0;
  p->loopPointReached.Add([&](VideoPlayer&) { ++loops; });
  p->Play();
  // An error also ends the wait, so a failed player is reported by the next line at once and not
  // after the full 20 s.
  ASSERT_TRUE(Until([&] { return loops >= 2 || p->state() == State::Error; }));
  EXPECT_EQ(p->state(), State::Playing);
  // Red again in the third pass's first second.
  ASSERT_TRUE(Until([&] { return Near(p->texture()->pixels(), 10, 32, 255, 0, 0); }));
  // The time starts over with each pass while the frame count runs on. One pass holds about 20
  // frames, so 30 cannot be reached without counting across passes.
  EXPECT_LT(p->time(), 1.0);
  EXPECT_GE(p->frameCount(), 30);
}

TEST_F(VideoDecodeTest, RefusesWhatIsNotALocalPlayableFileWithinTheLimits) {
  const testing_support::TempDir tmp;
  const fs::path cut = tmp.path() / "cut.webm";
  fs::copy_file(Clip("clip.webm"), cut);
  // Keeps the first 300 bytes: the file exists and starts like a real clip, but breaks off early.
  fs::resize_file(cut, 300);
  const fs::path empty = tmp.path() / "empty.webm";
  // The temporary stream closes at the end of the statement, so the file is on disk before a
  // player opens it. The two lists below rely on the same.
  std::ofstream(empty).flush();
  // Local files whose demuxers would go on to open other addresses.
  const fs::path playlist = tmp.path() / "list.m3u8";
  std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n";
  const fs::path concat = tmp.path() / "list.ffconcat";
  std::ofstream(concat) << "ffconcat version 1.0\nfile '" << Clip("clip.webm") << "'\nfile 'http://127.0.0.1:9/b.webm'\n";
  struct Case {
    std::string url;
    VideoLimits limits;
    const char* why;
  };
  VideoLimits small;
  small.maxSide = 64;
  VideoLimits fewPixels;
  // One row short of the clip: 96 * 63 is 6048 pixels and the clip has 6144.
  fewPixels.maxPixels = 96 * 63;
  VideoLimits tinyFile;
  tinyFile.maxFileBytes = 1000;
  const Case cases[] = {
      {"https://127.0.0.1/clip.webm", {}, "only local files"},
      {"concat:" + Clip("clip.webm") + "|" + Clip("clip.webm"), {}, "not a file on disk"},
      {Clip("missing.webm"), {}, "not a file on disk"},
      {tmp.path().string(), {}, "not a file on disk"},
      {Clip("clip.avi"), {}, "not a playable video"},
      {(testing_support::FixturesDir() / "Sounds" / "beep.wav").string(), {}, "not a playable video"},
      {Clip("mjpeg.mkv"), {}, "codec 'mjpeg' is not played"},
      {Clip("wide.webm"), {}, "4100x16 are over the limit"},
      {Clip("clip.webm"), small, "96x64 are over the limit"},
      {Clip("clip.webm"), fewPixels, "96x64 are over the limit"},
      {Clip("clip.webm"), tinyFile, "larger than 1000 bytes"},
      {cut.string(), {}, ""},
      {empty.string(), {}, "not a playable video"},
      {playlist.string(), {}, "not a playable video"},
      {concat.string(), {}, "not a playable video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    VideoPlayer* p = MakePlayer(c.url);
    // Set before Play, because the limits have to be known when the file is opened.
    p->limits = c.limits;
    int errors = 0;
    p->errorReceived.Add([&](VideoPlayer&, const std::string&) { ++errors; });
    p->Play();
    ASSERT_TRUE(Until([&] { return p->state() == State::Error; }));
    // The handler must have run once by the time the state reads Error, and no frame may have been
    // shown.
    EXPECT_EQ(errors, 1);
    EXPECT_NE(p->errorText().find(c.why), std::string::npos) << p->errorText();
    EXPECT_EQ(p->frameCount(), 0);
    Destroy(p->gameObject());
  }
  // At least one log line for each case; more are allowed.
  EXPECT_GE(logs->Count("cannot be played"), std::size(cases));
}

// A device that plays its stream at the pace the test advances it, and
// keeps every sound frame it played.
class PlayingAudioDevice : public AudioDevice {
 public:
  AudioClipId LoadClip(const std::vector<uint8_t>&, const std::string&) override { return 0; }
  void FreeClip(AudioClipId) override {}
  VoiceId Play(AudioClipId, bool, float) override { return 0; }
  void Stop(VoiceId) override {}
  void SetVolume(VoiceId, float) override {}
  bool IsPlaying(VoiceId) override { return false; }
  // Every stream gets the same id, and the other methods ignore it: the device has one queue,
  // enough for one player at a time.
  AudioStreamId OpenStream() override { return 1; }
  void QueueStream(AudioStreamId, const int16_t* samples, int frames) override {
    // Samples are interleaved stereo, so a frame is two values. The queue is appended to and not
    // trimmed, which lets Peak look back at sound already played.
    queue.insert(queue.end(), samples, samples + static_cast<ptrdiff_t>(frames) * 2);
  }
  int QueuedStreamFrames(AudioStreamId) override { return static_cast<int>((queue.size() - next) / 2); }
  void SetStreamPaused(AudioStreamId, bool p) override { paused = p; }
  // Moves `next` forward by whole frames. When the queue runs dry it stops at the end, so
  // playedSeconds counts sound really delivered and not time passed. At a rate of 48000, 0.02 s
  // would be 960 frames or 1920 values.
  void Advance(double seconds) {
    if (paused) return;
    const size_t frames = static_cast<size_t>(seconds * streamRate());
    next = std::min(queue.size(), next + frames * 2);
  }
  // The loudest sample played between two times of the stream.
  int Peak(double from, double to) const {
    // Times become frame numbers first and are doubled afterwards, so both bounds fall on the
    // start of a frame. The part of a window that has not been played yet is left out.
    const size_t a = static_cast<size_t>(from * streamRate()) * 2, b = static_cast<size_t>(to * streamRate()) * 2;
    int peak = 0;
    for (size_t i = a; i < b && i < next; ++i) peak = std::max(peak, std::abs(static_cast<int>(queue[i])));
    return peak;
  }
  double playedSeconds() const { return static_cast<double>(next / 2) / streamRate(); }
  std::vector<int16_t> queue;
  // Index into `queue` of the first value not yet played; it counts single samples, so it stays
  // even.
  size_t next = 0;
  bool paused = false;
};

// clip.webm whose header claims a clip of 10 hours.
fs::path WithLongHeader(const fs::path& folder) {
  std::ifstream in(testing_support::FixturesDir() / "Video" / "clip.webm", std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find("\x44\x89\x88");  // Duration, an 8-byte float of milliseconds
  EXPECT_NE(at, std::string::npos);
  const double ms = 10 * 3600 * 1000.0;
  // Copies the double's bits into an integer so that they can be shifted. The loop writes the
  // highest byte first, as the file format stores numbers: i = 0 shifts by 56, i = 7 by 0. The
  // value begins after the three matched bytes and keeps its length, so nothing else in the file
  // moves.
  uint64_t bits = 0;
  std::memcpy(&bits, &ms, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
  const fs::path out = folder / "long_header.webm";
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

// Bytes this process has read from files so far.
int64_t BytesRead() {
  // Linux counts under rchar what read calls returned, even when it came from the page cache, so
  // reading a cached file again still shows. The result is 0 when the entry cannot be read.
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

TEST_F(VideoDecodeTest, SoundOutlastingThePicturesIsHeardWholeAndALoopRestartsItWithThePictures) {
  // longsound.webm: 2 s of pictures; a tone for 2 s, then silence until 6 s.
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    BackendParts parts;
    auto device = std::make_unique<PlayingAudioDevice>();
    // Taken before the move: the backend owns the device from Install on, and the pointer is good
    // until Backend::Reset at the end of the pass.
    PlayingAudioDevice* dev = device.get();
    parts.audio = std::move(device);
    Backend::Install(std::move(parts));
    VideoPlayer* p = MakePlayer(Clip("longsound.webm"));
    p->isLooping = loop;
    int ends = 0;
    p->loopPointReached.Add([&](VideoPlayer&) { ++ends; });
    p->Play();
    auto run = [&](const std::function<bool()>& done) {
      return Until([&] {
        // The same 0.02 s that Until steps the engine by, so sound and pictures run at one pace.
        dev->Advance(0.02);
        return done() || p->state() == State::Error;
      });
    };
    if (!loop) {
      ASSERT_TRUE(run([&] { return ends > 0; }));
      EXPECT_EQ(p->state(), State::Paused) << p->errorText();
      // The pictures end at 2 s, so close to 6 s played shows that the end was held back until the
      // sound was over.
      EXPECT_GT(dev->playedSeconds(), 5.9);
      EXPECT_GT(dev->Peak(0.5, 1.5), 2000);  // the tone
      EXPECT_LT(dev->Peak(3.0, 5.5), 300);   // the silence after it
    } else {
      // Past the second pass's first half second: its tone plays again.
      ASSERT_TRUE(run([&] { return dev->playedSeconds() > 2.8; }));
      // The second pass starts at 2.0 s of the stream, so 2.3 to 2.7 lies in its tone. Had the
      // first pass's silence played on, that window would be quiet. Waiting for 2.8 s means the
      // whole window has been played.
      EXPECT_EQ(p->state(), State::Playing) << p->errorText();
      EXPECT_GT(dev->Peak(2.3, 2.7), 2000);
    }
    // The player goes before the device its stream belongs to.
    DestroyImmediate(p->gameObject());
    Backend::Reset();
  }
}

TEST_F(VideoDecodeTest, ALoopStartsWherePicturesEndedWhateverTheHeaderClaims) {
  const testing_support::TempDir tmp;
  VideoPlayer* p = MakePlayer(WithLongHeader(tmp.path()).string());
  p->isLooping = true;
  p->Play();
  // The texture can still be null before the first frame, so it is tested before its pixels are
  // read.
  auto shows = [&](int r, int g, int b) { return p->texture() && Near(p->texture()->pixels(), 10, 32, r, g, b); };
  // Waiting for green first matters: red alone would already be true in the first pass.
  ASSERT_TRUE(Until([&] { return shows(0, 255, 0) || p->state() == State::Error; }));
  ASSERT_EQ(p->state(), State::Playing) << p->errorText();
  // The claim of 36000 s was accepted as the length, yet a loop that waited for it would run into
  // the 20 s limit below.
  EXPECT_GT(p->length(), 3600.0);
  // Red again: the second pass's first second, right after the first pass.
  ASSERT_TRUE(Until([&] { return shows(255, 0, 0); }));
}

TEST_F(VideoDecodeTest, ALoopDoesNotReadJunkAfterTheLastPictureAgain) {
  const testing_support::TempDir tmp;
  const fs::path file = tmp.path() / "padded.webm";
  fs::copy_file(Clip("clip.webm"), file);
  constexpr int64_t kJunk = 16 << 20;
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    // A fixed seed gives the same junk in every run. The stream's own scope closes the file before
    // the player opens it.
    std::mt19937 random(7);
    std::vector<char> block(1 << 16);
    for (int64_t written = 0; written < kJunk; written += static_cast<int64_t>(block.size())) {
      for (char& c : block) c = static_cast<char>(random());
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  VideoPlayer* p = MakePlayer(file.string());
  p->isLooping = true;
  int loops = 0;
  p->loopPointReached.Add([&](VideoPlayer&) { ++loops; });
  p->Play();
  ASSERT_TRUE(Until([&] { return loops >= 1 || p->state() == State::Error; }));
  ASSERT_EQ(p->state(), State::Playing) << p->errorText();
  // Measured after the first loop point, because the first pass may have to read through the junk
  // to learn where the pictures end. The three passes after it together must read less than the
  // junk's 16 MiB.
  const int64_t before = BytesRead();
  ASSERT_TRUE(Until([&] { return loops >= 4 || p->state() == State::Error; }));
  ASSERT_EQ(p->state(), State::Playing) << p->errorText();
  EXPECT_LT(BytesRead() - before, kJunk);
}

TEST_F(VideoDecodeTest, DestroyingAPlayerMidDecodeStopsItsThread) {
  for (int i = 0; i < 5; ++i) {
    VideoPlayer* p = MakePlayer(Clip("clip.webm"));
    p->isLooping = true;
    p->Play();
    // From no frame up to four, so the player is destroyed at different stages of opening and
    // decoding.
    Step(i, 0.05f);
    DestroyImmediate(p->gameObject());
  }
  SUCCEED();  // no hang, no leak or race under the sanitizers
}

TEST_F(VideoDecodeTest, TheSoftwareRendererDrawsTheCurrentFrame) {
  // Replaces the null backend, so `audio` from SetUp is not used here.
  Backend::Install(sdl::CreateOffscreen(720, 1280));
  InstallFfmpegVideoBackend();
  GameObject* canvas = GameObject::Create("Canvas", nullptr, true);
  canvas->AddComponent<Canvas>();
  VideoPlayer* p = MakePlayer(Clip("clip.webm"), canvas->transform());
  auto* rt = p->gameObject()->rectTransform();
  // Five times 96x64, so Stretch keeps the picture's shape.
  rt->SetSizeDelta({480, 320});
  PixelBuffer blank;
  blank.Resize(480, 320);
  auto target = std::make_shared<Texture>(std::move(blank));
  // With a target set, the test itself gives the texture to the RawImage.
  p->GetComponent<RawImage>()->SetTexture(target);
  p->SetTargetTexture(target);
  p->aspectRatio = VideoAspectRatio::Stretch;
  p->Play();
  ASSERT_TRUE(Until([&] { return p->frameCount() > 0 || p->state() == State::Error; }));
  // One whole frame with the picture already in the texture before the screenshot is taken.
  Step();
  const PixelBuffer px = testing_support::SaveScreenshot("video_frame");
  ASSERT_EQ(px.width, 720);
  // The frame sits at the canvas's centre: red on the left, blue on the right.
  EXPECT_TRUE(Near(px, 360 - 200, 640, 255, 0, 0));
  // The picture reaches 240 pixels to each side of the middle, so 200 is inside it by 40.
  EXPECT_TRUE(Near(px, 360 + 200, 640, 0, 0, 255));
}

}  // namespace
