/*
 * Checks how sprites, textures and atlases are found, loaded and decoded, and whether the
 * committed game atlas still matches the script that draws it. The loading tests judge results by
 * logged messages, triangle counts and a texture's decode state rather than by a picture on
 * screen. Where a test brings its own files, it writes them first and then points the resources
 * root at their directory before loading. The generator tests run the Python script through a
 * shell, read its exit code and the files it leaves, and are skipped where python3 does not run.
 */
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/backend/ImageCodec.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/core/Json.h"
#include "engine/gfx/Sprite.h"
#include "engine/res/Resources.h"
#include "engine/ui/Image.h"
#include "tests/engine/ui/UiTest.h"

namespace {
using namespace engine;

class UiResourcesTest : public ui_test::UiTest {};

TEST_F(UiResourcesTest, SpritesAreFoundByNameInTheGameAtlas) {
  auto coin = Sprite::Find("icon_coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->name, "icon_coin");
  // A bare name and the qualified "atlas:sprite" form must give the very same object, since the
  // pointers are compared.
  EXPECT_EQ(Sprite::Find("UI/game:icon_coin"), coin);
  auto panel = Sprite::Find("panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->hasBorder());
  Vector4 ts = panel->TexelSize();
  EXPECT_GT(ts.z, 0.f);
  EXPECT_LE(ts.x + ts.z, 1.f);
  for (const char* name : {"icon_stamina", "icon_heart", "icon_star", "icon_arrow_left", "icon_close", "icon_settings",
                           "icon_lock", "bar_bg", "bar_fill", "button_green", "frame"})
    EXPECT_NE(Sprite::Find(name), nullptr) << name;
}

TEST_F(UiResourcesTest, AMissingSpriteIsLoggedOnceAndDrawsNothing) {
  Image* img = Box("img", {360, 640}, {100, 100});
  img->SetSpriteByName("no_such_sprite");
  img->SetSpriteByName("no_such_sprite");
  EXPECT_EQ(logs->Count("sprite 'no_such_sprite' is not in atlas"), 1u);
  Image* plain = Box("plain", {100, 100}, {10, 10});  // no sprite at all: a plain rectangle
  (void)plain;
  auto& r = static_cast<NullRenderer&>(Backend::renderer());
  // Counting has to be on before Step draws the frame, or its triangles are missed.
  r.countDraws = true;
  Step();
  // One rectangle is two triangles, so these belong to the plain box and the image with the
  // missing sprite adds none.
  EXPECT_EQ(r.triangles, 2);
  Image* elsewhere = Box("other", {100, 200}, {10, 10});
  elsewhere->SetSpriteByName("UI/missing_atlas:thing");
  EXPECT_EQ(logs->Count("sprite atlas 'UI/missing_atlas' not found"), 1u);
  Step();
  // The count runs on from the first frame: 2 then, plus 2 for the plain box drawn again. The
  // image whose atlas is missing adds nothing.
  EXPECT_EQ(r.triangles, 4);
}

TEST_F(UiResourcesTest, ImagesFromFilesAreDecodedOnlyWhenTheirPixelsAreNeeded) {
  testing_support::TempDir root;
  std::filesystem::create_directories(root.path() / "UI");
  PixelBuffer px;
  px.Resize(5, 3);
  // The 60 bytes (5 x 3 x 4) all differ, because 13 shares no factor with 256; the last is 59 * 13
  // + 1 = 768, which wraps to 0. A swapped or shifted pixel therefore cannot go unnoticed.
  for (size_t i = 0; i < px.rgba.size(); ++i) px.rgba[i] = static_cast<uint8_t>(i * 13 + 1);
  ASSERT_TRUE(ImageCodec::WritePng(px, root.path() / "UI" / "lazy.png"));
  // A PNG whose header is whole but whose picture data is cut off.
  auto png = ImageCodec::EncodePng(px);
  ASSERT_TRUE(png);
  {
    // The inner block closes the stream, so the bytes are on file before the texture is loaded.
    std::ofstream cut(root.path() / "UI" / "cut.png", std::ios::binary);
    // A PNG signature takes 8 bytes and the header chunk 25, so 40 bytes hold the size in full but
    // stop 7 bytes into the next chunk.
    cut.write(reinterpret_cast<const char*>(png->data()), 40);
  }
  UseResourcesRoot(root.path());

  auto lazy = Texture::Load("UI/lazy");
  ASSERT_NE(lazy, nullptr);
  EXPECT_TRUE(lazy->decodePending());
  EXPECT_EQ(lazy->width(), 5);
  EXPECT_EQ(lazy->height(), 3);
  // The null renderer keeps no pixels: it gets the size and nothing is decoded.
  EXPECT_NE(lazy->Upload(Backend::renderer()), 0u);
  EXPECT_NE(lazy->Upload(Backend::renderer(), Texture::Variant::Gray), 0u);
  EXPECT_TRUE(lazy->decodePending());
  // Asking for the pixels is what triggers the decode, so the pending checks above must come
  // before this line.
  EXPECT_TRUE(lazy->pixels().rgba == px.rgba);
  EXPECT_FALSE(lazy->decodePending());
  EXPECT_EQ(lazy->width(), 5);

  auto cut = Texture::Load("UI/cut");
  ASSERT_NE(cut, nullptr);  // the header alone looks sound
  EXPECT_EQ(cut->width(), 5);
  EXPECT_TRUE(cut->pixels().empty());
  // The failed decode takes back the size the header promised: 5 becomes 0, and the upload below
  // yields no texture. Both calls need the pixels, yet the failure is logged once.
  EXPECT_EQ(cut->width(), 0);
  EXPECT_EQ(cut->Upload(Backend::renderer()), 0u);
  EXPECT_EQ(logs->Count("image 'UI/cut' cannot be decoded"), 1u);

  // Pixels set before the file was decoded replace it for good.
  std::filesystem::copy_file(root.path() / "UI" / "lazy.png", root.path() / "UI" / "other.png");
  // A copy under a new name is needed because "UI/lazy" has already been decoded above.
  auto other = Texture::Load("UI/other");
  ASSERT_NE(other, nullptr);
  PixelBuffer one;
  one.Resize(1, 1);
  other->SetPixels(one);
  EXPECT_FALSE(other->decodePending());
  EXPECT_EQ(other->width(), 1);
  // One RGBA pixel is 4 bytes; decoding the file after all would give 60.
  EXPECT_EQ(other->pixels().rgba.size(), 4u);
}

TEST_F(UiResourcesTest, BadAtlasEntriesAreSkipped) {
  UseResourcesRoot(testing_support::FixturesDir());
  auto atlas = SpriteAtlas::Load("UI/broken");
  ASSERT_NE(atlas, nullptr);
  // A bad entry costs only itself: the atlas still loads and keeps its one usable sprite.
  EXPECT_EQ(atlas->spriteCount(), 1u);
  EXPECT_TRUE(atlas->Has("ok"));
  EXPECT_GE(logs->Count("skipped"), 3u);
}

// Runs tools/atlas/make_atlas.py with `args` (each quoted); its exit code.
int RunAtlasGenerator(const std::vector<std::string>& args) {
  const std::filesystem::path root = testing_support::AssetsDir().parent_path();
  std::string cmd = "python3 '" + (root / "tools/atlas/make_atlas.py").string() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  // Only standard output is dropped, so the script's error messages still reach the test log.
  cmd += " > /dev/null";
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so the code has to be extracted. A shell
  // that could not be started or was ended by a signal gives -1, which matches neither the 0 nor
  // the 1 the tests expect.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasPython() { return std::system("python3 --version > /dev/null 2>&1") == 0; }

// The committed atlas is what the generator makes from its input. While the
// generator's stamp matches its script, its lists and the committed files,
// nothing is redrawn; otherwise the atlas is drawn afresh and compared.
TEST_F(UiResourcesTest, CommittedGameAtlasIsUpToDate) {
  if (!HasPython()) GTEST_SKIP() << "python3 is not installed";
  const std::filesystem::path root = testing_support::AssetsDir().parent_path();
  const std::string list = (root / "tools/atlas/game.sprites.json").string();
  const char* redraw = "run python3 tools/atlas/make_atlas.py tools/atlas/game.sprites.json assets/UI/game";
  if (RunAtlasGenerator({"--check", list}) == 0) return;

  testing_support::TempDir dir;
  // Drawn into a temporary directory without a stamp, so the committed files and their stamp stay
  // as they are.
  ASSERT_EQ(RunAtlasGenerator({"--no-stamp", list, (dir.path() / "game").string()}), 0);
  auto made = Resources::ReadFile(dir.path() / "game.atlas.json");
  auto committed = Resources::ReadFile(testing_support::AssetsDir() / "UI/game.atlas.json");
  ASSERT_TRUE(made && committed);
  // Parsed values are compared, so spacing in the file does not matter; likewise the pictures are
  // compared as decoded pixels, not as PNG bytes.
  EXPECT_EQ(*ParseJson(*made), *ParseJson(*committed)) << redraw;
  auto a = ImageCodec::DecodeFile(dir.path() / "game.png");
  auto b = ImageCodec::DecodeFile(testing_support::AssetsDir() / "UI/game.png");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->rgba == b->rgba) << redraw;
  // Reached only after the stamp check failed. If table and picture both match, the stamp alone is
  // out of date, and that still fails the test.
  if (!HasFailure())
    ADD_FAILURE() << "the atlas is drawn from its lists, but its stamp is stale, so every run draws it again: " << redraw
                << " (it rewrites tools/atlas/game.stamp)";
}

// The stamp holds while nothing it names changes, and any change of a list,
// an included list or a written file breaks it; drawing again mends it.
TEST_F(UiResourcesTest, TheAtlasStampNamesEveryInputAndOutput) {
  if (!HasPython()) GTEST_SKIP() << "python3 is not installed";
  testing_support::TempDir dir;
  const std::filesystem::path list = dir.path() / "tiny.sprites.json";
  const std::filesystem::path part = dir.path() / "part.sprites.json";
  const std::filesystem::path out = dir.path() / "out" / "tiny";
  std::filesystem::create_directories(out.parent_path());
  auto write = [](const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; };
  const std::string sprite = R"({"name": "N", "size": [4, 4], "layers": [{"shape": "rect", "fill": "#FILL"}]})";
  auto listText = [&](const char* fill) {
    std::string s = sprite;
    // Putting "dot" for "N" makes the text two characters longer. C++17 finishes that replacement
    // before evaluating the second find, so the position of "FILL" is right.
    s.replace(s.find("N"), 1, "dot").replace(s.find("FILL"), 4, fill);
    return R"({"padding": 1, "include": ["part.sprites.json"], "sprites": [)" + s + "]}";
  };
  auto partText = [&](const char* fill) {
    std::string s = sprite;
    s.replace(s.find("N"), 1, "pip").replace(s.find("FILL"), 4, fill);
    return R"({"sprites": [)" + s + "]}";
  };
  // Only the list is passed, so the stamp itself has to record where the output was written.
  auto check = [&] { return RunAtlasGenerator({"--check", list.string()}); };
  auto draw = [&] { return RunAtlasGenerator({list.string(), out.string()}); };

  write(list, listText("ff0000"));
  write(part, partText("00ff00"));
  EXPECT_EQ(check(), 1) << "never drawn: no stamp";
  ASSERT_EQ(draw(), 0);
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "tiny.stamp"));
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(RunAtlasGenerator({"--no-stamp", list.string(), (dir.path() / "elsewhere").string()}), 0);
  EXPECT_EQ(check(), 0) << "a drawing elsewhere leaves the stamp alone";

  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the list", [&] { write(list, listText("0000ff")); }},
      {"an included list", [&] { write(part, partText("ffffff")); }},
      {"the written picture", [&] { std::ofstream(out.string() + ".png", std::ios::app) << "x"; }},
      {"the written sprite table", [&] { write(out.string() + ".atlas.json", "{}"); }},
      {"the stamp", [&] { write(dir.path() / "tiny.stamp", "not a stamp"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(check(), 1);
    // Drawing again restores a valid stamp for the next case, so a failure here ends the test.
    // Edits to the lists stay in place from case to case.
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(check(), 0);
  }
}

}  // namespace
