/*
 * Sends simulated touches through the event system and checks which objects are told what, and in
 * which order. Touches are given at screen positions in pixels, and recorders on the touched
 * objects write into one shared list, so the order across objects is visible too. Other tests put
 * buttons, scroll views, sliders and toggles in the same path and watch their callbacks, values
 * and positions. The last one destroys objects from inside their own handlers, in the middle of a
 * gesture.
 */
#include <string>
#include <vector>

#include "engine/time/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "tests/engine/ui/UiTest.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask.h"

namespace {
using namespace engine;

// Writes down every pointer event it gets, with the objects the event names.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
  SK_COMPONENT(Recorder, Component)

 public:
  // The list belongs to the test and is set after the component is added; until then events are
  // dropped.
  std::vector<std::string>* log = nullptr;
  // Names from the latest drag event, copied as text so that they can be checked after the gesture
  // has ended.
  std::string enterName, pressName;
  void Note(const char* what) { if (log) log->push_back(name() + ":" + what); }
  void OnPointerDown(PointerEventData&) override { Note("down"); }
  void OnPointerUp(PointerEventData&) override { Note("up"); }
  void OnPointerClick(PointerEventData&) override { Note("click"); }
  void OnPointerEnter(PointerEventData&) override { Note("enter"); }
  void OnPointerExit(PointerEventData&) override { Note("exit"); }
  void OnBeginDrag(PointerEventData&) override { Note("begin"); }
  void OnDrag(PointerEventData& e) override {
    Note("drag");
    enterName = e.pointerEnter ? e.pointerEnter->name() : "";
    pressName = e.pointerPress ? e.pointerPress->name() : "";
  }
  void OnEndDrag(PointerEventData&) override { Note("end"); }
};

class EventSystemTest : public ui_test::UiTest {
 protected:
  Recorder* Record(GameObject* go) {
    auto* r = go->AddComponent<Recorder>();
    r->log = &events;
    return r;
  }
  // Recorders hold a bare pointer to this member, so one list keeps the order of arrival across
  // objects.
  std::vector<std::string> events;
};

// The second and third gestures expect no enter, because the pointer has not left the object since
// the first.
TEST_F(EventSystemTest, TapGivesDownUpAndClickAndDragPastTheThresholdGivesNoClick) {
  Record(Box("a", {360, 640}, {200, 200})->gameObject());
  Tap({360, 640});
  EXPECT_EQ(events, (std::vector<std::string>{"a:enter", "a:down", "a:up", "a:click"}));

  events.clear();
  // Within the threshold (10 px) a press is still a click.
  Down({360, 640});
  Move({366, 640});
  Up({366, 640});
  EXPECT_EQ(events, (std::vector<std::string>{"a:down", "a:up", "a:click"}));

  events.clear();
  Drag({360, 640}, {380, 640}, 2);
  // Two moves give one begin and two drags, so the move that begins the drag is also reported as
  // its first step. The release comes before the end of the drag, and no click follows although
  // the pointer is still over the object.
  EXPECT_EQ(events, (std::vector<std::string>{"a:down", "a:begin", "a:drag", "a:drag", "a:up", "a:end"}));
}

// On x, a covers 150 to 250 and b 450 to 550, so a single move leaves one, enters the other and
// passes the threshold. The gesture stays with a: b gets neither drag nor release.
TEST_F(EventSystemTest, ReleaseOutsideThePressedObjectGivesNoClickAndEventsNameBothObjects) {
  Recorder* a = Record(Box("a", {200, 640}, {100, 100})->gameObject());
  Record(Box("b", {500, 640}, {100, 100})->gameObject());
  Down({200, 640});
  Move({500, 640});
  Up({500, 640});
  // Enter and exit come with the move, before the drag it starts.
  EXPECT_EQ(events, (std::vector<std::string>{"a:enter", "a:down", "a:exit", "b:enter", "a:begin", "a:drag", "a:up",
                                              "a:end"}));
  EXPECT_EQ(a->enterName, "b");
  EXPECT_EQ(a->pressName, "a");
}

