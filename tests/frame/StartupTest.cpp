/*
 * Checks the order of application start-up by looking at it from inside. Hooks on boolean
 * settings, language conversion and native bridge calls fire during construction and copy the
 * current state, which the tests compare afterwards. Creating the application runs the whole
 * sequence at once, so hooks, canned answers and the remote host must be set before that. The
 * later tests cover focus changes and a run of frames against a local server.
 */
#include <mutex>

#include "data/Archive.h"
#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "frame/GameApplication.h"
#include "frame/OnlineTime.h"
#include "frame/Sound2D.h"
#include "promotion/MoreGameManager.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/frame/AppTestSupport.h"

namespace {

using apptest::AppTest;
using testing_support::LoopbackServer;

// The stored settings as they are, with a look at every boolean read.
class ProbeArchive : public IArchive {
 public:
  // Called with the key before the value is read. It may stay empty, and reads then work as usual.
  std::function<void(std::string_view)> onGetBool;
  float GetFloat(std::string_view k) override { return engine::Prefs::GetFloat(k); }
  float GetFloat(std::string_view k, float d) override { return engine::Prefs::GetFloat(k, d); }
  int GetInt(std::string_view k) override { return engine::Prefs::GetInt(k); }
  int GetInt(std::string_view k, int d) override { return engine::Prefs::GetInt(k, d); }
  // Forwards to the overload below, so one read fires the hook once whichever form the caller
  // uses.
  bool GetBool(std::string_view k) override { return GetBool(k, false); }
  bool GetBool(std::string_view k, bool d) override {
    if (onGetBool) onGetBool(k);
    // Booleans live in the integer store. Only 1 counts as true, so a stored 2 reads as false.
    return engine::Prefs::GetInt(k, d ? 1 : 0) == 1;
  }
  std::string GetString(std::string_view k) override { return engine::Prefs::GetString(k); }
  std::string GetString(std::string_view k, std::string_view d) override { return engine::Prefs::GetString(k, d); }
  void SetFloat(std::string_view k, float v) override { engine::Prefs::SetFloat(k, v); }
  void SetInt(std::string_view k, int v) override { engine::Prefs::SetInt(k, v); }
  void SetString(std::string_view k, std::string_view v) override { engine::Prefs::SetString(k, v); }
  void SetBool(std::string_view k, bool v) override { engine::Prefs::SetInt(k, v ? 1 : 0); }
  void DeleteAll() override { engine::Prefs::DeleteAll(); }
  void DeleteKey(std::string_view k) override { engine::Prefs::DeleteKey(k); }
  bool Save() override { return engine::Prefs::Save(); }
};

class StartupTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The fixture keeps its own reference so that a test can install the hook after the archive
    // has been handed over.
    archive = std::make_shared<ProbeArchive>();
    Archive::SetArchiveInterface(archive);
    // The game services' first table access loads the tables again.
    ConfigManager::sInitialized = false;
  }
  void TearDown() override {
    // The hook captures locals of the test body, which are gone by now, so the probe is detached
    // before the base teardown runs.
    Archive::SetArchiveInterface(nullptr);
    AppTest::TearDown();
  }

  // Holds copies, so it still shows the moment of the hook after start-up has moved on. The
  // instance stays null unless it was asked for.
  struct Snapshot {
    std::vector<std::string> components;  // of the object named "__voskapplication__"
    size_t requests = 0;
    int frameRate = 0;
    bool soundHooks = false;
    bool multiTouch = false;
    GameApplication* instance = nullptr;
  };
  // Asking for the instance creates the application when there is none, so the caller has to
  // choose it explicitly.
  Snapshot Take(bool askInstance) {
    Snapshot s;
    // The object is looked up by its final name. If it has not been renamed yet, the component
    // list stays empty and the comparison in the test fails.
    if (engine::GameObject* go = engine::GameObject::Find(VoskApplication::kObjectName))
      for (const auto& c : go->components()) s.components.push_back(c->TypeName());
    s.requests = engine::HttpClient::Instance().inFlight();
    s.frameRate = engine::Time::targetFrameRate();
    s.soundHooks = SampleSound2D::OnKey2Audio && SampleSound2D::OnKey2AudioNoParam;
    s.multiTouch = engine::Input::multiTouchEnabled();
    if (askInstance) s.instance = GameApplication::Instance();
    return s;
  }
  // Looks at root objects only and counts each at most once, however many application components
  // it carries.
  int ApplicationObjects() const {
    int n = 0;
    for (engine::GameObject* root : engine->roots()) n += root->GetComponent<VoskApplication>() != nullptr;
    return n;
  }

  std::shared_ptr<ProbeArchive> archive;
};

