#include <cstdlib>
#include <filesystem>

#include "data/GameManager.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/GameApplication.h"
#include "frame/ScrollRectSwapper.h"
#include "frame/VoskUtils.h"
#include "tests/frame/FrameTest.h"
#include "tests/frame/ServicesFake.h"
#include "tests/support/Screenshot.h"

using namespace engine;

namespace {

// A list cell of the fixture: "Level N" and its reward in the short form.
class LevelCell : public Component {
  SK_COMPONENT(LevelCell, Component)
 public:
  CC_NODE(label)
  CC_COMPONENT(label, Text)
  CC_NODE(value)
  CC_COMPONENT(value, Text)
  static void RegisterMethods(MethodBuilder<LevelCell>& b) { b.Add("OnCellDataChanged", &LevelCell::OnCellDataChanged); }
  void OnCellDataChanged(const MessageArg& a) {
    const int* const* level = std::any_cast<int*>(&a);
    if (!level) return;
    cclabel_Text()->SetText(GameManager::GetText("@2027", {**level}));
    ccvalue_Text()->SetText(CustomExtension::KM(**level * 1550));
  }
};

class FramePanelScreenshotTest : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    CopyAssets("Sounds");
    namespace fs = std::filesystem;
    fs::create_directories(root_->path() / "UI" / "Prefabs");
    for (const char* name : {"FramePanel", "FrameCell"})
      fs::copy(testing_support::FixturesDir() / "frame" / (std::string(name) + ".prefab.json"),
               root_->path() / "UI" / "Prefabs");
    services = frame_test::ServicesFake::Start();
    GameApplication::Instance();
  }
  void TearDown() override {
    frame_test::ServicesFake::Stop();
    FrameTest::TearDown();
  }
  static bool Near(const uint8_t* p, int r, int g, int b, int tol = 8) {
    return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
  }
  // Bright pixels (text ink) in a rectangle of the top-down picture.
  static int Ink(const PixelBuffer& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += px.At(x, y)[0] > 200 && px.At(x, y)[1] > 200 && px.At(x, y)[2] > 200;
    return n;
  }
  std::shared_ptr<frame_test::ServicesFake> services;
  int levels[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};
}  // namespace

TEST_F(FramePanelScreenshotTest, TheFixturePanelDrawsItsPartsHeadless) {
  GameObject* canvas = VoskUtils::Instantiate("UI/Prefabs/FramePanel");
  ASSERT_NE(canvas, nullptr);
  GameManager::FitText(canvas);
  auto* coins = VoskUtils::FindComponent<Text>(canvas, "coins");
  auto* stamina = VoskUtils::FindComponent<Text>(canvas, "stamina");
  ASSERT_NE(coins, nullptr);
  coins->SetText(CustomExtension::KM(12345));
  stamina->SetText(CustomExtension::KM(28) + "/30");
  CustomExtension::Display(VoskUtils::FindComponent<Image>(canvas, "starOn"), 0.3f, false, 0.f);
  CustomExtension::Gray(VoskUtils::FindComponent<Image>(canvas, "starLocked"));

  auto* list = VoskUtils::FindComponent<ScrollRectSwapper>(canvas, "list");
  ASSERT_NE(list, nullptr);
  list->onCreateCellItem = [] {
    GameObject* cell = VoskUtils::Instantiate("UI/Prefabs/FrameCell");
    if (cell) cell->AddComponent<LevelCell>();
    return cell;
  };
  for (int& l : levels) list->Add(&l);
  auto* held = VoskUtils::FindComponent<CustomButton>(canvas, "held");
  ASSERT_NE(held, nullptr);
  Step(20);  // layout, the list's cells, half of the pulse
  // A 400-high view of 110-high cells after 10 of head space: lines -1 to 3,
  // so entries 0 to 3.
  EXPECT_EQ(list->cells().size(), 4u);
  Input::InjectPointerDown({495, 270});  // press the second button and hold it
  Step(10);
  EXPECT_TRUE(held->touched());
  CustomExtension::Flash(VoskUtils::FindComponent<Image>(canvas, "starFlash"), 1.f);

  Backend::Install(sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(Backend::renderer().drawsPixels());
  Step();
  PixelBuffer px;
  ASSERT_TRUE(Backend::renderer().ReadPixels(px));
  ASSERT_EQ(px.width, 720);
  ASSERT_EQ(px.height, 1280);
  EXPECT_TRUE(ImageCodec::WritePng(px, testing_support::ScreenshotDir() / "frame_panel.png"));

  EXPECT_TRUE(Near(px.At(4, 640), 0x1b, 0x22, 0x33)) << "the background";
  // The title, filled from the string table, and the coin counter's short number.
  EXPECT_GT(Ink(px, 200, 245, 520, 300), 300);
  int gold = 0;
  for (int y = 50; y < 90; ++y)
    for (int x = 130; x < 330; ++x) gold += px.At(x, y)[0] > 200 && px.At(x, y)[1] > 180 && px.At(x, y)[2] < 160;
  EXPECT_GT(gold, 150) << "12.35K in gold";
  // The locked star is gray; the flashed one is brighter than the pulsing one.
  const uint8_t* locked = px.At(510, 375);
  EXPECT_NEAR(locked[0], locked[1], 3);
  EXPECT_NEAR(locked[1], locked[2], 3);
  const uint8_t* flashed = px.At(360, 380);
  const uint8_t* pulsing = px.At(210, 380);
  EXPECT_GT(flashed[0] + flashed[1] + flashed[2], pulsing[0] + pulsing[1] + pulsing[2]);
  // Every visible line of the list has a cream cell with its dark label.
  for (int line = 0; line < 3; ++line) {
    int top = 480 + line * 110;
    EXPECT_TRUE(Near(px.At(400, top + 10), 0xf3, 0xea, 0xd8, 24)) << "line " << line;
    int dark = 0;
    for (int y = top + 25; y < top + 70; ++y)
      for (int x = 205; x < 340; ++x) dark += px.At(x, y)[0] < 110 && px.At(x, y)[1] < 110;
    EXPECT_GT(dark, 100) << "line " << line;
  }
  EXPECT_TRUE(Near(px.At(360, 868), 0x43, 0x53, 0x80, 40)) << "the fourth cell is cut at the list's mask";
  // The held button is tinted gray: about half as bright as it is drawn.
  const uint8_t* playPx = px.At(225 - 100, 1010);
  const uint8_t* heldPx = px.At(495 - 100, 1010);
  EXPECT_GT(playPx[1], 120) << "the green button";
  EXPECT_LT(heldPx[0] + heldPx[1] + heldPx[2], 300) << "the pressed blue button";
  Input::InjectPointerUp({495, 270});
  Step();
}
