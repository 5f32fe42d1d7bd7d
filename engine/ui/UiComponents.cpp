// Template registration of the interface components and their fields.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <utility>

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

namespace engine {
namespace {

// Registers the fields that Image, RawImage and Text share as graphics. It is a template because
// the builder is typed by the component being registered. A reader returns false when the JSON
// does not convert, and calls the setter only after a good read, so a bad value leaves the graphic
// as it was.
template <class T>
void GraphicFields(ComponentTypeBuilder<T>& t) {
  t.Custom("color", [](T& g, const Json& j, FieldContext&) {
    Color c = g.color();
    if (!FromJson(j, c)) return false;
    g.SetColor(c);
    return true;
  });
  t.Custom("raycastTarget", [](T& g, const Json& j, FieldContext&) {
    bool b = true;
    if (!FromJson(j, b)) return false;
    g.SetRaycastTarget(b);
    return true;
  });
  t.Custom("material", [](T& g, const Json& j, FieldContext&) {
    if (!j.is_string()) return false;
    g.SetMaterial(Material::Load(j.get<std::string>()));
    return true;
  });
}

// Shared by Button, Toggle and Slider, whose registrations call it first. interactable goes
// through its setter; transition, the colours and the fade time are public members, so the JSON is
// read straight into them.
template <class T>
void SelectableFields(ComponentTypeBuilder<T>& t) {
  t.Custom("interactable", [](T& s, const Json& j, FieldContext&) {
    bool b = true;
    if (!FromJson(j, b)) return false;
    s.SetInteractable(b);
    return true;
  });
  t.Custom("transition", [](T& s, const Json& j, FieldContext&) {
    return EnumFromJson(j, s.transition, {{"None", Selectable::Transition::None}, {"ColorTint", Selectable::Transition::ColorTint}});
  });
  // The cast turns a pointer to a Selectable member into one to a member of T, the type the
  // builder works on.
  t.RefField("targetGraphic", static_cast<Ref<Graphic> T::*>(&Selectable::targetGraphic));
  t.Custom("normalColor", [](T& s, const Json& j, FieldContext&) { return FromJson(j, s.colors.normalColor); });
  t.Custom("highlightedColor", [](T& s, const Json& j, FieldContext&) { return FromJson(j, s.colors.highlightedColor); });
  t.Custom("pressedColor", [](T& s, const Json& j, FieldContext&) { return FromJson(j, s.colors.pressedColor); });
  t.Custom("disabledColor", [](T& s, const Json& j, FieldContext&) { return FromJson(j, s.colors.disabledColor); });
  t.Custom("fadeDuration", [](T& s, const Json& j, FieldContext&) { return FromJson(j, s.colors.fadeDuration); });
}

// Makes a field reader from a one-argument setter, so the setter's own checks and invalidation
// also apply to template values. T and V are deduced from the member pointer:
// Set(&Text::SetFontSize) gives Text and int.
template <class T, class V>
auto Set(void (T::*setter)(V)) {
  return [setter](T& c, const Json& j, FieldContext&) {
    // decay_t strips const and reference, giving a local that can be filled even when the setter
    // takes a const reference.
    std::decay_t<V> v{};
    if (!FromJson(j, v)) return false;
    (c.*setter)(v);
    return true;
  };
}

}  // namespace

SK_REGISTER_COMPONENT(Canvas, {
  t.Field("sortingOrder", &Canvas::sortingOrder);
  t.Custom("renderMode", [](Canvas& c, const Json& j, FieldContext&) {
    using M = Canvas::RenderMode;
    return EnumFromJson(j, c.renderMode, {{"ScreenSpaceOverlay", M::ScreenSpaceOverlay}, {"WorldSpace", M::WorldSpace}});
  });
  // The object (by path) whose camera sees a world-space canvas.
  t.Custom("worldCamera", [](Canvas& c, const Json& j, FieldContext& ctx) {
    if (!j.is_string()) return false;
    // Held as a Ref because the canvas may be gone by the time the deferred step runs; the step
    // tests get() before it writes.
    Ref<Canvas> self(&c);
    std::string path = j.get<std::string>(), where = ctx.where;
    // Kept as a raw pointer, so the context has to live until its deferred steps have run. path
    // and where are copied for the same step.
    FieldContext* cp = &ctx;
    // Deferring the lookup lets the path name an object that does not exist yet while this field
    // is being read.
    ctx.Defer([self, path, where, cp] {
      Canvas* canvas = self.get();
      GameObject* go = cp->FindByPath(path);
      Component* camera = nullptr;
      if (go)
        for (const auto& comp : go->components())
          if (dynamic_cast<CanvasCamera*>(comp.get())) {
            // The first component that implements CanvasCamera wins; later ones on the same object
            // are ignored.
            camera = comp.get();
            break;
          }
      // One warning covers both a missing object and an object without a camera. worldCamera is
      // then set to null, replacing any earlier camera.
      if (!camera) Log::Warning("template '", where, "': no camera at '", path, "' for the canvas");
      if (canvas) canvas->worldCamera = camera;
    });
    return true;
  });
});
SK_REGISTER_COMPONENT(CanvasScaler,
                      t.Field("referenceResolution", &CanvasScaler::referenceResolution)
                          .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight));
