// Every text of both string tables laid out in the labels that show it, at
// the 720 x 1280 screen with the real fonts: no line wider than its label,
// no word broken, no line cut off by the label's height, no glyph off the
// screen. Labels named "@key" show their key; the others are filled by code,
// and the table below names what each can show.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "battle_ui/GuideTips.h"
#include "data/Attribute.h"
#include "data/ConfigManager.h"
#include "data/GameManager.h"
#include "data/Tables.h"
#include "dialogs/AlertTips.h"
#include "dialogs/Tips.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Platform.h"
#include "engine/res/Resources.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Text.h"
#include "frame/CustomExtension.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Screenshot.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;
// SetUp gives the offscreen backend and the platform the same 720 x 1280 as literals, so the sizes
// have to change together: Fits and onScreen compare world coordinates with these two.
constexpr float kScreenW = 720.f, kScreenH = 1280.f;

// The texts a code-filled label can show, in the language loaded now.
using Texts = std::function<std::vector<std::string>()>;

// Calls `text` on the rows of T::Dic() and drops empty results, so a row without a text is skipped
// rather than laid out. A table that yields nothing at all gives an empty list, which the test of
// the code-filled labels reports as a failure.
template <class T, class F>
std::vector<std::string> EachRow(F&& text) {
  std::vector<std::string> out;
  for (const T* row : T::Dic()) {
    std::string s = text(row);
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}
// A row's string reference may be null; it then counts as an empty text, which EachRow leaves out.
std::string TextOf(const StringTemplate* s) { return s ? s->text : std::string(); }
// Wide stand-ins for the values formatted into texts.
std::vector<std::string> Keys(std::initializer_list<const char*> keys) {
  std::vector<std::string> out;
  // Two arguments are passed whichever key is asked for, so one helper serves the whole table. The
  // text comes out in the language in force at the call, so the list must not be kept across
  // UseLanguage.
  for (const char* k : keys) out.push_back(GameManager::GetText(k, {TextArg(88), TextArg(88)}));
  return out;
}
// The level suffix is part of what the label must hold, so it is added before measuring. It also
// makes the string non-empty, so EachRow keeps a row here even when its name is missing.
std::vector<std::string> HeroCardNames() {
  return EachRow<PlayerCardTemplate>([](auto* c) { return TextOf(c->name) + "  Lv.10"; });
}

// One label and the source of its texts. `texts` is a function and not a ready list because the
// table is built once while the language changes between passes; it has to be called after
// UseLanguage.
struct CodeLabel {
  const char* templatePath;
  const char* node;
  Texts texts;
};

const std::vector<CodeLabel>& CodeLabels() {
  // Built on the first call and shared by both languages. That works because it holds just paths,
  // node names and functions, with no text or table row kept from an earlier load.
  static const std::vector<CodeLabel> labels = {
      {"UI/Prefabs/GameScene31PanelCardItem", "name", [] { return EachRow<CardTemplate>([](auto* c) { return TextOf(c->name); }); }},
      {"UI/Prefabs/GameScene31PanelCardItem", "desc", [] { return EachRow<CardTemplate>([](auto* c) { return CustomExtension::Description(c); }); }},
      {"UI/Prefabs/GameScene31PanelCardItem", "newTag", [] { return Keys({"@2055"}); }},
      {"UI/Prefabs/GameScene31Panel", "tips", [] { return EachRow<SkillTemplate>([](auto* s) { return TextOf(s->description); }); }},
      {"UI/Prefabs/GameScene31Panel", "randomTimes", [] { return Keys({"@2060"}); }},
      {"UI/Prefabs/GameScene31Panel", "randomGetfreeTimes", [] { return Keys({"@2025"}); }},
      {"UI/Prefabs/GameSceneContinue", "rebornText", [] { return Keys({"@4002"}); }},
      {"UI/Prefabs/GameSceneResultSucceed", "level", [] { return Keys({"@2027"}); }},
      {"UI/Prefabs/GameSceneResultFailed", "level", [] { return Keys({"@2027"}); }},
      {"UI/Prefabs/HomeSceneLevelChestRewardsItem", "title", [] { return Keys({"@2073", "@2074"}); }},
      {"UI/Prefabs/HomeSceneLevelChestRewardsItem", "getfreeRewardDesc",
       [] {
         return EachRow<LevelChestRewardsTemplate>([](auto* c) {
           // The emptiness test must stand before front(), which is undefined on an empty list. A
           // row with no first attribute gives "" and so drops out of EachRow.
           return c->relatedAttributeList.empty() || !c->relatedAttributeList.front()
                      ? std::string()
                      : CustomExtension::IncrementDescription(c->relatedAttributeList.front(), 0.25f);
         });
       }},
      {"UI/Prefabs/HomeSceneLevelPage", "name", [] { return EachRow<LevelTemplate>([](auto* l) { return TextOf(l->name); }); }},
      {"UI/Prefabs/HomeSceneLevelPage", "levelDescription",
       [] { return EachRow<LevelTemplate>([](auto* l) { return TextOf(l->description); }); }},
      {"UI/Prefabs/HomeSceneLevelPage", "lockInfo", [] { return Keys({"@2029"}); }},
      {"UI/Prefabs/HomeSceneLevelPage", "maxgametime", [] { return Keys({"@2056", "@2057"}); }},
      {"UI/Prefabs/HomeSceneLevelPage", "newText", [] { return Keys({"@2055"}); }},
      {"UI/Prefabs/HomeSceneLevelPage", "lastPlayText", [] { return Keys({"@2054"}); }},
      {"UI/Prefabs/HomeScenePageItem", "Text", [] { return EachRow<HomeCapacityTemplate>([](auto* h) { return TextOf(h->name); }); }},
      {"UI/Prefabs/HomeScenePlayerPage", "name", [] { return EachRow<PlayerTemplate>([](auto* p) { return TextOf(p->name); }); }},
      {"UI/Prefabs/HomeScenePlayerPage", "upgradeLevel", [] { return Keys({"@2017"}); }},
      {"UI/Prefabs/HomeScenePlayerPage", "upgradeLevelNext", [] { return Keys({"@2017"}); }},
      {"UI/Prefabs/HomeScenePlayerPageCardItem", "tagTxt", [] { return EachRow<PlayerCardTemplate>([](auto* c) { return TextOf(c->tag); }); }},
      {"UI/Prefabs/HomeScenePlayerPageCardItem", "level", [] { return Keys({"@5031"}); }},
      {"UI/Prefabs/HomeScenePlayerPageCardItem", "unlockDescription", [] { return Keys({"@4016"}); }},
      {"UI/Prefabs/PlayerCardUpgradePanel", "name", HeroCardNames},
      {"UI/Prefabs/PlayerCardUpgradePanel", "description",
       [] { return EachRow<PlayerCardTemplate>([](auto* c) { return TextOf(c->description); }); }},
      {"UI/Prefabs/PlayerCardUpgradePanel", "lockDescription", [] { return Keys({"@4012"}); }},
      {"UI/Prefabs/HomeSceneTalentPage", "infoName", [] { return EachRow<TalentFieldTemplate>([](auto* t) { return TextOf(t->name); }); }},
      {"UI/Prefabs/HomeSceneTalentPage", "infoDescription",
       [] { return EachRow<TalentFieldTemplate>([](auto* t) { return TextOf(t->description); }); }},
      {"UI/Prefabs/SettingPopupPanel", "version", [] { return Keys({"@5002"}); }},
  };
  return labels;
}

// What the toast shows in the game.
std::vector<std::string> ToastTexts() {
  std::vector<std::string> out = Keys({"@1004", "@1005", "@2068", "@11004", "@4012", "@2016", "@5032", "@5034"});
  // The name is put into the sentence before measuring, since a toast wraps as a whole: the
  // longest card name is tried together with the words around it.
  for (const auto& name : EachRow<PlayerCardTemplate>([](auto* c) { return TextOf(c->name); }))
    out.push_back(GameManager::GetText("@2069", {TextArg(name)}));
  for (const auto& name : EachRow<HomeCapacityTemplate>([](auto* h) { return TextOf(h->name); }))
    out.push_back(GameManager::GetText("@5033", {TextArg(name)}));
  return out;
}

class TextFitTest : public testing_support::EngineTest {
 protected:
  // The base fixture comes first, then the backend and screen size, and the canvas last, so that
  // the canvas is created with the 720 x 1280 screen in place. The forced update lays it out
  // before Lay stretches a holder over it.
  void SetUp() override {
    EngineTest::SetUp();
    Backend::Install(sdl::CreateOffscreen(720, 1280));
    Platform::SetScreenSize(720, 1280);
    canvas = GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    Canvas::ForceUpdateCanvases();
  }
  // The time scale, the language override and the loaded tables are reached through static calls
  // and would outlive this fixture, so they are put back before the base class tears down. Without
  // this a later test could start in Chinese.
  void TearDown() override {
    Time::SetTimeScale(1.f);
    Platform::SetLanguageOverride("en");
    ConfigManager::Reset();
    EngineTest::TearDown();
  }
  // The override goes first: whatever is loaded after the reset then sees the new language. Texts
  // fetched before this call stay in the old one.
  static void UseLanguage(const char* code) {
    Platform::SetLanguageOverride(code);
    ConfigManager::Reset();
  }

  // A template's objects under the canvas without their behaviour running:
  // the holder stays inactive, so nothing wakes.
  GameObject* Lay(const std::string& path) {
    GameObject* holder = GameObject::Create("holder", canvas->transform(), false);
    RectTransform* rt = holder->rectTransform();
    if (rt) {
      // Anchors at opposite corners with a zero size delta make the holder exactly as large as the
      // canvas, so the template's own anchors resolve against the full screen.
      rt->SetAnchors({0.f, 0.f}, {1.f, 1.f});
      rt->SetSizeDelta({0.f, 0.f});
    }
    GameObject* go = engine::Instantiate(path, holder->transform());
    // An EXPECT, since gtest's ASSERT cannot be used in a function that returns a value. The
    // callers test for null and go on with the next template.
    EXPECT_NE(go, nullptr) << path;
    return go;
  }

  // Shows `text` in `label` and checks that it fits; "" when it does.
  static std::string Fits(Text& label, const std::string& text) {
    // Which children of a row of buttons show is the page's choice: the
    // label's own stands alone in its row, as a page shows one at a time.
    for (Transform* t = label.transform(); t && t->parent(); t = t->parent())
      if (t->parent()->gameObject()->GetComponent<GridLayoutGroup>())
        for (Transform* sibling : t->parent()->children()) sibling->gameObject()->SetActive(sibling == t);
    label.SetText(text);
    // The layout has to run after SetText and after the sibling changes above, because shown() is
    // read straight afterwards and must describe this text in this box.
    Canvas::ForceUpdateCanvases();
    const Text::Shown s = label.shown();
    // With no width there is nothing to compare with the box or the screen, so the text counts as
    // fitting.
    if (s.quad.width <= 0.f) return "";
    const Rect box = label.rectTransform()->rect();
    // Faults are gathered rather than returned at the first one, so a single failure message tells
    // all that is wrong with the text.
    std::string fault;
    if (s.wordCut) fault += " a word is broken;";
    if (s.droppedLines) fault += " " + std::to_string(s.droppedLines) + " line(s) cut off by the height;";
    // Half a unit of slack absorbs rounding in the layout: in a box 200 wide, a line of 200.4
    // passes and one of 200.6 is reported.
    if (s.widestLine > box.width + 0.5f)
      fault += " a line is " + std::to_string(s.widestLine) + " wide in a box of " + std::to_string(box.width) + ";";
    // The quad is in the label's own space. Its opposite corners are taken to world space, where
    // the position and scale of the parents count and where the canvas spans 0 to 720 and 0 to
    // 1280.
    const Vector3 a = label.transform()->TransformPoint({s.quad.x, s.quad.y, 0.f});
    const Vector3 b = label.transform()->TransformPoint({s.quad.xMax(), s.quad.yMax(), 0.f});
    // Min and max are taken over both corners because a mirrored or turned parent can swap them.
    // The slack is again 0.5: a right edge at 720.4 passes, one at 720.6 does not.
    if (std::min(a.x, b.x) < -0.5f || std::max(a.x, b.x) > kScreenW + 0.5f || std::min(a.y, b.y) < -0.5f ||
        std::max(a.y, b.y) > kScreenH + 0.5f)
      fault += " glyphs fall off the screen;";
    return fault;
  }

  GameObject* canvas = nullptr;
};

std::vector<std::string> TemplatePaths() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(testing_support::AssetsDir() / "UI" / "Prefabs")) {
    std::string name = e.path().filename().string();
    const std::string suffix = ".prefab.json";
    // Strictly longer than the suffix, so a file named just ".prefab.json" gives no empty name.
    // "GameScene31Panel.prefab.json" has 28 characters, 12 of them suffix; the first 16 remain and
    // become "UI/Prefabs/GameScene31Panel", the form Lay takes.
    if (name.size() > suffix.size() && name.ends_with(suffix))
      out.push_back("UI/Prefabs/" + name.substr(0, name.size() - suffix.size()));
  }
  // A directory iterator has no fixed order; sorting keeps the order of checks and failure
  // messages the same between machines.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(TextFitTest, EveryKeyedLabelOfEveryTemplateFitsInBothLanguages) {
  int checked = 0;
  for (const char* language : {"en", "zh_CN"}) {
    UseLanguage(language);
    for (const std::string& path : TemplatePaths()) {
      GameObject* root = Lay(path);
      if (!root) continue;
      // The argument asks for inactive objects too. It is needed here, since Lay keeps the
      // template under an inactive holder.
      for (Text* label : root->GetComponentsInChildren<Text>(true)) {
        const std::string& key = label->gameObject()->name();
        // The object's name doubles as its string key; the emptiness test guards the look at the
        // first character.
        if (key.empty() || key[0] != '@') continue;
        const std::string fault = Fits(*label, GameManager::GetText(key, {TextArg(88), TextArg(88)}));
        EXPECT_EQ(fault, "") << language << " " << path << " " << key << ": \"" << label->text() << "\"";
        ++checked;
      }
    }
  }
  // Keeps the test from passing with little or nothing checked, for instance when templates do not
  // load. A label counts once per language, so 76 labels are enough to pass.
  EXPECT_GT(checked, 150);
}

