/*
 * Builds object trees and scenes from JSON and checks what they hold, what was logged and what
 * kept its default. Probe and Holder are registered with the field names the JSON uses, and Probe
 * notes each Awake in g_awakes, which shows that fields are filled before objects wake.
 * TemplateTest reads fixture files; TemplateListTest builds on it but moves the root to a
 * temporary directory and writes its own templates. Two plain tests cover the reading of
 * enumerations and of finite numbers.
 */
#include <filesystem>
#include <fstream>

#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
// One entry for each Probe that woke, in order. It outlives a test, so SetUp empties it.
std::vector<std::string> g_awakes;

class Probe : public Component {
  SK_COMPONENT(Probe, Component)
 public:
  float speed = 1.f;
  std::string label;
  Color tint;
  Ref<Transform> target;

 protected:
  void Awake() override { g_awakes.push_back(label + "@" + std::to_string(speed)); }
};
}  // namespace

// The strings are the keys a template uses, and log lines such as "Probe.speed" name them too.
// `target` is a RefField because it points at another object of the tree instead of holding a
// value of its own.
SK_REGISTER_COMPONENT(Probe, t.Field("speed", &Probe::speed)
                                 .Field("label", &Probe::label)
                                 .Field("tint", &Probe::tint)
                                 .RefField("target", &Probe::target));

namespace {
class TemplateTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseResourcesRoot(testing_support::FixturesDir() / "res");
    g_awakes.clear();
  }
};
}  // namespace

TEST_F(TemplateTest, LoadsAsFarAsItGoesAndLogsWhatItSkipped) {
  GameObject* go = Instantiate("UI/Prefabs/Panel");
  ASSERT_NE(go, nullptr);
  auto probes = go->GetComponents<Probe>();
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_FLOAT_EQ(probes[0]->speed, 2.5f);
  EXPECT_EQ(probes[0]->label, "hi");
  // Alpha is 128 of 255, about 0.502, which a float cannot hold exactly, hence the tolerance.
  EXPECT_NEAR(probes[0]->tint.a, 128 / 255.f, 1e-6f);
  ASSERT_TRUE(probes[0]->target);
  EXPECT_EQ(probes[0]->target->gameObject()->name(), "title");
  EXPECT_FLOAT_EQ(probes[1]->speed, 1.f) << "a bad value leaves the default";

  // One template carries all four faults. Each is logged once, and none keeps the rest from
  // loading.
  EXPECT_EQ(logs->Count("unknown component type 'NoSuchType'"), 1u);
  EXPECT_EQ(logs->Count("unknown field 'unknownField'"), 1u);
  EXPECT_EQ(logs->Count("bad value for Probe.speed"), 1u);
  EXPECT_EQ(logs->Count("not a JSON object"), 1u);

  // Fields are set before Awake; the inactive child has not woken.
  EXPECT_EQ(g_awakes, (std::vector<std::string>{"hi@2.500000", "@1.000000", "small@1.000000"}));
  Transform* nested = go->transform()->Find("nested");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(nested->GetComponent<Probe>()->label, "small");
  // Find follows a path with slashes and reaches inactive objects too.
  EXPECT_FALSE(go->transform()->Find("body/title")->gameObject()->activeSelf());
}

TEST_F(TemplateTest, MalformedOrRecursiveTemplatesNeverCrash) {
  EXPECT_EQ(Instantiate("UI/Prefabs/Broken"), nullptr);
  EXPECT_EQ(logs->Count("not valid JSON"), 1u);
  EXPECT_EQ(Instantiate("UI/Prefabs/Missing"), nullptr);
  EXPECT_EQ(logs->Count("resource not found"), 1u);
  // Here the cycle costs the whole template and the result is null; a cycle among children can
  // instead drop just the references that close it.
  EXPECT_EQ(Instantiate("UI/Prefabs/Loop"), nullptr);
  EXPECT_EQ(logs->Count("holds itself"), 1u);
}

TEST_F(TemplateTest, CopyOfAnObjectIsMadeAgainFromItsTemplate) {
  GameObject* go = Instantiate("UI/Prefabs/Small");
  // Position and name are changed after loading, so the copy can only have them from the live
  // object.
  go->transform()->SetLocalPosition({5, 0, 0});
  go->SetName("renamed");
  GameObject* copy = Instantiate(go);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "renamed");
  EXPECT_EQ(copy->transform()->localPosition(), (Vector3{5, 0, 0}));
  EXPECT_EQ(copy->GetComponent<Probe>()->label, "small");
}

