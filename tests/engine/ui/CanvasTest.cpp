/*
 * Checks the canvas side of the interface: screen scaling, grid layout, image meshes and
 * components built from JSON templates. The tests change a component or the screen size, then read
 * back rectangles, vertices or fields. Layout, and scaling after a resize, is checked after a
 * Step(), while UpdateScale and PopulateMesh are also called directly, without a frame. The
 * template tests read the log as well, because a rejected value shows up there and does not stop
 * the build.
 */
#include <cmath>

#include "engine/res/Template.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiTest.h"

namespace {
using namespace engine;

class CanvasTest : public ui_test::UiTest {};

// The scale blends two ratios, screen width to 720 and screen height to 1280. For 1440x1280 they
// are 2 and 1: match 0 takes the first, match 1 the second, and 0.5 averages their logarithms,
// 2^(0.5 * 1 + 0.5 * 0) = 1.414. A plain average would be 1.5 and fail the last case.
TEST_F(CanvasTest, RootCanvasFitsTheScreenByItsReferenceResolution) {
  auto* scaler = canvasObject->AddComponent<CanvasScaler>();
  struct Case { int w, h; float match; float scale; };
  const Case cases[] = {
      {720, 1280, 0.5f, 1.f},     // the reference itself
      {360, 640, 0.5f, 0.5f},     // half size
      {1440, 1280, 0.f, 2.f},     // match the width
      {1440, 1280, 1.f, 1.f},     // match the height
      {1440, 1280, 0.5f, std::sqrt(2.f)},  // between, on a log scale
  };
  for (const Case& c : cases) {
    Platform::SetScreenSize(c.w, c.h);
    scaler->matchWidthOrHeight = c.match;
    // No frame runs inside the loop, so without this call the checks would read the previous
    // case's scale.
    canvas->UpdateScale();
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
    // The canvas covers the screen exactly: its corners are the screen's.
    Vector3 corners[4];
    // Corner 0 is the bottom left and corner 2 the top right. World units are screen pixels, so
    // neither is divided by the scale.
    canvasObject->rectTransform()->GetWorldCorners(corners);
    EXPECT_NEAR(corners[0].x, 0.f, 1e-2f);
    EXPECT_NEAR(corners[0].y, 0.f, 1e-2f);
    EXPECT_NEAR(corners[2].x, static_cast<float>(c.w), 1e-2f);
    EXPECT_NEAR(corners[2].y, static_cast<float>(c.h), 1e-2f);
    // Screen and canvas points convert both ways.
    Vector2 p = canvas->ScreenToCanvasPoint({100.f, 50.f});
    EXPECT_NEAR(p.x, 100.f / c.scale, 1e-2f);
    Vector2 back = canvas->CanvasToScreenPoint(p);
    EXPECT_NEAR(back.x, 100.f, 1e-2f);
    EXPECT_NEAR(back.y, 50.f, 1e-2f);
  }
}

// Here the frame itself must notice the new size, with no call to UpdateScale. The first Step()
// runs at the old size, so the second one sees a real change. The canvas ends up 360 / 0.5 = 720
// units wide.
TEST_F(CanvasTest, CanvasFollowsAScreenResizeAtTheNextFrame) {
  canvasObject->AddComponent<CanvasScaler>();
  Step();
  Platform::SetScreenSize(360, 640);
  Step();
  EXPECT_NEAR(canvas->scaleFactor(), 0.5f, 1e-4f);
  EXPECT_NEAR(canvasObject->rectTransform()->rect().width, 720.f, 1e-2f);
}

// Slots repeat every 100 + 10 = 110 across and 50 + 20 = 70 down, starting inside the padding.
// Screen y grows upwards, so rows are subtracted from the top edge.
TEST_F(CanvasTest, GridLayoutPlacesActiveChildrenInRowsAndColumns) {
  GameObject* grid = Rect("grid", {360, 640}, {300, 300});
  auto* g = grid->AddComponent<GridLayoutGroup>();
  g->cellSize = {100, 50};
  g->spacing = {10, 20};
  g->padding = {5, 0, 7, 0};  // left, right, top, bottom
  g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  g->constraintCount = 2;
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(Rect("c" + std::to_string(i), {0, 0}, {1, 1}, grid)->rectTransform());
  // Four children are left to share two rows: 0 and 1 above, 3 and 4 below. If the hidden one were
  // counted, child 3 would land in the second column.
  cells[2]->gameObject()->SetActive(false);  // inactive children take no place
  Step();
  // Top-left of the grid is (210, 790) on screen; cells are centred in their slots.
  auto center = [](RectTransform* rt) { return Vector2(rt->position()); };
  EXPECT_NEAR(center(cells[0]).x, 210 + 5 + 50, 1e-3f);
  EXPECT_NEAR(center(cells[0]).y, 790 - 7 - 25, 1e-3f);
  EXPECT_NEAR(center(cells[1]).x, 210 + 5 + 110 + 50, 1e-3f);
  EXPECT_NEAR(center(cells[3]).x, 210 + 5 + 50, 1e-3f);  // second row, first column
  EXPECT_NEAR(center(cells[3]).y, 790 - 7 - 70 - 25, 1e-3f);
  EXPECT_EQ(cells[4]->sizeDelta(), (Vector2{100, 50}));
  // Disabled, the grid leaves its children where they are.
  g->SetEnabled(false);
  // A grid still at work would put this child back into its slot during the next frame.
  cells[0]->SetAnchoredPosition({0, 0});
  Step();
  EXPECT_EQ(cells[0]->anchoredPosition(), (Vector2{0, 0}));
}

// One mesh object serves every build and is cleared in between, so that counts and areas describe
// a single build. Vertex positions are relative to the image's centre.
TEST_F(CanvasTest, SlicedAndFilledImagesBuildTheirMeshes) {
  UseResourcesRoot(testing_support::FixturesDir());
  Image* img = Box("img", {360, 640}, {200, 100});
  img->SetSpriteByName("UI/fixture:frame");
  ASSERT_NE(img->sprite(), nullptr);
  UIMesh m;
  img->SetType(Image::Type::Sliced);
  img->PopulateMesh(m);
  // Slicing gives 3x3 quads of two triangles, six indices each. Without the centre one quad goes,
  // from 54 indices to 48.
  EXPECT_EQ(m.indices.size(), 9u * 6u);
  img->SetFillCenter(false);
  m.Clear();
  img->PopulateMesh(m);
  EXPECT_EQ(m.indices.size(), 8u * 6u);
  // Borders wider than the rectangle shrink so that nothing overlaps.
  img->rectTransform()->SetSizeDelta({10, 10});
  m.Clear();
  img->PopulateMesh(m);
  for (const UIVertex& v : m.vertices) EXPECT_LE(std::fabs(v.position.x), 5.f + 1e-4f);

  img->rectTransform()->SetSizeDelta({200, 100});
  img->SetType(Image::Type::Filled);
  // Returns the share of the 200x100 rectangle that the mesh covers: the sum of its triangle
  // areas, each half a cross product, over 20000. The absolute value makes winding irrelevant, and
  // overlapping triangles would count twice. The last mesh built stays in m, which the check of
  // the left half relies on.
  auto area = [&](Image::FillMethod method, float amount, int origin = 0) {
    img->SetFillMethod(method);
    img->SetFillAmount(amount);
    img->SetFillOrigin(origin);
    m.Clear();
    img->PopulateMesh(m);
    float a = 0.f;
    // Written as i + 2 < size() so that an empty mesh skips the loop; size() - 2 would wrap round
    // to a huge unsigned number.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      Vector2 p0 = m.vertices[m.indices[i]].position, p1 = m.vertices[m.indices[i + 1]].position,
              p2 = m.vertices[m.indices[i + 2]].position;
      a += std::fabs((p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y)) * 0.5f;
    }
    return a / (200.f * 100.f);
  };
  using M = Image::FillMethod;
  EXPECT_NEAR(area(M::Horizontal, 0.5f), 0.5f, 1e-4f);
  EXPECT_NEAR(area(M::Vertical, 0.25f, 1), 0.25f, 1e-4f);
  // On a rectangle that is not square, a swept angle matches the covered area only at certain
  // amounts. A quarter turn from an axis covers one 100x50 quadrant, 5000 / 20000 = 0.25, but a
  // tenth of a turn would not cover a tenth.
  EXPECT_NEAR(area(M::Radial360, 0.5f), 0.5f, 1e-3f);
  EXPECT_NEAR(area(M::Radial360, 0.25f, 2), 0.25f, 1e-3f);
  EXPECT_NEAR(area(M::Radial360, 1.f), 1.f, 1e-4f);
  EXPECT_NEAR(area(M::Radial180, 0.5f), 0.5f, 1e-3f);
  EXPECT_NEAR(area(M::Radial90, 1.f), 1.f, 1e-3f);
  EXPECT_EQ(area(M::Radial360, 0.f), 0.f);
  // The horizontal fill from the left keeps the left half.
  area(M::Horizontal, 0.5f, 0);
  for (const UIVertex& v : m.vertices) EXPECT_LE(v.position.x, 0.f + 1e-4f);