TEST_F(StartupTest, RunsInOrderOnceAndASecondInstanceRunsNothing) {
  // Starts from a rate other than the expected 60, so the later check proves that start-up set it.
  engine::Time::SetTargetFrameRate(30);
  Snapshot atHaptics, atGameServices;
  int hapticReads = 0, gameServiceStarts = 0;
  archive->onGetBool = [&](std::string_view key) {
    // Other settings are read as well. Without this filter they would raise the count and
    // overwrite the snapshot.
    if (key != "IsTapticImpactOpened") return;
    ++hapticReads;
    atHaptics = Take(false);
  };
  ConfigManager::onLanguageConvert = [&](const std::string& language) {
    ++gameServiceStarts;
    atGameServices = Take(true);
    // The language goes back unchanged, so the hook observes the start of the game services
    // without altering which texts they load.
    return language;
  };

  // The whole start-up runs inside this call, so both snapshots are filled when it returns.
  GameApplication* app = GameApplication::Instance();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->gameObject()->name(), "__voskapplication__");
  EXPECT_EQ(ApplicationObjects(), 1);

  // The object is named before anything is added to it.
  EXPECT_EQ(atHaptics.components, (std::vector<std::string>{"Transform", "GameApplication"}));
  EXPECT_EQ(atHaptics.requests, 0u);
  // The game services start once the common step, the frame rate and the sound hooks are done.
  const std::vector<std::string> all = {"Transform", "GameApplication", "MoreGameManager", "Sound2D", "OnlineTime"};
  EXPECT_EQ(atGameServices.components, all);
  EXPECT_EQ(atGameServices.requests, 1u) << "the remote configuration request is already sent";
  EXPECT_EQ(atGameServices.frameRate, 60);
  EXPECT_TRUE(atGameServices.soundHooks);
  EXPECT_TRUE(atGameServices.multiTouch);
  EXPECT_EQ(atGameServices.instance, app) << "the instance is recorded first";
  EXPECT_EQ(hapticReads, 1);
  EXPECT_EQ(gameServiceStarts, 1);
  // Then multi-touch goes off.
  EXPECT_FALSE(engine::Input::multiTouchEnabled());
  EXPECT_TRUE(app->IsTapticImpactOpened());
  ASSERT_NE(GameManager::difference(), nullptr);
  EXPECT_EQ(GameManager::difference()->key, "default");
  EXPECT_EQ(MoreGameManager::Instance(), app->GetComponent<MoreGameManager>());
#if defined(SKARNOTH_PLATFORM_ANDROID) && SKARNOTH_PLATFORM_ANDROID
  ASSERT_FALSE(bridge->calls().empty());
  EXPECT_EQ(bridge->calls()[0].method, "GetAppActivity");
#endif

  // A second request, also after a scene change, returns the same object and runs nothing.
  const size_t routines = engine::Routines().Count();
  // Counts taken after the first start-up. Anything a second run added, such as a component, a
  // routine or a bridge call, would show as a difference from them.
  const size_t components = app->gameObject()->components().size();
  const size_t bridgeCalls = bridge->calls().size();
  EXPECT_EQ(GameApplication::Instance(), app);
  EXPECT_EQ(GameApplication::Instanced(), app);
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Empty"));
  Step(3);
  EXPECT_EQ(GameApplication::Instance(), app);
  EXPECT_EQ(engine::Routines().Count(), routines);
  EXPECT_EQ(app->gameObject()->components().size(), components);
  EXPECT_EQ(hapticReads, 1);
  EXPECT_EQ(gameServiceStarts, 1);
  EXPECT_EQ(ApplicationObjects(), 1);
  EXPECT_EQ(bridge->calls().size(), bridgeCalls);
}

TEST_F(StartupTest, AndroidCreationStepOpensTheBridgeFirst) {
  const engine::NativeObject activity{7, "android.app.Activity"};
  // Creation calls the bridge at once, so the answers must be registered before the component is
  // added.
  bridge->SetResult("GetAppActivity", activity);
  bridge->SetResult("GetTag", "default");
  engine::GameObject* go = engine::GameObject::Create("app");
  struct Seen {
    std::string method, objectName;
    size_t components, requests;
  };
  std::vector<Seen> seen;
  // Records the object as it is at the time of each call. The object is created beforehand because
  // the hook reads it while AddComponent is still running.
  bridge->onCall = [&](const engine::BridgeCall& c) {
    seen.push_back({c.method, go->name(), go->components().size(), engine::HttpClient::Instance().inFlight()});
  };
  auto* app = go->AddComponent<VoskApplicationImp>();
  // The hook is removed here so that the getPackageName call further down is not added to the
  // recorded creation calls.
  bridge->onCall = nullptr;

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "GetAppActivity");
  EXPECT_EQ(seen[0].objectName, "app");
  // Two components, the transform and the one being added, mean that nothing else is attached at
  // the first call. By the third call there are five and the object has its final name.
  EXPECT_EQ(seen[0].components, 2u);
  EXPECT_EQ(seen[1].method, "GetTag");  // the catalogue of the product list
  EXPECT_EQ(seen[2].method, "SyncNetIapProducts");
  EXPECT_EQ(seen[2].objectName, "__voskapplication__");
  EXPECT_EQ(seen[2].components, 5u);
  EXPECT_EQ(seen[2].requests, 1u);
  EXPECT_EQ(bridge->calls()[0].className, "com.drevka.UBridge");
  EXPECT_EQ(app->javaClassAppActivity(), activity);
  EXPECT_EQ(app->javaClassUBridge(), "com.drevka.UBridge");

  // Calls on the activity object.
  bridge->SetResult("getPackageName", "com.drevka.skarnoth");
  EXPECT_EQ(app->CallAndroid<std::string>("getPackageName", {}), "com.drevka.skarnoth");
  EXPECT_EQ(bridge->calls().back().object, activity);

  // Kept across scene changes.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Empty"));
  Step(2);
  EXPECT_EQ(engine::GameObject::Find("__voskapplication__"), go);
}