// Later siblings lie on top, so deaf would win at the centre if it were still a raycast target.
// The point at x 480 is within both 300-wide boxes but outside the mask, which ends at 410.
TEST_F(EventSystemTest, RaycastsHitTheTopMostTargetInsideItsMasks) {
  Image* under = Box("under", {360, 640}, {300, 300});
  GameObject* mask = Rect("mask", {360, 640}, {100, 100});
  mask->AddComponent<RectMask>();
  Box("inside", {360, 640}, {300, 300}, mask);
  Image* deaf = Box("deaf", {360, 640}, {50, 50});
  deaf->SetRaycastTarget(false);
  EventSystem* es = EventSystem::current();
  EXPECT_EQ(es->Raycast({360, 640}).gameObject->name(), "inside");
  // Outside the mask the masked child is not there: the one below is hit.
  EXPECT_EQ(es->Raycast({480, 640}).gameObject->name(), "under");
  EXPECT_FALSE(es->Raycast({100, 100}).isValid());
  // A group that lets raycasts through hides its subtree from them.
  mask->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  // No frame is stepped between these changes and the raycasts, so the hit test must read the
  // present state of groups and objects.
  EXPECT_EQ(es->Raycast({360, 640}).gameObject.get(), under->gameObject());
  // Inactive objects are not hit either.
  under->gameObject()->SetActive(false);
  EXPECT_FALSE(es->Raycast({360, 640}).isValid());
  // A canvas with a higher sorting order is on top of the others.
  GameObject* top = GameObject::Create("Top", nullptr, true);
  top->AddComponent<Canvas>()->sortingOrder = 5;
  Box("over", {360, 640}, {20, 20}, top);
  under->gameObject()->SetActive(true);
  EXPECT_EQ(es->Raycast({360, 640}).gameObject->name(), "over");
}

// Presses, selection and tints must work while game time stands still. Press and release are sent
// apart to read the state in between: selection and pressed tint come with the press, the click
// only with the release.
TEST_F(EventSystemTest, ButtonsClickAndSelectAtTimeScaleZero) {
  Time::SetTimeScale(0.f);
  Image* img = Box("btn", {360, 640}, {200, 100});
  auto* b = img->gameObject()->AddComponent<Button>();
  int clicks = 0;
  b->onClick.Add([&] { ++clicks; });
  Down({360, 640});
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), img->gameObject());
  EXPECT_EQ(img->tint(), b->colors.pressedColor);
  Up({360, 640});
  EXPECT_EQ(clicks, 1);
  // Not interactable (here through a group above): no click, the disabled tint.
  canvasObject->AddComponent<CanvasGroup>()->interactable = false;
  Tap({360, 640});
  EXPECT_EQ(clicks, 1);
  Step();
  EXPECT_EQ(img->tint(), b->colors.disabledColor);
  // Pressing nothing drops the selection.
  Tap({10, 10});
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
}

TEST_F(EventSystemTest, AButtonInsideAScrollViewLosesItsPressWhenTheListIsDragged) {
  GameObject* view = Box("view", {360, 640}, {400, 200})->gameObject();
  auto* scroll = view->AddComponent<ScrollRect>();
  GameObject* content = Rect("content", {360, 640}, {1200, 200}, view);
  scroll->content = Ref<RectTransform>(content->rectTransform());
  scroll->vertical = false;
  auto* b = Box("cellButton", {300, 640}, {100, 100}, content)->gameObject()->AddComponent<Button>();
  int clicks = 0;
  b->onClick.Add([&] { ++clicks; });
  float x0 = content->rectTransform()->anchoredPosition().x;
  Drag({300, 640}, {200, 640}, 4);
  EXPECT_EQ(clicks, 0);
  // The finger travels 100 pixels in four moves, but the content follows only from where the drag
  // begins, so the bound is looser than 100.
  EXPECT_LT(content->rectTransform()->anchoredPosition().x, x0 - 50.f);
  // The button has moved with the content, so its position is read anew for the tap.
  Tap({content->transform()->Find("cellButton")->position().x, 640});
  EXPECT_EQ(clicks, 1);
}

