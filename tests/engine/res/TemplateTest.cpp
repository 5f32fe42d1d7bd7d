#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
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
  EXPECT_NEAR(probes[0]->tint.a, 128 / 255.f, 1e-6f);
  ASSERT_TRUE(probes[0]->target);
  EXPECT_EQ(probes[0]->target->gameObject()->name(), "title");
  EXPECT_FLOAT_EQ(probes[1]->speed, 1.f) << "a bad value leaves the default";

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
  EXPECT_FALSE(go->transform()->Find("body/title")->gameObject()->activeSelf());
}

TEST_F(TemplateTest, MalformedOrRecursiveTemplatesNeverCrash) {
  EXPECT_EQ(Instantiate("UI/Prefabs/Broken"), nullptr);
  EXPECT_EQ(logs->Count("not valid JSON"), 1u);
  EXPECT_EQ(Instantiate("UI/Prefabs/Missing"), nullptr);
  EXPECT_EQ(logs->Count("resource not found"), 1u);
  Instantiate("UI/Prefabs/Loop");
  EXPECT_GE(logs->Count("nesting deeper"), 1u);
}

TEST_F(TemplateTest, CopyOfAnObjectIsMadeAgainFromItsTemplate) {
  GameObject* go = Instantiate("UI/Prefabs/Small");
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
  Ref<GameObject> keptRef(kept);
  ASSERT_TRUE(SceneManager::LoadSceneNow("A"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "A");
  EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().size(), 2u);

  EXPECT_TRUE(SceneManager::LoadScene("B", LoadSceneMode::Additive));
  EXPECT_EQ(SceneManager::sceneCount(), 1) << "a load asked for in a frame waits for its end";
  Step();
  EXPECT_EQ(SceneManager::sceneCount(), 2);
  EXPECT_NE(GameObject::Find("a1"), nullptr);
  EXPECT_NE(GameObject::Find("b1"), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "A");

  Ref<GameObject> a1(GameObject::Find("a1"));
  EXPECT_TRUE(SceneManager::LoadScene("B"));
  Step();
  EXPECT_FALSE(a1);
  EXPECT_TRUE(keptRef);
  EXPECT_EQ(SceneManager::sceneCount(), 1);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "B");

  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  EXPECT_FALSE(SceneManager::LoadScene("../B"));
  EXPECT_EQ(logs->Count("no scene named"), 2u);
  Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "B");
}

// Enumeration fields of every component read one way: a name in any case,
// or the number; anything else leaves the field as it was.
TEST(EnumFromJsonTest, ANameInAnyCaseOrTheNumber) {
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
    Mode m = Mode::Off;
    EXPECT_EQ(engine::EnumFromJson(c.in, m, {{"Off", Mode::Off}, {"Slow", Mode::Slow}, {"Fast", Mode::Fast}}), c.ok)
        << c.in.dump();
    EXPECT_EQ(m, c.out) << c.in.dump();
  }
}
