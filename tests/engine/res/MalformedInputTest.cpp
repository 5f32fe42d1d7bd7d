// Resource and settings files written by someone else: nested without end,
// referring to themselves, or holding fields of the wrong kind. Each is read
// as far as it is sound, logged, and never brings the game down.
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/Json.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Sprite.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "engine/scene/SceneManager.h"
#include "engine/world/AnimatorController.h"
#include "tests/support/EngineTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// An array nested `depth` deep under "deep", followed by another key.
std::string Deep(int depth, const std::string& before = "") {
  // The brackets match and the object is closed, so depth is the only thing wrong with the text:
  // Deep(2) gives {"deep": [[]], "after": 1}. `before` goes in as it stands and must bring its own
  // trailing comma.
  return "{" + before + "\"deep\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"after\": 1}";
}

// Points the resource root at an assets directory under the base fixture's `data`, where each test
// writes its own bad files.
class MalformedInputTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since the root is built from `data`.
    EngineTest::SetUp();
    root = data->path() / "assets";
    fs::create_directories(root);
    UseResourcesRoot(root);
    // The settings and the material cache are shared by the whole process, so they are emptied
    // before and after each test; otherwise one test could be answered with what another left
    // behind.
    ServiceSettings::Reset();
    Material::ClearCache();
  }
  void TearDown() override {
    ServiceSettings::Reset();
    Material::ClearCache();
    EngineTest::TearDown();
  }
  void Write(const std::string& path, const std::string& text) {
    // An ofstream creates no directories: without this the write would fail unseen and the test
    // would exercise a missing file instead of a bad one.
    fs::create_directories((root / path).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when Write
    // returns. Writing to the same path again replaces the old text.
    std::ofstream(root / path, std::ios::binary | std::ios::trunc) << text;
  }
  fs::path root;
};

TEST(JsonTest, TextNestedPastTheLimitIsRefusedBeforeParsing) {
  testing_support::LogCapture logs;
  struct Case { std::string name, text; bool accepted; };
  // The limit itself is still accepted and one level more is refused. In the last case the escaped
  // quote does not end the string, so all its brackets but the outer pair are plain characters and
  // the real depth is 1.
  const Case cases[] = {
      {"at the limit", std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), true},
      {"one past the limit", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), false},
      {"objects past the limit", [] {
         std::string s;
         // The `<=` opens one object more than the limit, matching the closing braces below. With
         // a limit of 2 it would open three.
         for (int i = 0; i <= kMaxJsonDepth; ++i) s += "{\"k\":";
         return s + "1" + std::string(kMaxJsonDepth + 1, '}');
       }(), false},
      {"very deep, then more keys", Deep(100000), false},
      {"deep and never closed", std::string(200000, '['), false},
      {"brackets inside strings do not count", "[\"" + std::string(100000, '[') + "\\\"[\"]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.lines.clear();
    std::string error;
    auto j = ParseJson(c.text, &error);
    EXPECT_EQ(j.has_value(), c.accepted) << error;
    // Text that is both too deep and unclosed has to fail, but which of the two faults is reported
    // is left open.
    if (!c.accepted && c.name != "deep and never closed") {
      EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
      // The refusal is logged once as well as handed back in `error`.
      EXPECT_EQ(logs.Count("nested deeper than"), 1u);
    }
    if (j) {
      Json copy = *j;  // what it returns is safe to copy and write out
      EXPECT_FALSE(copy.dump().empty());
    }
  }
}