// With the time scale at zero, a glide on scaled time would not move at all, so movement after the
// release shows which clock it uses.
TEST_F(EventSystemTest, ScrollViewTakesDragsStartingOnItsCellsAndGlidesOnUnscaledTime) {
  Time::SetTimeScale(0.f);
  GameObject* view = Box("view", {360, 640}, {400, 200})->gameObject();
  view->AddComponent<RectMask>();
  auto* scroll = view->AddComponent<ScrollRect>();
  GameObject* content = Rect("content", {360, 640}, {400, 1000}, view);
  scroll->content = Ref<RectTransform>(content->rectTransform());
  scroll->horizontal = false;
  // With the pivot on the top edge, the anchored position tells where that edge is: 100 above the
  // centre of a view 200 high.
  content->rectTransform()->SetPivot({0.5f, 1.f});
  content->rectTransform()->SetAnchoredPosition({0, 100});  // its top at the view's top
  for (int i = 0; i < 5; ++i) Box("cell" + std::to_string(i), {360, 690 - 200.f * i}, {380, 180}, content);
  Step(2);
  Vector2 start = content->rectTransform()->anchoredPosition();
  // Up by 120 px over four frames, starting on a cell. The drag begins at
  // the first move (30 px, past the threshold) and follows the finger from there.
  Down({360, 640});
  for (int i = 1; i <= 4; ++i) Move({360, 640 + 30.f * i});
  // Four moves of 30 make 120; the first is spent on starting the drag, which leaves 90.
  EXPECT_NEAR(content->rectTransform()->anchoredPosition().y - start.y, 90.f, 1e-3f);
  Up({360, 760});
  Vector2 afterDrag = content->rectTransform()->anchoredPosition();
  EXPECT_GT(scroll->velocity().y, 0.f);
  Step(10);
  EXPECT_GT(content->rectTransform()->anchoredPosition().y, afterDrag.y);  // glides on
  // A press stops the glide at once.
  Down({360, 640});
  EXPECT_EQ(scroll->velocity(), (Vector2{0, 0}));
  Up({360, 640});

  // Pulled past the start it springs back.
  Drag({360, 640}, {360, 400}, 4);
  Step(180);
  EXPECT_NEAR(content->rectTransform()->anchoredPosition().y, start.y, 0.5f);
}

// The handlers are called directly, so no press, raycast or threshold is involved and the full 100
// pixels count. The content is 1600 wider than the view, so this move meets no edge.
TEST_F(EventSystemTest, CodeCanDriveAScrollViewsDrags) {
  GameObject* view = Box("view", {360, 640}, {400, 200})->gameObject();
  auto* scroll = view->AddComponent<ScrollRect>();
  GameObject* content = Rect("content", {360, 640}, {2000, 200}, view);
  scroll->content = Ref<RectTransform>(content->rectTransform());
  scroll->vertical = false;
  scroll->inertia = false;
  Vector2 s = content->rectTransform()->anchoredPosition();
  PointerEventData e(EventSystem::current());
  e.position = {500, 640};
  scroll->OnBeginDrag(e);
  e.position = {400, 640};
  scroll->OnDrag(e);
  scroll->OnEndDrag(e);
  EXPECT_NEAR(content->rectTransform()->anchoredPosition().x - s.x, -100.f, 1e-3f);
  EXPECT_FALSE(scroll->dragging());
  Vector2 n = scroll->normalizedPosition();
  scroll->SetHorizontalNormalizedPosition(1.f);
  EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 1.f, 1e-4f);
  EXPECT_GT(scroll->horizontalNormalizedPosition(), n.x);
}

