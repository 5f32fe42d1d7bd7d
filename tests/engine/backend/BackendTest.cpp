/*
 * Each test drives a backend part through its public calls and checks what comes back: pixels read
 * from the software renderer, decoded images, log lines, input state after a Step, or the calls a
 * null part recorded. Backend holds the installed parts globally, and Backend::Reset puts the null
 * ones in place, so the null-part tests call it before they cast. The last test installs parts in
 * child processes, because there the exit status is the result.
 */
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "engine/backend/Backend.h"
#include "engine/backend/Graphics.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/Input.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/EngineTest.h"

namespace {
using namespace engine;

class BackendTest : public testing_support::EngineTest {
 protected:
  // The base teardown runs first, while the test's parts are still installed. Reset then drops
  // them so that none carries over into the next test.
  void TearDown() override {
    EngineTest::TearDown();
    Backend::Reset();
  }
};

// The defaults suit untextured quads: opaque, with texture coordinates at 0. Textured quads pass u
// and v as fractions of the texture, 0 to 1.
RenderVertex V(float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, float u = 0, float v = 0) {
  return RenderVertex{x, y, r, g, b, a, u, v};
}

TEST_F(BackendTest, SoftwareRendererDrawsClipsAndBlends) {
  auto r = sdl::CreateSurfaceRenderer(64, 32);
  ASSERT_NE(r, nullptr);
  r->Clear({0, 0, 0, 1});
  // A red quad over the left half, clipped to x < 16.
  RenderVertex quad[4] = {V(0, 0, 255, 0, 0), V(32, 0, 255, 0, 0), V(32, 32, 255, 0, 0), V(0, 32, 255, 0, 0)};
  int idx[6] = {0, 1, 2, 0, 2, 3};
  IntRect clip{0, 0, 16, 32};
  r->SetClip(&clip);
  r->DrawTriangles(0, quad, 4, idx, 6, BlendMode::Alpha);
  // The clip stays set between draws. Left in place, it would cut away the next quad, which starts
  // at x = 32.
  r->SetClip(nullptr);
  // A texture (2x1: white, transparent) stretched over the right half, tinted green.
  PixelBuffer tex;
  tex.Resize(2, 1);
  // Only the first texel is written. The second stays as Resize left it, which the test takes to
  // be transparent.
  tex.At(0, 0)[0] = tex.At(0, 0)[1] = tex.At(0, 0)[2] = tex.At(0, 0)[3] = 255;
  TextureId t = r->CreateTexture(tex);
  // Id 0 stands for no texture in DrawTriangles, so a created texture must never get it.
  ASSERT_NE(t, 0u);
  // Two texels over 32 pixels meet at x = 48. The samples at x = 40 and x = 56 have u = 0.25 and
  // 0.75, the texel centres, so smoothing between texels hardly touches them.
  RenderVertex tq[4] = {V(32, 0, 0, 255, 0, 255, 0, 0), V(64, 0, 0, 255, 0, 255, 1, 0), V(64, 32, 0, 255, 0, 255, 1, 1),
                        V(32, 32, 0, 255, 0, 255, 0, 1)};
  r->DrawTriangles(t, tq, 4, idx, 6, BlendMode::Alpha);
  // Additive blue over everything at half alpha.
  RenderVertex add[4] = {V(0, 0, 0, 0, 255, 128), V(64, 0, 0, 0, 255, 128), V(64, 32, 0, 0, 255, 128), V(0, 32, 0, 0, 255, 128)};
  // Blue 255 at alpha 128 adds about 128 to the blue channel and nothing to red or green, so the
  // red and green checks below still show the earlier draws.
  r->DrawTriangles(0, add, 4, idx, 6, BlendMode::Additive);
  PixelBuffer px;
  ASSERT_TRUE(r->ReadPixels(px));
  auto at = [&](int x, int y) { const uint8_t* p = px.At(x, y); return std::array<int, 3>{p[0], p[1], p[2]}; };
  EXPECT_EQ(at(8, 16)[0], 255);   // inside the clip
  EXPECT_EQ(at(24, 16)[0], 0);    // clipped away
  EXPECT_EQ(at(40, 16)[1], 255);  // the texture's white texel, tinted green
  EXPECT_EQ(at(56, 16)[1], 0);    // its transparent texel
  EXPECT_NEAR(at(24, 16)[2], 128, 2);  // the additive pass
  r->DestroyTexture(t);
  r->DestroyTexture(t);  // twice: nothing happens
}

TEST_F(BackendTest, SoftwareTrianglesSampleFarIntoALargeTexture) {
  // A big slanted triangle textured from the far corner of a 2048 x 2048
  // texture: every pixel it covers must come from that corner.
  auto r = sdl::CreateSurfaceRenderer(720, 1280);
  ASSERT_NE(r, nullptr);
  r->Clear({0, 0, 0, 1});
  PixelBuffer tex;
  tex.Resize(2048, 2048);
  for (int y = 0; y < 2048; ++y)
    for (int x = 0; x < 2048; ++x) {
      uint8_t* p = tex.At(x, y);
      // The corner is a 64 x 64 block of red texels, 1984 to 2047 on both axes; the rest of the
      // texture is blue.
      const bool corner = x >= 1984 && y >= 1984;
      p[0] = corner ? 255 : 0;
      p[2] = corner ? 0 : 255;
      p[3] = 255;
    }
  TextureId t = r->CreateTexture(tex);
  ASSERT_NE(t, 0u);
  // Sampling runs from texel 1990 to 2040, at least 6 texels inside the red block. Filtering with
  // neighbours cannot bring in blue, so any blue pixel means a wrong coordinate.
  const float u0 = 1990.f / 2048.f, u1 = 2040.f / 2048.f;
  RenderVertex tri[3] = {V(10, 20, 255, 255, 255, 255, u0, u0), V(700, 300, 255, 255, 255, 255, u1, u0),
                         V(60, 1260, 255, 255, 255, 255, u0, u1)};
  int idx[3] = {0, 1, 2};
  r->DrawTriangles(t, tri, 3, idx, 3, BlendMode::Alpha);
  PixelBuffer px;
  ASSERT_TRUE(r->ReadPixels(px));
  // Background pixels are black and count as neither. The triangle covers about 420800 pixels, so
  // a grid of every fourth pixel both ways hits it some 26300 times, well above the 10000 asked
  // for.
  int red = 0, wrong = 0;
  for (int y = 0; y < 1280; y += 4)
    for (int x = 0; x < 720; x += 4) {
      const uint8_t* p = px.At(x, y);
      if (p[0] > 200 && p[2] < 50) ++red;
      else if (p[2] > 50) ++wrong;
    }
  EXPECT_GT(red, 10000);
  EXPECT_EQ(wrong, 0) << "texels from outside the sampled corner";
}

TEST_F(BackendTest, PngRoundTripAndBadImageBytes) {
  PixelBuffer px;
  px.Resize(3, 2);
  // The 24 bytes all differ from their neighbours, and i * 17 wraps past 255 from i = 16 on (272
  // becomes 16). Alpha varies too, so the round trip must keep colours under partial alpha
  // exactly.
  for (size_t i = 0; i < px.rgba.size(); ++i) px.rgba[i] = static_cast<uint8_t>(i * 17);
  auto png = ImageCodec::EncodePng(px);
  ASSERT_TRUE(png);
  auto back = ImageCodec::Decode(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_TRUE(back->rgba == px.rgba);
  EXPECT_FALSE(ImageCodec::Decode({1, 2, 3, 4}).has_value());
  EXPECT_FALSE(ImageCodec::Decode({}).has_value());
  EXPECT_FALSE(ImageCodec::EncodePng(PixelBuffer{}).has_value());
}

// Takes a string_view so that zero bytes survive. Data containing them needs an explicit length,
// since a plain literal would end at its first zero.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A 2 x 1 BMP of 24-bit pixels: red, then green (rows bottom-up, padded to 4 bytes).
std::vector<uint8_t> TinyBmp() {
  // The size field, 62, is 14 bytes of file header, 40 of info header and one row of 8: two pixels
  // of 3 bytes plus 2 of padding. Change one and the others must follow.
  std::vector<uint8_t> b = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                            40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                            0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 255, 0, 255, 0, 0, 0};
  return b;
}

TEST_F(BackendTest, ImageHeadersAreReadBeforeDecoding) {
  // `refused`: the size alone is enough to refuse the image, before any decoding.
  struct Case { const char* name; std::vector<uint8_t> bytes; const char* format; int64_t w, h; bool refused; };
  // Both a side and the whole area can lead to refusal: 2 x 8193 is a mere 16386 pixels, yet it is
  // refused for its height.
  const Case cases[] = {
      {"PNG", Bytes(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x3e\x80\0\0\x3e\x80\x08\x06\0\0\0", 29)),
       "PNG", 16000, 16000, true},
      {"PNG one pixel high and too wide",
       Bytes(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\x01\0\0\0\0\0\0\x01\x08\x06\0\0\0", 29)), "PNG",
       16777216, 1, true},
      {"PNG one pixel wide and too high",
       Bytes(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\x20\x01\x08\x06\0\0\0", 29)), "PNG",
       2, 8193, true},
      {"JPEG after an APP0 segment",
       Bytes(std::string_view("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xC0\0\x11\x08\x30\x39\xEA\x60\x03", 18)), "JPEG", 60000,
       12345, true},
      {"progressive JPEG", Bytes(std::string_view("\xFF\xD8\xFF\xC2\0\x11\x08\0\x10\0\x20\x03", 12)), "JPEG", 32, 16,
       false},
      {"GIF whose frame is larger than its screen",
       Bytes(std::string_view("GIF89a\x01\0\x01\0\0\0\0\x21\xF9\x04\0\0\0\0\0\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0", 31)),
       "GIF", 65535, 65535, true},
      {"GIF as wide as allowed", Bytes(std::string_view("GIF89a\x00\x10\x01\0\0\0\0\x3B", 14)), "GIF", 4096, 1, false},
      {"BMP", TinyBmp(), "BMP", 2, 1, false},
      {"WebP, extended", Bytes(std::string_view("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\xFF\x3F\0\xFF\x3F\0", 30)),
       "WebP", 16384, 16384, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = ImageCodec::ReadHeader(c.bytes);
    ASSERT_TRUE(h);
    EXPECT_STREQ(h->format, c.format);
    EXPECT_EQ(h->width, c.w);
    EXPECT_EQ(h->height, c.h);
    // Cleared after ReadHeader and before CheckHeader, so the count below covers this case's check
    // alone.
    logs->lines.clear();
    EXPECT_EQ(!ImageCodec::CheckHeader(c.bytes), c.refused);
    EXPECT_EQ(logs->Count("refused"), c.refused ? 1u : 0u);
    // The accepted JPEG and GIF cases have no picture data behind their headers, so Decode is only
    // tested here on refused ones.
    if (c.refused) {
      EXPECT_FALSE(ImageCodec::Decode(c.bytes));
    }
  }
  // Formats whose size cannot be read first are not decoded at all.
  for (std::string_view other : {std::string_view("\0\0\x02\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x20\0", 18),  // TGA
                                 std::string_view("P6\n16 16\n255\n")}) {
    EXPECT_FALSE(ImageCodec::ReadHeader(Bytes(other)));
    EXPECT_FALSE(ImageCodec::Decode(Bytes(other)));
  }

  // Small images of the accepted formats still decode.
  auto bmp = ImageCodec::Decode(TinyBmp());
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->width, 2);
  // BMP stores blue first, so a decoder that kept the file's byte order would give 0 here.
  EXPECT_EQ(bmp->rgba[0], 255) << "the first pixel is red";
  auto gif = ImageCodec::Decode(Bytes(std::string_view(
      "GIF89a\x01\0\x01\0\x80\0\0\xFF\xFF\xFF\0\0\0\x21\xF9\x04\x01\0\0\0\0\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3B",
      42)));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, 1);
}

// A real PNG a little over the pixel cap: small on disk, 69 MB decoded.
TEST_F(BackendTest, AnImageOverThePixelCapIsRefusedWhole) {
  PixelBuffer big;
  // 4200 x 4100 is 17220000 pixels of 4 bytes. The uniform content is what lets the PNG stay under
  // 1 MiB.
  big.Resize(4200, 4100);
  auto png = ImageCodec::EncodePng(big);
  ASSERT_TRUE(png);
  big = PixelBuffer{};
  EXPECT_LT(png->size(), 1u << 20);
  EXPECT_FALSE(ImageCodec::Decode(*png));
  EXPECT_EQ(logs->Count("4200 x 4100"), 1u);
}

TEST_F(BackendTest, TextRasterizerMeasuresAndDrawsLines) {
  auto text = sdl::CreateTextRasterizer();
  // Needs this font installed at this path; without it the test fails rather than skips.
  FontId f = text->OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24, FontStyle::Normal);
  ASSERT_NE(f, 0u);
  // Opening the same file, size and style again returns the same id.
  EXPECT_EQ(text->OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24, FontStyle::Normal), f);
  EXPECT_LT(text->MeasureLine(f, "ab"), text->MeasureLine(f, "abcd"));
  EXPECT_EQ(text->MeasureLine(f, ""), 0);
  EXPECT_GT(text->LineHeight(f), 20);
  PixelBuffer line;
  ASSERT_TRUE(text->RenderLine(f, "Hi", line));
  EXPECT_EQ(line.width, text->MeasureLine(f, "Hi"));
  int ink = 0;
  // Starts at byte 3 and steps by 4, so it looks at alpha only and counts the clearly covered
  // pixels.
  for (size_t i = 3; i < line.rgba.size(); i += 4) ink += line.rgba[i] > 128;
  EXPECT_GT(ink, 20);
  EXPECT_EQ(text->OpenFont("/no/such/font.ttf", 24, FontStyle::Normal), 0u);
  // Font id 0, the result of a failed open, measures as zero width.
  EXPECT_EQ(text->MeasureLine(0, "x"), 0);
}

TEST_F(BackendTest, InjectedInputReachesKeysBackKeyFocusAndQuit) {
  int backs = 0;
  std::vector<bool> focus;
  Input::onBackKey().Add([&] { ++backs; });
  Input::onApplicationFocus().Add([&](bool f) { focus.push_back(f); });
  Input::InjectKey(KeyCode::Escape, true);
  // Injected events take effect in Step. GetKeyDown holds for that one frame, while GetKey lasts
  // until the release.
  Step();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  EXPECT_EQ(backs, 0);
  Step();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  Input::InjectKey(KeyCode::Escape, false);
  Step();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  // The back key fires on the release of Escape, not on the press.
  EXPECT_EQ(backs, 1);
  Input::InjectPointerDown({10, 20});
  Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{10, 20}));
  // Two changes within one frame both reach the handler, in order; they are not merged into the
  // final state.
  Input::InjectFocus(false);
  Input::InjectFocus(true);
  Step();
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
  EXPECT_FALSE(engine->quitRequested());
  Input::Inject({InputEvent::Type::Quit});
  Step();
  EXPECT_TRUE(engine->quitRequested());
}