TEST_F(StartupTest, FocusChangesReadTheReminderTexts) {
  // Start-up also loads the tables, so it has to come before the rows are looked up.
  GameApplication* app = GameApplication::Instance();
  for (const char* key : {"notify:nextday", "notify:thirdday", "notify:fourthday"}) {
    const MessageTemplate* row = MessageTemplate::Tem(key);
    ASSERT_NE(row, nullptr) << key;
    ASSERT_NE(row->text, nullptr) << key;
    EXPECT_FALSE(row->text->text.empty()) << key;
  }
  app->OnApplicationFocus(false);
  app->OnApplicationFocus(true);
  EXPECT_EQ(logs->Count("has no text"), 0u);
}

// The start of `skarnoth --headless`: the first scene, the application
// object, then frames until the run ends, against a configuration server.
TEST_F(StartupTest, HeadlessRunAgainstALoopbackConfigurationServer) {
  // The path is the single request expected at the server. The two flags say whether the run ends
  // by itself and whether adverts are still allowed afterwards; a reply that does not mention
  // adverts leaves them allowed.
  struct Case {
    const char* name;
    std::string reply, appId, path;
    bool quits, ads;
  };
  const Case cases[] = {
      {"runs on", R"({"ads": false, "game_run": true})", "com.drevka.skarnoth",
       "/api/game/v1/config/cloudconfig/com.drevka.skarnoth", false, false},
      {"game_run false ends the run", R"({"game_run": false})", "com.drevka.skarnoth",
       "/api/game/v1/config/cloudconfig/com.drevka.skarnoth", true, true},
      {"no application identifier", "{}", "", "/api/game/v1/config/cloudconfig/063kavrok", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LoopbackServer server;
    // The request handler runs on a server thread, so the list of paths is locked both there and
    // in the check below.
    std::mutex m;
    std::vector<std::string> paths;
    server.http().Get(R"(/api/.*)", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m);
      paths.push_back(req.path);
      res.set_content(c.reply, "application/json");
    });
    ASSERT_TRUE(server.Start());
    // The host and the identifier make up the request address, and start-up sends the request
    // straight away, so both are set before the application is created.
    SetRemoteHost(server.Url(""));
    engine::Platform::SetApplicationIdentifier(c.appId);
    engine::Prefs::SetString("app_tag", "kavrok");
    // The tag is given both as a stored setting and as a bridge answer, so the case holds
    // whichever of the two the application consults.
    bridge->SetResult("GetTag", "kavrok");

    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Empty"));
    GameApplication* app = GameApplication::Instance();
    int frame = 0;
    // A limit in real time, so a reply that never arrives ends the loop instead of hanging the
    // test. The 300 frames alone stand for 5 seconds of game time.
    const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (; frame < 300 && !engine->quitRequested() && std::chrono::steady_clock::now() < realLimit; ++frame) {
      engine->Step(1.f / 60.f);
      // Frames run faster than real time. The short sleep while a request is open gives the server
      // time to answer before the frames run out.
      if (engine::HttpClient::Instance().inFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    app->OnApplicationQuit();
    {
      std::lock_guard<std::mutex> lock(m);
      EXPECT_EQ(paths, std::vector<std::string>{c.path});
    }
    EXPECT_EQ(engine->quitRequested(), c.quits);
    // Without a quit all 300 frames must have run, so a case stopped early by the time limit fails
    // here.
    EXPECT_EQ(frame < 300, c.quits);
    EXPECT_EQ(app->CanAdsByRemote(), c.ads);
    EXPECT_EQ(GameManager::difference()->key, "kavrok");
  }
}

}  // namespace