TEST_F(TextFitTest, EveryTextCodePutsInALabelFitsInBothLanguages) {
  for (const char* language : {"en", "zh_CN"}) {
    UseLanguage(language);
    for (const CodeLabel& c : CodeLabels()) {
      GameObject* root = Lay(c.templatePath);
      if (!root) continue;
      auto* label = VoskUtils::FindComponent<Text>(root, c.node);
      // ASSERT ends the test here because the label is dereferenced below.
      ASSERT_NE(label, nullptr) << c.templatePath << " has no label " << c.node;
      const std::vector<std::string> texts = c.texts();
      // An empty list would let the loop below pass without a single check.
      EXPECT_FALSE(texts.empty()) << c.templatePath << " " << c.node;
      for (const std::string& text : texts)
        EXPECT_EQ(Fits(*label, text), "") << language << " " << c.templatePath << " " << c.node << ": \"" << text << "\"";
    }
  }
}

// The banners size themselves to their text: each showing is checked in the
// box the banner gave itself, which must itself stay on the screen.
TEST_F(TextFitTest, TheHintToastAndAlarmFitTheScreenWithEveryText) {
  // GetWorldCorners starts at the bottom left and goes round, so corners 0 and 2 are opposite ones
  // and suffice for the four bounds of an upright box.
  auto onScreen = [](GameObject* go) {
    Vector3 corners[4];
    go->rectTransform()->GetWorldCorners(corners);
    return corners[0].x >= -0.5f && corners[2].x <= kScreenW + 0.5f && corners[0].y >= -0.5f &&
           corners[2].y <= kScreenH + 0.5f;
  };
  for (const char* language : {"en", "zh_CN"}) {
    UseLanguage(language);
    for (const std::string& hint : Keys({"@3007", "@3008"})) {
      GuideTips::Show("fit", hint);
      Step(70);  // past the shake
      GameObject* banner = GuideTips::current()->gameObject();
      EXPECT_EQ(Fits(*VoskUtils::FindComponent<Text>(banner, "Text"), hint), "") << language << " hint: " << hint;
      EXPECT_TRUE(onScreen(banner)) << language << " hint: " << hint;
    }
    // Hidden by the same id it was shown with, before the toasts begin.
    GuideTips::Hide("fit");
    for (const std::string& toast : ToastTexts()) {
      Tips::Show(toast, 500.f, 2.f, nullptr);
      Step(30);  // slid in
      GameObject* box = Tips::current()->gameObject();
      EXPECT_EQ(Fits(*VoskUtils::FindComponent<Text>(box, "Text"), toast), "") << language << " toast: " << toast;
      EXPECT_TRUE(onScreen(box)) << language << " toast: " << toast;
    }
    for (const std::string& alarm : Keys({"@3010", "@3011", "@3012"})) {
      AlertTips::Show("icon_heart", alarm, Color{0.8f, 0.2f, 0.2f, 1.f});
      Step(30);  // popped in
      GameObject* banner = AlertTips::current()->gameObject();
      EXPECT_EQ(Fits(*VoskUtils::FindComponent<Text>(banner, "desc"), alarm), "") << language << " alarm: " << alarm;
    }
    // Lets this language's banners run out before the tables are reset for the next one.
    Step(400);  // the banners end
  }
}