TEST_F(TemplateTest, ScenesLoadSingleOrAdditiveAndKeepKeptObjects) {
  GameObject* kept = GameObject::Create("kept");
  DontDestroyOnLoad(kept);
  // A Ref turns false once its object is destroyed, so it can be tested after a load where a raw
  // pointer would dangle.
  Ref<GameObject> keptRef(kept);
  ASSERT_TRUE(SceneManager::LoadSceneNow("A"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "A");
  EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().size(), 2u);

  // True means that the load was accepted, not that it has happened: the scene count changes only
  // after Step.
  EXPECT_TRUE(SceneManager::LoadScene("B", LoadSceneMode::Additive));
  EXPECT_EQ(SceneManager::sceneCount(), 1) << "a load asked for in a frame waits for its end";
  Step();
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  EXPECT_NE(GameObject::Find("a1"), nullptr);
  EXPECT_NE(GameObject::Find("b1"), nullptr);
  // An additive load leaves the active scene as it was.
  EXPECT_EQ(SceneManager::GetActiveScene().name, "A");

  Ref<GameObject> a1(GameObject::Find("a1"));
  // Without a mode the load replaces the open scenes, so a1 goes and only the kept object
  // survives.
  EXPECT_TRUE(SceneManager::LoadScene("B"));
  Step();
  EXPECT_FALSE(a1);
  EXPECT_TRUE(keptRef);
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "B");

  // A name that cannot be found, or that climbs out with "..", is refused at once and queues
  // nothing, so B is still active after the next Step.
  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  EXPECT_FALSE(SceneManager::LoadScene("../B"));
  EXPECT_EQ(logs->Count("no scene named"), 2u);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "B");
}

// Enumeration fields of every component read one way: a name in any case,
// or the number; anything else leaves the field as it was.
TEST(EnumFromJsonTest, ANameInAnyCaseOrTheNumber) {
  // The values have gaps on purpose: 5 lies between Slow and Fast but belongs to no name, so it
  // has to be refused rather than cast.
  enum class Mode { Off = 0, Slow = 3, Fast = 7 };
  struct Case {
    engine::Json in;
    bool ok;
    Mode out;
  };
  const Case cases[] = {
      {"Slow", true, Mode::Slow},  {"fAST", true, Mode::Fast},   {7, true, Mode::Fast},
      {0, true, Mode::Off},        {"Medium", false, Mode::Off}, {5, false, Mode::Off},
      {"", false, Mode::Off},      {true, false, Mode::Off},     {engine::Json::array(), false, Mode::Off},
  };
  for (const Case& c : cases) {
    // Refused inputs expect Off, the value set here, which shows that the field is left alone.
    Mode m = Mode::Off;
    EXPECT_EQ(engine::EnumFromJson(c.in, m, {{"Off", Mode::Off}, {"Slow", Mode::Slow}, {"Fast", Mode::Fast}}), c.ok)
        << c.in.dump();
    EXPECT_EQ(m, c.out) << c.in.dump();
  }
}

namespace {

// A component holding references and templates in lists, as drop lists and
// skill lists do.
class Holder : public Component {
  SK_COMPONENT(Holder, Component)
 public:
  // An entry keeps its index even when its path leads nowhere; it is then null.
  std::vector<Ref<Transform>> points;
  std::vector<Ref<Probe>> probes;
  std::shared_ptr<const Template> one;
  std::vector<std::shared_ptr<const Template>> many;
};

}  // namespace

// References name objects of the same tree, templates name resource files. An empty string
// therefore means the root in a reference list but a gap in a template list.
SK_REGISTER_COMPONENT(Holder, t.RefListField("points", &Holder::points)
                                  .RefListField("probes", &Holder::probes)
                                  .TemplateField("one", &Holder::one)
                                  .TemplateListField("many", &Holder::many));

namespace {

class TemplateListTest : public TemplateTest {
 protected:
  void Write(const std::string& relative, const std::string& text) {
    // Files go under whatever root is current, so the root must be set before the first Write.
    auto path = Resources::Root() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void SetUp() override {
    TemplateTest::SetUp();
    dir = std::make_unique<testing_support::TempDir>();
    // Replaces the fixture root set by TemplateTest. It has to come before the writes below, which
    // would otherwise land among the fixture files.
    UseResourcesRoot(dir->path());
    Write("Drops/A.prefab.json", R"({"name": "A"})");
    Write("Drops/B.prefab.json", R"({"name": "B"})");
  }
  std::unique_ptr<testing_support::TempDir> dir;
};

TEST_F(TemplateListTest, ListsOfReferencesKeepTheirPositionsAndResolveOnceTheTreeExists) {
  // The Holder sits on the root and names objects further down, so its paths can be resolved only
  // after the children exist.
  Write("Holder.prefab.json", R"({"name": "root", "components": [
      {"type": "Holder", "points": ["left", "nowhere", "", "right/tip"], "probes": ["right/tip", "left"]}],
    "children": [{"name": "left"}, {"name": "right", "children": [
      {"name": "tip", "components": [{"type": "Probe", "label": "p"}]}]}]})");
  GameObject* go = Instantiate("Holder");
  ASSERT_NE(go, nullptr);
  Holder* h = go->GetComponent<Holder>();
  ASSERT_EQ(h->points.size(), 4u);
  EXPECT_EQ(h->points[0].get(), go->transform()->Find("left"));
  // The unknown path leaves a null at index 1 instead of closing the gap, so "right/tip" is still
  // found at index 3.
  EXPECT_EQ(h->points[1].get(), nullptr);
  EXPECT_EQ(h->points[2].get(), go->transform()) << "an empty path is the root";
  EXPECT_EQ(h->points[3].get(), go->transform()->Find("right/tip"));
  ASSERT_EQ(h->probes.size(), 2u);
  EXPECT_NE(h->probes[0].get(), nullptr);
  EXPECT_EQ(h->probes[1].get(), nullptr) << "an object without the component";
  EXPECT_EQ(logs->Count("reference 'nowhere' not found"), 1u);
}

