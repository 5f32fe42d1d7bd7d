// The game's start from its first scene: the splash makes the application
// object, shows the channel's pages, and the loading screen takes the game
// to the home scene. Also: a second start keeps every stored value.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "data/Archive.h"
#include "data/ConfigManager.h"
#include "data/GameManager.h"
#include "engine/prefs/Prefs.h"
#include "engine/res/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/GameApplication.h"
#include "frame/LoadingScene.h"
#include "frame/SplashNode.h"
#include "frame/Sound2D.h"
#include "promotion/MoreGameManager.h"
#include "tests/frame/AppTestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// One channel row: the logos and notices it shows.
struct Channel {
  const char* tag;
  bool kavrok = false, plontaris = false, marosca = false, wickerbay = false, fenwyn = false;
  bool rightAge = false, health = false, patents = false;
};

std::string B(bool v) { return v ? "True" : "False"; }

std::string Row(const Channel& c) {
  // key, main, needIap, the five logos (kavrok, marosca, plontaris, fenwyn,
  // wickerbay), age badge, health notice, rights notice, then the rest.
  return std::string(c.tag) + "%^%main_default%^%False%^%" + B(c.kavrok) + "%^%" + B(c.marosca) + "%^%" +
         B(c.plontaris) + "%^%" + B(c.fenwyn) + "%^%" + B(c.wickerbay) + "%^%" + B(c.rightAge) + "%^%" +
         B(c.health) + "%^%" + B(c.patents) +
         "%^%False%^%%^%False%^%%^%False%^%False%^%%^%False%^%True%^%False%^%False";
}

// Channels added to the shipped rows for these tests.
const Channel kSilent{"silent"};
const Channel kHealthOnly{"healthonly", false, true, false, false, false, false, true, false};
const Channel kEverything{"everything", true, true, true, true, true, true, true, true};

// Every stored key with its type and value, read from the store file.
std::map<std::string, std::string> StoredValues(const fs::path& file) {
  std::map<std::string, std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << file;
    return out;
  }
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &q, nullptr) == SQLITE_OK) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      auto text = [&](int col) {
        const unsigned char* t = sqlite3_column_text(q, col);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
      };
      out[text(0)] = text(1) + ":" + text(2);
    }
  } else {
    ADD_FAILURE() << "no prefs table in " << file;
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
  return out;
}

class SplashTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ResetStatics();
    // The shipped assets, with the test channels added to the channel table.
    root = std::make_unique<testing_support::TempDir>();
    fs::copy(testing_support::AssetsDir(), root->path(), fs::copy_options::recursive);
    const fs::path table = root->path() / "Tables" / "DifferenceTemplate.txt";
    std::ostringstream text;
    text << std::ifstream(table).rdbuf();
    std::ofstream(table, std::ios::trunc) << text.str() << "%-%\n"
                                          << Row(kSilent) << "%-%\n"
                                          << Row(kHealthOnly) << "%-%\n"
                                          << Row(kEverything);
    UseResourcesRoot(root->path());
  }
  void TearDown() override {
    AppTest::TearDown();
    ResetStatics();
    engine::Resources::SetRoot(testing_support::AssetsDir());
    ConfigManager::sInitialized = false;
  }
  static void ResetStatics() {
    LoadingScene::ResetForTests();
    Sound2D::ResetForTests();
    // Every start loads the tables again, as a new process would.
    ConfigManager::sInitialized = false;
  }

  // What a new process does to the engine: everything goes, the stored
  // settings are closed and opened again from the same folder.
  void Restart() {
    engine.reset();
    engine::HttpClient::Instance().Reset();
    engine::Prefs::Close();
    engine::Time::Reset();
    engine::Resources::ClearCache();
    ABTestManager::ResetForTests();
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    SampleSound2D::OnKey2Audio = nullptr;
    SampleSound2D::OnKey2AudioNoParam = nullptr;
    engine::Input::SetMultiTouchEnabled(true);
    ResetStatics();
    engine = std::make_unique<engine::Engine>();
    engine::Prefs::Open(data->path());
    engine::SceneManager::Install();
  }

  static double Now() { return engine::Time::timeAsDouble(); }
  static std::string Active() { return engine::SceneManager::GetActiveScene().name; }
  static float Alpha(const char* node) {
    GameObject* go = GameObject::Find(node);
    engine::CanvasGroup* g = go ? go->GetComponent<engine::CanvasGroup>() : nullptr;
    return g ? g->alpha() : -1.f;
  }

  // Runs the first scene until the home scene has taken over; false when it
  // does not within `seconds` of game time.
  bool StartToHome(double seconds = 10.0) {
    if (!engine::SceneManager::LoadSceneNow("SplashScene")) return false;
    const double start = Now();
    while (Now() - start < seconds) {
      Step();
      if (!LoadingScene::Loading && Active() == "HomeScene") return true;
    }
    return false;
  }

  std::unique_ptr<testing_support::TempDir> root;
};