// Every file the engine reads as JSON goes through the same limit.
TEST_F(MalformedInputTest, DeeplyNestedFilesAreRefusedByEveryReader) {
  const std::string deep = Deep(100000);
  Write("UI/Prefabs/Deep.prefab.json", Deep(100000, "\"name\": \"deep\", "));
  Write("Scenes/DeepScene.scene.json", deep);
  Write("UI/deep.atlas.json", deep);
  Write("UI/Materials/Deep.material.json", deep);
  Write("Animators/Deep.controller.json", deep);
  Write("Settings/Deep.json", deep);
  // This file lies in the data directory itself, beside the assets. The host comes before the deep
  // part and is sound on its own, so an empty host below shows that the file is refused as a whole
  // rather than read up to the fault.
  std::ofstream(data->path() / ServiceSettings::kFileName) << Deep(100000, "\"remoteConfigHost\": \"https://cfg.example.net\", ");

  // The readers report failure differently, by null, false or an empty result; each lambda turns
  // its own way into one bool.
  struct Reader { const char* name; std::function<bool()> refused; };
  const Reader readers[] = {
      {"template", [] { return Instantiate("UI/Prefabs/Deep") == nullptr; }},
      {"scene", [] { return !SceneManager::LoadSceneNow("DeepScene"); }},
      {"atlas", [] {
         // Either a null atlas or one without sprites counts as refused.
         auto atlas = SpriteAtlas::Load("UI/deep");
         return !atlas || atlas->names().empty();
       }},
      {"material", [] { return Material::Load("UI/Materials/Deep") == nullptr; }},
      {"animator controller", [] { return AnimatorController::Load("Animators/Deep") == nullptr; }},
      {"JSON resource", [] { return !Resources::LoadJson("Settings/Deep"); }},
      {"service settings", [] { return ServiceSettings::Host(ServiceHost::RemoteConfig).empty(); }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    // Emptied for each reader, so the message has to come from this reader's own call.
    logs->lines.clear();
    EXPECT_TRUE(r.refused());
    EXPECT_GE(logs->Count("nested deeper than"), 1u);
  }
}

TEST_F(MalformedInputTest, ATemplateHoldingItselfIsCutAtTheCycle) {
  // Two references to itself, and a three-template loop: without a cycle
  // check these double at every level.
  Write("UI/Prefabs/Self.prefab.json", R"({"name": "self", "children": [
      {"name": "a", "children": [{"template": "UI/Prefabs/Self"}]},
      {"name": "b", "children": [{"template": "UI/Prefabs/Self"}]}]})");
  Write("UI/Prefabs/LoopA.prefab.json", R"({"name": "A", "children": [{"template": "UI/Prefabs/LoopB"},
                                                                      {"template": "UI/Prefabs/LoopB"}]})");
  Write("UI/Prefabs/LoopB.prefab.json", R"({"name": "B", "children": [{"template": "UI/Prefabs/LoopC"},
                                                                      {"template": "UI/Prefabs/LoopC"}]})");
  Write("UI/Prefabs/LoopC.prefab.json", R"({"name": "C", "children": [{"template": "UI/Prefabs/LoopA"},
                                                                      {"template": "UI/Prefabs/LoopA"}]})");

  GameObject* self = Instantiate("UI/Prefabs/Self");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->transform()->childCount(), 2);
  // A cut reference leaves no object in its place. The children a and b hold one reference each,
  // hence the two log lines.
  EXPECT_EQ(self->transform()->Find("a")->childCount(), 0);
  EXPECT_EQ(logs->Count("holds itself"), 2u);

  logs->lines.clear();
  GameObject* loop = Instantiate("UI/Prefabs/LoopA");
  ASSERT_NE(loop, nullptr);
  ASSERT_EQ(loop->transform()->childCount(), 2);
  Transform* b = loop->transform()->GetChild(0);
  EXPECT_EQ(b->gameObject()->name(), "B");
  ASSERT_EQ(b->childCount(), 2);
  EXPECT_EQ(b->GetChild(0)->gameObject()->name(), "C");
  EXPECT_EQ(b->GetChild(0)->childCount(), 0) << "C's references back to A are cut";
  // Two Bs with two Cs each make four Cs, and each C has two references to A cut: 2 * 2 * 2 = 8.
  EXPECT_EQ(logs->Count("holds itself"), 8u);

  // The same template twice side by side is not a cycle.
  Write("UI/Prefabs/Pair.prefab.json", R"({"name": "pair", "children": [{"template": "UI/Prefabs/LoopC"},
                                                                       {"template": "UI/Prefabs/LoopC"}]})");
  logs->lines.clear();
  GameObject* pair = Instantiate("UI/Prefabs/Pair");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->transform()->childCount(), 2);
  // A reference is cut only while the same template is still being built above it. The first LoopC
  // is finished when the second begins, so the second expands as well and gets its own A.
  EXPECT_EQ(pair->transform()->GetChild(1)->GetChild(0)->gameObject()->name(), "A");
}