TEST_F(BackendTest, TheNullAudioDeviceCountsEveryCallAndKeepsOnlyTheLatest) {
  Backend::Reset();
  // The cast is unchecked and relies on the Reset above having installed the null device.
  auto& audio = static_cast<NullAudioDevice&>(Backend::audio());
  const AudioClipId c = audio.LoadClip({1}, "hit");
  VoiceId last = 0;
  for (int i = 0; i < 20000; ++i) {  // a long headless battle's worth of hits
    last = audio.Play(c, false, 1.f);
    audio.SetVolume(last, 0.5f);
    audio.Stop(last);
  }
  EXPECT_EQ(audio.Count("load"), 1u);
  EXPECT_EQ(audio.Count("play"), 20000u);
  EXPECT_EQ(audio.Count("volume"), 20000u);
  EXPECT_EQ(audio.Count("stop"), 20000u);
  // The counters are kept apart from the record: 60001 calls are counted, but at most 64 are
  // stored.
  EXPECT_LE(audio.calls.size(), 64u) << "the record stays small however long the run";
  ASSERT_FALSE(audio.calls.empty());
  EXPECT_EQ(audio.calls.back().op, "stop");
  EXPECT_EQ(audio.calls.back().voice, last);
  EXPECT_FALSE(audio.IsPlaying(last));
  EXPECT_EQ(audio.voiceCount(), 0u) << "stopped voices are forgotten";
}