struct Case {
  Channel channel;
  double homeAfter;  // seconds from the first frame to the change of scene
};

void PrintTo(const Case& c, std::ostream* os) { *os << "channel '" << c.channel.tag << "'"; }

class SplashChannelTest : public SplashTest, public ::testing::WithParamInterface<Case> {};

// The pages in order, timed by the game clock: the logo page fades in and
// grows, the notice page replaces it when the channel has a notice, then the
// loading screen covers the change to the home scene.
TEST_P(SplashChannelTest, ShowsTheChannelsPagesThenChangesToTheHomeScene) {
  const Case& c = GetParam();
  engine::Prefs::SetString(VoskApplicationStandaloneImp::kAppTagPreference, c.channel.tag);
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScene"));

  // Creating the splash made the application object, with the game services started.
  GameObject* appObject = GameObject::Find(VoskApplication::kObjectName);
  ASSERT_NE(appObject, nullptr);
  GameApplication* app = GameApplication::Instance();
  EXPECT_EQ(app->gameObject(), appObject);
  ASSERT_TRUE(GameManager::initialized());
  ASSERT_NE(GameManager::difference(), nullptr);
  EXPECT_EQ(GameManager::difference()->key, *c.channel.tag ? c.channel.tag : "default");
  int logins = 0;
  app->onLoginSucceed.Add([&](const std::string&) { ++logins; });

  // The pictures shown are the row's.
  auto shown = [](const char* name) {
    GameObject* go = VoskUtils::FindGameObjectByNameInAllChildren(GameObject::Find("SplashNode"), name);
    return go && go->activeSelf();
  };
  EXPECT_EQ(shown("rightAge"), c.channel.rightAge);
  EXPECT_EQ(shown("kavrokLogo"), c.channel.kavrok);
  EXPECT_EQ(shown("plontarisLogo"), c.channel.plontaris);
  EXPECT_EQ(shown("maroscaLogo"), c.channel.marosca);
  EXPECT_EQ(shown("wickerbayLogo"), c.channel.wickerbay);
  EXPECT_EQ(shown("fenwynLogo"), c.channel.fenwyn);
  // The labels were filled from the string table.
  auto label = [](const char* name) {
    GameObject* go = VoskUtils::FindGameObjectByNameInAllChildren(GameObject::Find("SplashNode"), name);
    engine::Text* t = go ? go->GetComponent<engine::Text>() : nullptr;
    return t ? t->text() : std::string("<none>");
  };
  EXPECT_EQ(label("@6150"), GameManager::GetText("@6150"));
  EXPECT_FALSE(label("@6153").empty());

  const bool notice = c.channel.health || c.channel.patents;
  const double start = Now();
  double loadingAt = -1, tipsAt = -1;
  float logoAtOneSecond = -1, logoScaleAtOneSecond = -1, tipsBeforeThree = 0;
  bool homeUnderCover = false;
  while (Now() - start < 10.0 && !(loadingAt > 0 && !LoadingScene::Loading)) {
    Step();
    const double t = Now() - start;
    if (t < 2.95) tipsBeforeThree = std::max(tipsBeforeThree, Alpha("tipsNode"));
    if (logoAtOneSecond < 0 && t >= 1.0) {
      logoAtOneSecond = Alpha("logoNode");
      logoScaleAtOneSecond = GameObject::Find("logoNode")->transform()->localScale().x;
    }
    if (tipsAt < 0 && Alpha("tipsNode") > 0.f) {
      tipsAt = t;
      EXPECT_EQ(shown("healthTips"), c.channel.health);
      EXPECT_EQ(shown("patents"), c.channel.patents);
    }
    if (notice && t > 3.7 && t < 4.9) {
      EXPECT_FLOAT_EQ(Alpha("logoNode"), 0.f) << "at " << t;
      EXPECT_FLOAT_EQ(Alpha("tipsNode"), 1.f) << "at " << t;
    }
    if (loadingAt < 0 && LoadingScene::Loading) {
      loadingAt = t;
      EXPECT_EQ(logins, 1) << "login comes before the change";
      EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
    }
    if (GameObject* cover = GameObject::Find("LoadingScene/cover"))
      homeUnderCover |= Active() == "HomeScene" && cover->GetComponent<engine::Image>()->color().a > 0.99f;
  }

  EXPECT_FLOAT_EQ(logoAtOneSecond, 1.f) << "the logo page fades in after 0.3 s over 0.3 s";
  EXPECT_GT(logoScaleAtOneSecond, 1.f);
  EXPECT_LT(logoScaleAtOneSecond, 1.06f) << "it grows to 1.06 over 4 s";
  EXPECT_EQ(tipsBeforeThree, 0.f);
  EXPECT_NEAR(loadingAt, c.homeAfter, 0.05);
  if (notice) EXPECT_NEAR(tipsAt, 3.3, 0.05) << "the notice page fades in 0.3 s after the logo page ends";
  else EXPECT_LT(tipsAt, 0.0) << "no notice page";
  EXPECT_TRUE(homeUnderCover) << "the home scene arrives under the loading screen's cover";

  // The loading screen has removed itself; the home scene is on and the splash is gone.
  EXPECT_FALSE(LoadingScene::Loading);
  EXPECT_EQ(GameObject::Find("LoadingScene"), nullptr);
  EXPECT_EQ(Active(), "HomeScene");
  EXPECT_NE(GameObject::Find("HomeScene"), nullptr);
  EXPECT_NE(GameObject::Find("Canvas/popupLayer"), nullptr);
  EXPECT_EQ(GameObject::Find("SplashNode"), nullptr);
  EXPECT_EQ(GameApplication::Instance(), app) << "the application object outlives the splash";
  EXPECT_EQ(MoreGameManager::Instance(), app->GetComponent<MoreGameManager>());
  EXPECT_EQ(logins, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, SplashChannelTest,
    ::testing::Values(
        // No tag: the first row, the maker's logo alone and no notice.
        Case{Channel{"", false, true}, 3.0},
        // Nothing at all: an empty logo page still lasts 3 s, then home at once.
        Case{kSilent, 3.0},
        // The health notice alone adds its page of 2 s.
        Case{kHealthOnly, 5.0},
        // The shipped store channel: its logo and the maker's, the badge and both notices.
        Case{Channel{"kavrok", true, true, false, false, false, true, true, true}, 5.0},
        Case{kEverything, 5.0}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(*info.param.channel.tag ? info.param.channel.tag : "untagged");
    });

// Starting the game twice on the same stored settings changes none of them:
// the first start writes its defaults, the second finds them and the
// player's own values and keeps all of them as they are.
TEST_F(SplashTest, ASecondStartKeepsEveryStoredValue) {
  // A player's values from earlier sessions.
  engine::Prefs::SetString(VoskApplicationStandaloneImp::kAppTagPreference, "kavrok");
  engine::Prefs::SetInt("coin", 4321);
  engine::Prefs::SetInt("IsTapticImpactOpened", 0);
  engine::Prefs::SetInt("IsBackgroundMute", 1);
  engine::Prefs::SetInt("max_level_index", 2);
  engine::Prefs::Save();

  ASSERT_TRUE(StartToHome());
  EXPECT_EQ(engine::Prefs::GetInt("coin"), 4321);
  EXPECT_FALSE(GameApplication::Instance()->IsTapticImpactOpened());
  ASSERT_TRUE(engine::Prefs::Save());
  const fs::path file = engine::Prefs::Store().file();
  const auto first = StoredValues(file);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.at("coin"), StoredValues(file).at("coin"));

  Restart();
  ASSERT_TRUE(StartToHome());
  ASSERT_TRUE(engine::Prefs::Save());
  const auto second = StoredValues(engine::Prefs::Store().file());
  EXPECT_EQ(second, first);
  ASSERT_TRUE(second.count("coin"));
  EXPECT_EQ(second.at("coin"), "0:4321");
  EXPECT_EQ(second.at("IsTapticImpactOpened"), "0:0");
}

}  // namespace

namespace {

// A channel table with no rows (a broken install): a log line, an empty
// logo page and the home scene after 3 s, as for a channel that shows nothing.
TEST_F(SplashTest, WithoutAnyChannelRowTheGameStillReachesHome) {
  std::ofstream(root->path() / "Tables" / "DifferenceTemplate.txt", std::ios::trunc) << "";
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScene"));
  EXPECT_EQ(GameManager::difference(), nullptr);
  EXPECT_EQ(logs->Count("SplashNode: no channel row"), 1u);
  GameObject* splash = GameObject::Find("SplashNode");
  ASSERT_NE(splash, nullptr);
  for (const char* name : {"rightAge", "kavrokLogo", "plontarisLogo", "maroscaLogo", "wickerbayLogo", "fenwynLogo"})
    EXPECT_FALSE(VoskUtils::FindGameObjectByNameInAllChildren(splash, name)->activeSelf()) << name;
  const double start = Now();
  while (!LoadingScene::Loading && Now() - start < 10.0) Step();
  EXPECT_NEAR(Now() - start, 3.0, 0.05);
  while (LoadingScene::Loading && Now() - start < 10.0) Step();
  EXPECT_EQ(Active(), "HomeScene");
}

}  // namespace