TEST_F(TemplateListTest, ListsOfTemplatesLoadEachPathAndLeaveGapsForBadOnes) {
  struct Case {
    const char* what;
    const char* json;
    bool accepted;
    std::vector<std::string> paths;  // "" for an empty entry
  };
  // A missing, empty or null entry leaves a gap and the list is still accepted. A value of the
  // wrong kind refuses the whole list: ["Drops/A", 3] leaves `many` empty, the good first path
  // included.
  const Case cases[] = {
      {"paths in order", R"(["Drops/A", "Drops/B", "Drops/A"])", true, {"Drops/A", "Drops/B", "Drops/A"}},
      {"missing and empty entries stay as gaps", R"(["Drops/A", "Drops/None", "", null])", true,
       {"Drops/A", "", "", ""}},
      {"not a list", R"("Drops/A")", false, {}},
      {"a number in the list", R"(["Drops/A", 3])", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("H.prefab.json", std::string(R"({"name": "h", "components": [{"type": "Holder", "one": "Drops/B", "many": )") +
                               c.json + "}]}");
    // Each case rewrites the same H.prefab.json, so what was cached for that path has to go first
    // or a later case could get an earlier one's text.
    Resources::ClearCache();
    GameObject* go = Instantiate("H");
    ASSERT_NE(go, nullptr);
    Holder* h = go->GetComponent<Holder>();
    // `one` loads in every case: a bad `many` does not harm the field beside it.
    ASSERT_NE(h->one, nullptr);
    EXPECT_EQ(h->one->path, "Drops/B");
    ASSERT_EQ(h->many.size(), c.paths.size());
    for (size_t i = 0; i < c.paths.size(); ++i) {
      if (c.paths[i].empty()) EXPECT_EQ(h->many[i], nullptr) << i;
      else if (h->many[i]) EXPECT_EQ(h->many[i]->path, c.paths[i]) << i;
      else ADD_FAILURE() << "entry " << i << " did not load";
    }
    // The log is not emptied between cases, so a refusal stays counted from then on. Accepted
    // cases therefore have to stand before the refused ones.
    EXPECT_EQ(logs->Count("bad value for Holder.many") > 0, !c.accepted);
    DestroyImmediate(go);
  }
  EXPECT_GE(logs->Count("template 'Drops/None' cannot be loaded"), 1u);
}

TEST(ReadFiniteMemberTest, MissingMembersKeepAndBadOnesAreLogged) {
  testing_support::LogCapture logs;
  float f = 7.f;
  Vector3 v{1, 2, 3};
  const Json record = Json::parse(R"({"distance": 14, "angle": "far", "offset": [0, 1, 2], "bad": [1, "x", 2]})");
  // The last two arguments only name the record in the log, as in "T: view.angle". A missing
  // member counts as success; false is kept for one that is present but bad.
  EXPECT_TRUE(ReadFiniteMember(record, "distance", f, "T", "view"));
  EXPECT_FLOAT_EQ(f, 14.f);
  EXPECT_TRUE(ReadFiniteMember(record, "rise", f, "T", "view")) << "missing: kept";
  EXPECT_FLOAT_EQ(f, 14.f);
  EXPECT_FALSE(ReadFiniteMember(record, "angle", f, "T", "view"));
  EXPECT_FLOAT_EQ(f, 14.f);
  EXPECT_TRUE(ReadFiniteMember(record, "offset", v, "T", "view"));
  EXPECT_EQ(v, (Vector3{0, 1, 2}));
  // A vector is taken whole or not at all: the sound 1 at the front of [1, "x", 2] is not written,
  // and x stays 0.
  EXPECT_FALSE(ReadFiniteMember(record, "bad", v, "T", "view"));
  EXPECT_EQ(v, (Vector3{0, 1, 2}));
  EXPECT_EQ(logs.Count("T: view.angle is not a finite number"), 1u);
  EXPECT_EQ(logs.Count("T: view.bad is not a finite number"), 1u);
}

}  // namespace
