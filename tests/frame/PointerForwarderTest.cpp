/*
 * Sends simulated touches through the UI and checks what two pointer components make of them.
 * UGUIEvent turns them into events, which the recorder writes down in order. ScrollRectDrag makes
 * a list cell that tints, clicks and plays a sound when tapped, but passes drags on to the list
 * around it. The sound classes keep static state, so the fixture resets them before and after each
 * test.
 */
#include <filesystem>

#include "engine/ui/ScrollRect.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/Sound2DKey2AudioProxy.h"
#include "frame/UGUIEvent.h"
#include "tests/engine/ui/UiTest.h"

using namespace engine;

namespace {
class PointerForwarderTest : public ui_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
  }
  void TearDown() override {
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
    UiTest::TearDown();
  }
  UGUIEvent* Recorder(GameObject* go) {
    auto* e = go->AddComponent<UGUIEvent>();
    e->onPointerDown.Add([this](PointerEventData&) { seen.push_back("down"); });
    // Compares the sender with the component itself, so an event that named another one would show
    // up in the record.
    e->onPointerDownWithSender.Add([this, e](PointerEventData&, UGUIEvent* s) {
      seen.push_back(s == e ? "downWithSender" : "wrong sender");
    });
    e->onBeginDrag.Add([this](PointerEventData&) { seen.push_back("begin"); });
    e->onDrag.Add([this](PointerEventData&) {
      // A drag raises this event as often as the pointer moves, so repeats in a row are written
      // once and the expected sequence does not depend on the number of moves.
      if (seen.empty() || seen.back() != "drag") seen.push_back("drag");
    });
    e->onEndDrag.Add([this](PointerEventData&) { seen.push_back("end"); });
    e->onPointerUp.Add([this](PointerEventData&) { seen.push_back("up"); });
    e->onClick.Add([this](PointerEventData&) { seen.push_back("click"); });
    return e;
  }
  std::vector<std::string> seen;
};
using Seq = std::vector<std::string>;
}  // namespace

TEST_F(PointerForwarderTest, AClickIsAReleaseWithNoDragWhereverItHappens) {
  Recorder(Box("area", {360, 640}, {200, 200})->gameObject());
  Tap({360, 640});
  EXPECT_EQ(seen, (Seq{"down", "downWithSender", "up", "click"}));

  seen.clear();
  Drag({360, 640}, {360, 700});
  // The release comes before the end of the drag, and no click follows.
  EXPECT_EQ(seen, (Seq{"down", "downWithSender", "begin", "drag", "up", "end"})) << "a drag is no click";

  seen.clear();
  Recorder(Box("dot", {100, 100}, {10, 10})->gameObject());
  Down({100, 100});
  // The pointer moves 8 units from where it was pressed. That leaves the dot but starts no drag,
  // so the release still counts as a click.
  Up({108, 100});  // outside the 10-wide dot, inside the drag threshold
  EXPECT_EQ(seen, (Seq{"down", "downWithSender", "up", "click"}));
}

TEST_F(PointerForwarderTest, ListCellsTintOnPressClickWithASoundAndPassDragsToTheList) {
  // Sounds: the player and the table's lookups.
  std::filesystem::path sounds = testing_support::AssetsDir() / "Sounds";
  // Stops here if the sound files are absent, since the check for the click sound depends on them.
  ASSERT_TRUE(std::filesystem::exists(sounds));
  auto* player = GameObject::Create("player");
  player->AddComponent<Sound2D>();
  SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;

  GameObject* view = Rect("view", {360, 640}, {400, 300});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Unrestricted;
  GameObject* content = Rect("content", {360, 640}, {400, 1000}, view);
  scroll->content = content->rectTransform();
  Image* cellImage = Box("cell", {360, 640}, {300, 100}, content);
  auto* cell = cellImage->gameObject()->AddComponent<ScrollRectDrag>();
  cell->graphic = cellImage;
  int clicks = 0;
  cell->onClick.Add([&] { ++clicks; });
  // The cell finds the list among its parents; this frame lets it do so before the lookup is
  // checked.
  Step();
  EXPECT_EQ(cell->scrollRect(), scroll);

  Down({360, 640});
  EXPECT_TRUE(cell->pressed());
  // The tint fades over several frames, so the colour is read only after six of them, here and
  // after each release.
  Step(6);
  EXPECT_NEAR(cellImage->color().r, 0.5f, 0.01f) << "pressed cells turn gray";
  Up({360, 640});
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(SampleSound2D::QueryEffect("2001"), nullptr) << "the click sound";
  Step(6);
  EXPECT_NEAR(cellImage->color().r, 1.f, 0.01f);

  // Ends the sound of the first click, so that finding none later means the drag did not play one.
  SampleSound2D::StopAllEffect();
  Vector2 before = content->rectTransform()->anchoredPosition();
  Down({360, 640});
  Move({360, 660});
  // Once the movement has become a drag, the cell gives up its press. The release then neither
  // clicks nor plays a sound, and the tint goes back to full colour.
  EXPECT_FALSE(cell->pressed()) << "a drag is no press";
  Move({360, 700});
  Up({360, 700});
  Step(6);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(SampleSound2D::QueryEffect("2001"), nullptr);
  EXPECT_NEAR(cellImage->color().r, 1.f, 0.01f);
  EXPECT_GT(content->rectTransform()->anchoredPosition().y, before.y + 30.f) << "the list scrolled";

  // A touch stops a gliding list.
  scroll->SetVelocity({0, 500});
  // The touch lands on the cell, which has to hand the press on to the list for its velocity to
  // drop to zero.
  Down({360, 700});
  EXPECT_EQ(scroll->velocity(), Vector2(0, 0));
  Up({360, 700});
}