TEST_F(MalformedInputTest, OneInstantiationMakesABoundedNumberOfObjects) {
  // Ten levels of eight references each, no cycle: 8^10 objects if unbounded.
  for (int level = 0; level < 10; ++level) {
    // L0 to L9 each name the next level eight times; L9 names the leaf L10, written after the
    // loop.
    std::string children;
    for (int i = 0; i < 8; ++i)
      children += std::string(i ? "," : "") + R"({"template": "UI/Prefabs/L)" + std::to_string(level + 1) + "\"}";
    Write("UI/Prefabs/L" + std::to_string(level) + ".prefab.json",
          R"({"name": "l)" + std::to_string(level) + R"(", "children": [)" + children + "]}");
  }
  Write("UI/Prefabs/L10.prefab.json", R"({"name": "leaf"})");

  GameObject* top = Instantiate("UI/Prefabs/L0");
  // Reaching the bound still returns the tree built so far, not null.
  ASSERT_NE(top, nullptr);
  int count = 0;
  // Walks the tree with a list of open nodes instead of recursion, counting each object once, the
  // root included.
  std::vector<Transform*> open{top->transform()};
  while (!open.empty()) {
    Transform* t = open.back();
    open.pop_back();
    ++count;
    for (Transform* c : t->children()) open.push_back(c);
  }
  // The lower bound tells a tree that was cut short from one that was hardly built at all.
  EXPECT_GT(count, 1000);
  EXPECT_LE(count, 20000);
  // One line for the whole instantiation, however many references are left out.
  EXPECT_EQ(logs->Count("objects in one instantiation"), 1u);

  // The next instantiation starts with a fresh count.
  Write("UI/Prefabs/Small.prefab.json", R"({"name": "small", "children": [{"name": "x"}, {"name": "y"}]})");
  GameObject* small = Instantiate("UI/Prefabs/Small");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->transform()->childCount(), 2);
}

TEST_F(MalformedInputTest, AnAtlasWithFieldsOfTheWrongKindIsReadWithDefaults) {
  struct Case { const char* name; const char* text; size_t sprites; const char* logged; };
  // A bad texture does not cost the sprites: the first case still yields "a". A sprite with a bad
  // name is dropped, and a bad list or a file that is no object yields none.
  const Case cases[] = {
      {"texture is a number", R"({"texture": 7, "sprites": [{"name": "a", "rect": [0, 0, 4, 4]}]})", 1,
       "'texture' is not a file name"},
      {"texture is an object", R"({"texture": {"x": 1}, "sprites": []})", 0, "'texture' is not a file name"},
      {"sprites is a string", R"({"texture": "none.png", "sprites": "many"})", 0, "has no sprite list"},
      {"a sprite name is a number", R"({"sprites": [{"name": 3, "rect": [0, 0, 4, 4]}]})", 0, "without name or rect"},
      {"the whole file is a list", R"([1, 2, 3])", 0, "not a JSON object"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs->lines.clear();
    // Each case has a path of its own, bad0, bad1 and so on, so none can be answered from what an
    // earlier one loaded.
    const std::string path = "UI/bad" + std::to_string(index++);
    Write(path + ".atlas.json", c.text);
    auto atlas = SpriteAtlas::Load(path);
    // A null atlas and an empty one count alike here; the logged text tells the faults apart.
    EXPECT_EQ(atlas ? atlas->names().size() : 0u, c.sprites);
    EXPECT_GE(logs->Count(c.logged), 1u);
  }
}

}  // namespace