TEST_F(BackendTest, NullPartsStandInAndRecord) {
  Backend::Reset();
  EXPECT_FALSE(Backend::renderer().drawsPixels());
  EXPECT_FALSE(Backend::hasWindow());
  auto& audio = static_cast<NullAudioDevice&>(Backend::audio());
  AudioClipId c = audio.LoadClip({1}, "x");
  VoiceId v = audio.Play(c, false, 0.5f);
  EXPECT_TRUE(audio.IsPlaying(v));
  audio.Stop(v);
  EXPECT_FALSE(audio.IsPlaying(v));
  // Playing a clip id that was never loaded gives voice 0, meaning no voice.
  EXPECT_EQ(audio.Play(999, false, 1.f), 0u);
  Graphics::RenderFrame();
  EXPECT_EQ(static_cast<NullRenderer&>(Backend::renderer()).frames, 1);
}

// The parts belong to the program, which releases them on its normal end:
// an exit from elsewhere (a library's fatal error handler calls exit())
// must not call into a window system that may be gone. Each part here ends
// the process with status 3 should it be released.
struct ExitOnRelease {
  // _exit ends the process at once, without exit handlers. The destructor may itself run during
  // exit(), and calling exit() again there would be undefined.
  ~ExitOnRelease() { _exit(3); }
};
struct RendererExitingOnRelease : NullRenderer, ExitOnRelease {};
struct WindowExitingOnRelease : NullWindow, ExitOnRelease {};

TEST(BackendExitTest, AnExitReleasesNoInstalledPart) {
  // The statement runs in a child process, so neither the exit nor the installed parts touch the
  // test program.
  EXPECT_EXIT(
      {
        BackendParts parts;
        parts.renderer = std::make_unique<RendererExitingOnRelease>();
        parts.window = std::make_unique<WindowExitingOnRelease>();
        Backend::Install(std::move(parts));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The counterpart to the check above: Reset does release the part and gives status 3, so the
  // earlier status 0 really means that no destructor ran.
  EXPECT_EXIT(
      {
        BackendParts parts;
        parts.renderer = std::make_unique<RendererExitingOnRelease>();
        Backend::Install(std::move(parts));
        Backend::Reset();
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