// The slider spans x 160 to 560, so 260 is a quarter and 460 three quarters of its width. On a
// range of 0 to 10 that is 2.5 and 7.5.
TEST_F(EventSystemTest, SliderFollowsTheFingerAndReportsEveryChange) {
  GameObject* go = Box("slider", {360, 640}, {400, 40})->gameObject();
  GameObject* fill = Rect("fill", {360, 640}, {0, 0}, go);
  auto* s = go->AddComponent<Slider>();
  s->fillRect = Ref<RectTransform>(fill->rectTransform());
  std::vector<float> seen;
  s->onValueChanged.Add([&](float v) { seen.push_back(v); });
  // Raised first so that 4 lies within the range. The value does not change here, so nothing is
  // reported yet.
  s->SetMaxValue(10.f);
  s->SetValue(4.f);  // by code: reported too
  Drag({260, 640}, {460, 640}, 2);  // 25 % then to 75 %
  EXPECT_NEAR(s->value(), 7.5f, 1e-3f);
  EXPECT_NEAR(fill->rectTransform()->anchorMax().x, 0.75f, 1e-4f);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], 4.f);
  EXPECT_NEAR(seen[1], 2.5f, 1e-3f);  // the press itself moves the value
  s->SetMinValue(8.f);  // the range moves the value
  EXPECT_EQ(s->value(), 8.f);
  EXPECT_EQ(seen.back(), 8.f);
  size_t n = seen.size();
  s->SetValueWithoutNotify(9.f);
  // The silent setter has already stored 9, so this call changes nothing; the unchanged count
  // covers both calls.
  s->SetValue(9.f);
  EXPECT_EQ(seen.size(), n);
}

TEST_F(EventSystemTest, ToggleFlipsOnClick) {
  Image* bg = Box("toggle", {360, 640}, {100, 100});
  Image* check = Box("check", {360, 640}, {50, 50}, bg->gameObject());
  // The check mark lies over the middle of the box and would otherwise be hit before the toggle's
  // own image.
  check->SetRaycastTarget(false);
  auto* t = bg->gameObject()->AddComponent<Toggle>();
  t->graphic = Ref<Graphic>(check);
  std::vector<bool> seen;
  t->onValueChanged.Add([&](bool on) { seen.push_back(on); });
  Tap({360, 640});
  EXPECT_FALSE(t->isOn());
  EXPECT_FALSE(check->enabled());
  Tap({360, 640});
  EXPECT_TRUE(t->isOn());
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

// Destroys its own object when pressed.
class DestroyOnDown : public Component, public IPointerDownHandler {
  SK_COMPONENT(DestroyOnDown, Component)

 public:
  int* downs = nullptr;
  void OnPointerDown(PointerEventData&) override {
    // Counts first: the next call destroys this component with its object, so no member may be
    // touched after it.
    ++*downs;
    DestroyImmediate(gameObject());
  }
};

// Once an object is gone, the rest of its gesture must reach neither it nor another object in its
// place. The Ref handles turn false when their object is destroyed, and the recorder on the canvas
// would show any stray event.
TEST_F(EventSystemTest, AHandlerMayDestroyObjectsWhileEventsAreSent) {
  int clicks = 0;
  Image* a = Box("a", {360, 640}, {200, 200});
  Ref<GameObject> pressed(a->gameObject());
  a->gameObject()->AddComponent<Button>()->onClick.Add([&] {
    ++clicks;
    DestroyImmediate(a->gameObject());
  });
  Record(canvasObject);
  Drag({360, 640}, {360, 640}, 1);  // press, a move that stays, release: a click
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(pressed) << "destroyed by its own click";
  // Entering a child also enters its parent, so the canvas hears of the hover. The press and click
  // were taken by the button and do not appear.
  EXPECT_EQ(events, (std::vector<std::string>{"Canvas:enter"}));

  int downs = 0;
  Image* b = Box("b", {360, 640}, {200, 200});
  Ref<GameObject> held(b->gameObject());
  b->gameObject()->AddComponent<DestroyOnDown>()->downs = &downs;
  events.clear();
  Down({360, 640});
  EXPECT_EQ(downs, 1);
  EXPECT_FALSE(held) << "destroyed by its own press";
  // About 63 pixels from the press, well past the threshold, yet no drag may reach the canvas
  // instead.
  Move({380, 700});
  Up({380, 700});  // the release and the click have no object to go to
  Tap({360, 640});  // nothing there any more
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(clicks, 1);
  for (const auto& e : events)
    EXPECT_TRUE(e == "Canvas:enter" || e == "Canvas:exit") << e << ": only the hover may change";
}

}  // namespace