// Drawn: the first-run hint and the huge-wave alarm, in both languages. The
// letters of each stay clear of the screen's edges, and the long ones take
// two lines rather than running off.
TEST_F(TextFitTest, TheHintAndTheAlarmDrawWithinTheScreen) {
  using testing_support::CountPixels;
  // Bright in the first two channels; the third is ignored, so white (255, 255, 255) and yellow
  // (255, 255, 0) both count as letters.
  auto letters = [](const uint8_t* p) { return p[0] > 200 && p[1] > 190; };
  // Rows of the picture holding letters between y0 and y1.
  auto rowsWithLetters = [&](const PixelBuffer& px, int y0, int y1) {
    int rows = 0;
    // Each row is a band one pixel high across the full width and counts once, however many letter
    // pixels it holds. Blank rows between two lines of text add nothing.
    for (int y = y0; y < y1; ++y) rows += CountPixels(px, 0, y, px.width, y + 1, letters) > 0 ? 1 : 0;
    return rows;
  };
  for (const char* language : {"en", "zh_CN"}) {
    UseLanguage(language);
    GuideTips::Show("collect", GameManager::GetText("@3007"));
    Step(70);
    PixelBuffer px = testing_support::SaveScreenshot(std::string("TextFit_hint_") + language);
    EXPECT_GT(CountPixels(px, 0, 250, 720, 360, letters), 800) << language;
    // The strips are 20 pixels wide at either side and reach from row 200 to 400, beyond the rows
    // where the letters are counted, so a hint that sits a little higher or lower is still caught.
    EXPECT_EQ(CountPixels(px, 0, 200, 20, 400, letters) + CountPixels(px, 700, 200, 720, 400, letters), 0)
        << language << ": the hint touches the screen's edge";
    EXPECT_GT(rowsWithLetters(px, 250, 360), 40) << language << ": the hint takes two lines";
    // The hint's rows, 250 to 360, overlap the alarm's, 290 to 390, so it must be gone before the
    // second picture or its letters would be counted there.
    GuideTips::Hide("collect");

    AlertTips::Show("icon_heart", GameManager::GetText("@3010"), Color{0.2f, 0.2f, 0.6f, 1.f});
    Step(30);
    // The light that sweeps over the strip is parked off it: only letters are bright.
    Tween::Kill(UGUIMaterial::fluxay().get());
    // Set after the tween is killed, or the tween could write its own value over it in the next
    // step.
    UGUIMaterial::fluxay()->SetFloat("_FluxayOffset", 1.f);
    // One step so that the picture is drawn with the new offset.
    Step();
    px = testing_support::SaveScreenshot(std::string("TextFit_alarm_") + language);
    // The banner's middle is 300 above the screen's centre: rows 290 to 390.
    EXPECT_GT(CountPixels(px, 0, 290, 720, 390, letters), 500) << language;
    // Picture rows count down from the top: the centre is row 640, 300 above it is 340, and 50 to
    // either side gives 290 to 390. Within them the outer 20 columns must hold no letters.
    EXPECT_EQ(CountPixels(px, 0, 290, 20, 390, letters) + CountPixels(px, 700, 290, 720, 390, letters), 0) << language;
    Step(400);
  }
}

}  // namespace