  img->SetNativeSize();
  EXPECT_EQ(img->rectTransform()->sizeDelta(), (Vector2{32, 32}));
}

TEST_F(CanvasTest, TemplatesCarryEveryInterfaceComponent) {
  UseResourcesRoot(testing_support::FixturesDir());
  auto doc = std::make_shared<const Json>(Json::parse(R"({
    "name": "Root", "rect": {},
    "components": [{"type": "Canvas", "sortingOrder": 3}, {"type": "CanvasScaler", "matchWidthOrHeight": 1},
                   {"type": "CanvasGroup", "alpha": 0.5, "interactable": false, "blocksRaycasts": false}],
    "children": [
      {"name": "img", "rect": {"sizeDelta": [10, 10]}, "components": [{"type": "Image", "sprite": "UI/fixture:frame",
        "imageType": "filled", "fillMethod": "Radial90", "fillAmount": 0.3, "fillOrigin": 2, "fillClockwise": false,
        "color": "#ff000080", "raycastTarget": false, "material": "UI/Materials/gray"}]},
      {"name": "raw", "rect": {}, "components": [{"type": "RawImage", "texture": "UI/fixture", "uvRect": [0, 0, 0.5, 0.5]}]},
      {"name": "txt", "rect": {}, "components": [{"type": "Text", "text": "hi", "font": "DejaVuSans-Bold", "fontSize": 30,
        "fontStyle": "Italic", "alignment": "LowerRight", "lineSpacing": 1.5, "horizontalOverflow": "Overflow",
        "verticalOverflow": "Overflow"}]},
      {"name": "mask", "rect": {}, "components": [{"type": "RectMask"}]},
      {"name": "grid", "rect": {}, "components": [{"type": "GridLayoutGroup", "cellSize": [40, 30], "spacing": [2, 3],
        "padding": [1, 2, 3, 4], "startCorner": "LowerRight", "startAxis": "Vertical", "childAlignment": "MiddleCenter",
        "constraint": "FixedRowCount", "constraintCount": 3}]},
      {"name": "scroll", "rect": {}, "components": [{"type": "ScrollRect", "content": "scroll/content", "viewport": "scroll",
        "horizontal": false, "movementType": "Clamped", "elasticity": 0.2, "inertia": false, "decelerationRate": 0.5}],
       "children": [{"name": "content", "rect": {}}]},
      {"name": "btn", "rect": {}, "components": [{"type": "Image"}, {"type": "Button", "interactable": false,
        "transition": "None", "targetGraphic": "btn", "pressedColor": "#808080"}]},
      {"name": "tog", "rect": {}, "components": [{"type": "Toggle", "graphic": "img", "isOn": false}]},
      {"name": "sld", "rect": {}, "components": [{"type": "Slider", "fillRect": "sld/f", "handleRect": "sld/h",
        "direction": "BottomToTop", "minValue": 10, "maxValue": 20, "wholeNumbers": true, "value": 14.6}],
       "children": [{"name": "f", "rect": {}}, {"name": "h", "rect": {}}]}
    ]})"));
  // Counted before and after the build, so warnings logged earlier do not matter. On failure the
  // last log line is printed.
  size_t warningsBefore = logs->Count(LogLevel::Warning);
  GameObject* root = InstantiateNode(doc, *doc, nullptr, "test");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(logs->Count(LogLevel::Warning), warningsBefore) << (logs->lines.empty() ? "" : logs->lines.back().second);
  EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder, 3);
  EXPECT_EQ(root->GetComponent<CanvasScaler>()->matchWidthOrHeight, 1.f);
  auto* group = root->GetComponent<CanvasGroup>();
  EXPECT_EQ(group->alpha(), 0.5f);
  EXPECT_FALSE(group->interactable);
  EXPECT_FALSE(group->blocksRaycasts);
  auto* img = root->transform()->Find("img")->gameObject()->GetComponent<Image>();
  EXPECT_EQ(img->type(), Image::Type::Filled);
  EXPECT_EQ(img->fillMethod(), Image::FillMethod::Radial90);
  EXPECT_FLOAT_EQ(img->fillAmount(), 0.3f);
  EXPECT_EQ(img->fillOrigin(), 2);
  EXPECT_FALSE(img->fillClockwise());
  EXPECT_FALSE(img->raycastTarget());
  // The last two digits of #ff000080 are the alpha: hex 80 is 128 of 255.
  EXPECT_NEAR(img->color().a, 128.f / 255.f, 1e-6f);
  ASSERT_NE(img->material(), nullptr);
  EXPECT_EQ(img->material()->effect(), MaterialEffect::Gray);
  EXPECT_EQ(img->sprite()->name, "frame");
  auto* raw = root->transform()->Find("raw")->gameObject()->GetComponent<RawImage>();
  ASSERT_NE(raw->texture(), nullptr);
  // Needs its namespace, because inside a test the bare name Rect finds the fixture's helper
  // function.
  EXPECT_EQ(raw->uvRect(), (engine::Rect{0, 0, 0.5f, 0.5f}));
  auto* txt = root->transform()->Find("txt")->gameObject()->GetComponent<Text>();
  EXPECT_EQ(txt->text(), "hi");
  EXPECT_EQ(txt->font(), "DejaVuSans-Bold");
  EXPECT_EQ(txt->fontSize(), 30);
  EXPECT_EQ(txt->fontStyle(), FontStyle::Italic);
  EXPECT_EQ(txt->alignment(), TextAnchor::LowerRight);
  EXPECT_EQ(txt->lineSpacing(), 1.5f);
  EXPECT_EQ(txt->horizontalOverflow(), HorizontalWrapMode::Overflow);
  EXPECT_EQ(txt->verticalOverflow(), VerticalWrapMode::Overflow);
  auto* grid = root->transform()->Find("grid")->gameObject()->GetComponent<GridLayoutGroup>();
  EXPECT_EQ(grid->cellSize, (Vector2{40, 30}));
  EXPECT_EQ(grid->startCorner, GridLayoutGroup::Corner::LowerRight);
  EXPECT_EQ(grid->startAxis, GridLayoutGroup::Axis::Vertical);
  EXPECT_EQ(grid->childAlignment, static_cast<int>(TextAnchor::MiddleCenter));
  EXPECT_EQ(grid->constraint, GridLayoutGroup::Constraint::FixedRowCount);
  EXPECT_EQ(grid->padding, (Vector4{1, 2, 3, 4}));
  auto* scroll = root->transform()->Find("scroll")->gameObject()->GetComponent<ScrollRect>();
  EXPECT_EQ(scroll->content.get(), root->transform()->Find("scroll/content"));
  EXPECT_EQ(scroll->viewport.get(), root->transform()->Find("scroll"));
  EXPECT_FALSE(scroll->horizontal);
  EXPECT_EQ(scroll->movementType, ScrollRect::MovementType::Clamped);
  EXPECT_FALSE(scroll->inertia);
  auto* btn = root->transform()->Find("btn")->gameObject()->GetComponent<Button>();
  EXPECT_FALSE(btn->interactable());
  EXPECT_EQ(btn->transition, Selectable::Transition::None);
  // The template names an object, and the field ends up holding the graphic component on it. The
  // toggle's graphic is resolved the same way.
  EXPECT_EQ(btn->targetGraphic.get(), root->transform()->Find("btn")->gameObject()->GetComponent<Image>());
  auto* tog = root->transform()->Find("tog")->gameObject()->GetComponent<Toggle>();
  EXPECT_FALSE(tog->isOn());
  EXPECT_EQ(tog->graphic.get(), img);
  EXPECT_FALSE(img->enabled());  // the check mark hides while the toggle is off
  auto* sld = root->transform()->Find("sld")->gameObject()->GetComponent<Slider>();
  EXPECT_EQ(sld->minValue(), 10.f);
  EXPECT_EQ(sld->maxValue(), 20.f);
  // 14.6 rounds to 15, so the fill reaches (15 - 10) / (20 - 10) = 0.5. The slider runs from
  // bottom to top, which is why the fill is checked on its y anchor.
  EXPECT_EQ(sld->value(), 15.f);  // whole numbers
  EXPECT_EQ(sld->direction, Slider::Direction::BottomToTop);
  EXPECT_EQ(sld->fillRect.get(), root->transform()->Find("sld/f"));
  EXPECT_NEAR(sld->fillRect->anchorMax().y, 0.5f, 1e-5f);
}

// Five fields hold a wrong name or kind of value: imageType, fillAmount, color, alignment and
// fontSize. A bad field does not stop the build or the fields after it: the object still exists,
// and the image keeps its defaults.
TEST_F(CanvasTest, BadFieldValuesAreLoggedAndSkipped) {
  auto doc = std::make_shared<const Json>(Json::parse(R"({
    "name": "Root", "rect": {}, "components": [{"type": "Canvas"}],
    "children": [{"name": "img", "rect": {}, "components": [{"type": "Image", "imageType": "Wobbly",
      "fillAmount": "lots", "color": "red"}, {"type": "Text", "alignment": 42, "fontSize": []}]}]})"));
  GameObject* root = InstantiateNode(doc, *doc, nullptr, "test");
  ASSERT_NE(root, nullptr);
  auto* img = root->transform()->Find("img")->gameObject()->GetComponent<Image>();
  EXPECT_EQ(img->type(), Image::Type::Simple);
  EXPECT_EQ(img->fillAmount(), 1.f);
  EXPECT_EQ(img->color(), Color::white());
  // One message for each of the five bad fields; further matches do no harm.
  EXPECT_GE(logs->Count("bad value"), 5u);
}

}  // namespace
