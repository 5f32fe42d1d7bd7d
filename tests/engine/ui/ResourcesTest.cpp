#include <cstdlib>
#include <filesystem>

#include "engine/backend/ImageCodec.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/res/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSprite.h"
#include "tests/engine/ui/UiTest.h"

namespace {
using namespace engine;

class UiResourcesTest : public ui_test::UiTest {};

TEST_F(UiResourcesTest, SpritesAreFoundByNameInTheGameAtlas) {
  auto coin = Sprite::Find("icon_coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->name, "icon_coin");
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
  Step();
  auto& r = static_cast<NullRenderer&>(Backend::renderer());
  EXPECT_EQ(r.triangles, 2);
  Image* elsewhere = Box("other", {100, 200}, {10, 10});
  elsewhere->SetSpriteByName("UI/missing_atlas:thing");
  EXPECT_EQ(logs->Count("sprite atlas 'UI/missing_atlas' not found"), 1u);
  Step();
  EXPECT_EQ(r.triangles, 4);
}

TEST_F(UiResourcesTest, BadAtlasEntriesAreSkipped) {
  UseResourcesRoot(testing_support::FixturesDir());
  auto atlas = SpriteAtlas::Load("UI/broken");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->spriteCount(), 1u);
  EXPECT_TRUE(atlas->Has("ok"));
  EXPECT_GE(logs->Count("skipped"), 3u);
}

// The committed atlas is what the generator makes from its input.
TEST_F(UiResourcesTest, CommittedGameAtlasIsUpToDate) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  testing_support::TempDir dir;
  std::filesystem::path root = testing_support::AssetsDir().parent_path();
  std::string cmd = "python3 '" + (root / "tools/atlas/make_atlas.py").string() + "' '" +
                    (root / "tools/atlas/game.sprites.json").string() + "' '" + (dir.path() / "game").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto made = Resources::ReadFile(dir.path() / "game.atlas.json");
  auto committed = Resources::ReadFile(testing_support::AssetsDir() / "UI/game.atlas.json");
  ASSERT_TRUE(made && committed);
  EXPECT_EQ(*ParseJson(*made), *ParseJson(*committed)) << "run tools/atlas/make_atlas.py again";
  auto a = ImageCodec::DecodeFile(dir.path() / "game.png");
  auto b = ImageCodec::DecodeFile(testing_support::AssetsDir() / "UI/game.png");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->rgba == b->rgba) << "run tools/atlas/make_atlas.py again";
}

}  // namespace