SK_REGISTER_COMPONENT(CanvasGroup,
                      t.Custom("alpha", Set(&CanvasGroup::SetAlpha))
                          .Field("interactable", &CanvasGroup::interactable)
                          .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
                          .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups));
// RectMask registers no fields; (void)0 is an expression that does nothing, there to fill the
// macro's second argument.
SK_REGISTER_COMPONENT(RectMask, (void)0);
SK_REGISTER_COMPONENT(GridLayoutGroup, {
  t.Field("padding", &GridLayoutGroup::padding)
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
  t.Custom("startCorner", [](GridLayoutGroup& g, const Json& j, FieldContext&) {
    using C = GridLayoutGroup::Corner;
    return EnumFromJson(j, g.startCorner, {{"UpperLeft", C::UpperLeft}, {"UpperRight", C::UpperRight}, {"LowerLeft", C::LowerLeft}, {"LowerRight", C::LowerRight}});
  });
  t.Custom("startAxis", [](GridLayoutGroup& g, const Json& j, FieldContext&) {
    using A = GridLayoutGroup::Axis;
    return EnumFromJson(j, g.startAxis, {{"Horizontal", A::Horizontal}, {"Vertical", A::Vertical}});
  });
  t.Custom("constraint", [](GridLayoutGroup& g, const Json& j, FieldContext&) {
    using C = GridLayoutGroup::Constraint;
    return EnumFromJson(j, g.constraint, {{"Flexible", C::Flexible}, {"FixedColumnCount", C::FixedColumnCount}, {"FixedRowCount", C::FixedRowCount}});
  });
  t.Custom("childAlignment", [](GridLayoutGroup& g, const Json& j, FieldContext&) {
    // childAlignment is an int that holds TextAnchor values, so the name is read through the enum:
    // "MiddleCenter" is stored as 4.
    TextAnchor a = static_cast<TextAnchor>(g.childAlignment);
    bool ok = EnumFromJson(j, a, {{"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter}, {"UpperRight", TextAnchor::UpperRight},
                               {"MiddleLeft", TextAnchor::MiddleLeft}, {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
                               {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter}, {"LowerRight", TextAnchor::LowerRight}});
    // Runs after a failed read as well. Since a began as the current value, the alignment stays
    // the same as long as EnumFromJson leaves a alone on failure.
    g.childAlignment = static_cast<int>(a);
    return ok;
  });
});

SK_REGISTER_COMPONENT(Image, {
  GraphicFields(t);
  t.Custom("sprite", [](Image& i, const Json& j, FieldContext&) {
    if (!j.is_string()) return false;
    i.SetSpriteByName(j.get<std::string>());
    return true;
  });
  t.Custom("imageType", [](Image& i, const Json& j, FieldContext&) {
    // An enum behind a setter is read into a copy of the current value, and the setter is called
    // only if the read succeeded.
    Image::Type v = i.type();
    if (!EnumFromJson(j, v, {{"Simple", Image::Type::Simple}, {"Sliced", Image::Type::Sliced}, {"Filled", Image::Type::Filled}})) return false;
    i.SetType(v);
    return true;
  });
  t.Custom("fillMethod", [](Image& i, const Json& j, FieldContext&) {
    using M = Image::FillMethod;
    M v = i.fillMethod();
    if (!EnumFromJson(j, v, {{"Horizontal", M::Horizontal}, {"Vertical", M::Vertical}, {"Radial90", M::Radial90}, {"Radial180", M::Radial180}, {"Radial360", M::Radial360}})) return false;
    i.SetFillMethod(v);
    return true;
  });
  t.Custom("fillAmount", Set(&Image::SetFillAmount));
  t.Custom("fillOrigin", Set(&Image::SetFillOrigin));
  t.Custom("fillClockwise", Set(&Image::SetFillClockwise));
  t.Custom("fillCenter", Set(&Image::SetFillCenter));
  t.Custom("preserveAspect", Set(&Image::SetPreserveAspect));
  t.Custom("nativeSize", [](Image& i, const Json& j, FieldContext&) {
    bool b = false;
    if (!FromJson(j, b)) return false;
    // An action rather than a property: true calls SetNativeSize as the field is read, false
    // changes nothing, and the flag is not kept here.
    if (b) i.SetNativeSize();
    return true;
  });
});

SK_REGISTER_COMPONENT(RawImage, {
  GraphicFields(t);
  t.Custom("texture", [](RawImage& i, const Json& j, FieldContext&) {
    if (!j.is_string()) return false;
    i.SetTexture(Texture::Load(j.get<std::string>()));
    return true;
  });
  t.Custom("uvRect", Set(&RawImage::SetUvRect));
});

// The setters clamp and invalidate as they do for code: a fontSize of 600 becomes 512, and a value
// equal to the current one leaves the mesh alone. minFontSize has the same 1 to 512 range but is
// not compared with fontSize; a larger minimum simply leaves best fit no smaller size to try.
SK_REGISTER_COMPONENT(Text, {
  GraphicFields(t);
  t.Custom("text", Set(&Text::SetText));
  t.Custom("font", Set(&Text::SetFont));
  t.Custom("fontSize", Set(&Text::SetFontSize));
  t.Custom("lineSpacing", Set(&Text::SetLineSpacing));
  t.Custom("bestFit", Set(&Text::SetBestFit));
  t.Custom("minFontSize", Set(&Text::SetMinFontSize));
  t.Custom("fontStyle", [](Text& x, const Json& j, FieldContext&) {
    FontStyle v = x.fontStyle();
    if (!EnumFromJson(j, v, {{"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold}, {"Italic", FontStyle::Italic}, {"BoldAndItalic", FontStyle::BoldAndItalic}})) return false;
    x.SetFontStyle(v);
    return true;
  });
  t.Custom("alignment", [](Text& x, const Json& j, FieldContext&) {
    TextAnchor a = x.alignment();
    if (!EnumFromJson(j, a, {{"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter}, {"UpperRight", TextAnchor::UpperRight},
                          {"MiddleLeft", TextAnchor::MiddleLeft}, {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
                          {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter}, {"LowerRight", TextAnchor::LowerRight}}))
      return false;
    x.SetAlignment(a);
    return true;
  });
  t.Custom("horizontalOverflow", [](Text& x, const Json& j, FieldContext&) {
    HorizontalWrapMode m = x.horizontalOverflow();
    if (!EnumFromJson(j, m, {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}})) return false;
    x.SetHorizontalOverflow(m);
    return true;
  });
  t.Custom("verticalOverflow", [](Text& x, const Json& j, FieldContext&) {
    VerticalWrapMode m = x.verticalOverflow();
    if (!EnumFromJson(j, m, {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}})) return false;
    x.SetVerticalOverflow(m);
    return true;
  });
});

// Button adds no template field of its own; onClick is not among the registered fields, so
// handlers are attached in code.
SK_REGISTER_COMPONENT(Button, SelectableFields(t));
// isOn goes through the WithoutNotify setter, so that loading a template does not count as a
// change to report.
SK_REGISTER_COMPONENT(Toggle, {
  SelectableFields(t);
  t.RefField("graphic", &Toggle::graphic);
  t.Custom("isOn", Set(&Toggle::SetIsOnWithoutNotify));
});
// The value belongs within minValue and maxValue, which are 0 and 1 until changed, so a value of 5
// needs maxValue raised first.
SK_REGISTER_COMPONENT(Slider, {
  SelectableFields(t);
  t.RefField("fillRect", &Slider::fillRect);
  t.RefField("handleRect", &Slider::handleRect);
  t.Custom("direction", [](Slider& s, const Json& j, FieldContext&) {
    using D = Slider::Direction;
    return EnumFromJson(j, s.direction, {{"LeftToRight", D::LeftToRight}, {"RightToLeft", D::RightToLeft}, {"BottomToTop", D::BottomToTop}, {"TopToBottom", D::TopToBottom}});
  });
  t.Custom("minValue", [](Slider& s, const Json& j, FieldContext&) {
    float v = 0.f;
    if (!FromJson(j, v)) return false;
    // Unlike the setter used for value below, the range setters may raise onValueChanged, when the
    // new limit moves the value.
    s.SetMinValue(v);
    return true;
  });
  t.Custom("maxValue", [](Slider& s, const Json& j, FieldContext&) {
    float v = 0.f;
    if (!FromJson(j, v)) return false;
    s.SetMaxValue(v);
    return true;
  });
  t.Custom("wholeNumbers", Set(&Slider::SetWholeNumbers));
  t.Custom("value", Set(&Slider::SetValueWithoutNotify));
});

// content and viewport refer to other objects, so they are registered as references; the rest are
// plain members, with movementType read by name.
SK_REGISTER_COMPONENT(ScrollRect, {
  t.RefField("content", &ScrollRect::content);
  t.RefField("viewport", &ScrollRect::viewport);
  t.Field("horizontal", &ScrollRect::horizontal).Field("vertical", &ScrollRect::vertical);
  t.Field("elasticity", &ScrollRect::elasticity).Field("inertia", &ScrollRect::inertia);
  t.Field("decelerationRate", &ScrollRect::decelerationRate);
  t.Custom("movementType", [](ScrollRect& s, const Json& j, FieldContext&) {
    using M = ScrollRect::MovementType;
    return EnumFromJson(j, s.movementType, {{"Unrestricted", M::Unrestricted}, {"Elastic", M::Elastic}, {"Clamped", M::Clamped}});
  });
});

}  // namespace engine
