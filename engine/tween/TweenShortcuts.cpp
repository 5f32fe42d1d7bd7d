// The DO* shortcuts: what each reads and writes on its target.
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/gfx/Material.h"
#include "engine/platform/Platform.h"
#include "engine/tween/TweenCore.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace engine {
namespace {
using tween_detail::Spec;

// Fills the fields that bind a tween to an engine object. The id is what lets the engine notice
// that the object is gone, and the pointer is what a kill by target compares. A negative, infinite
// or NaN duration becomes 0, so Create gets a finite length from here. The helpers return before
// this call when the target is null.
Spec ForObject(const Object* o, float duration) {
  Spec s;
  s.targetObject = o ? o->id() : ObjectId{};
  s.targetPtr = o;
  s.duration = std::isfinite(duration) && duration > 0.f ? duration : 0.f;
  return s;
}

// The one way from this file into the tween engine: each helper or shortcut that builds a Spec
// hands it over here and returns the handle it gets back.
Tweener Make(Spec s) { return tween_detail::Create(std::move(s)); }

// Builds a one-float tween from any pair of callables. A null target gives a default handle (0),
// on which the chained settings have nothing to act.
template <class T, class Read, class Apply>
Tweener Object1(T* t, float to, float d, bool snap, Read read, Apply apply) {
  if (!t) return {};
  Spec s = ForObject(t, d);
  s.n = 1;
  s.end[0] = to;
  s.snapping = snap;
  // The closures hold the bare pointer and do not keep the object alive, so they may run only
  // while the object named by targetObject still exists.
  s.read = [t, read](float* v) { v[0] = read(t); };
  s.apply = [t, apply](const float* v) { apply(t, v[0]); };
  return Make(std::move(s));
}

// Same scheme as Object1 for three components, but read and apply are plain function pointers, so
// the closures stay small: a target pointer and one function pointer each.
template <class T>
Tweener Object3(T* t, Vector3 to, float d, bool snap, Vector3 (*read)(T*), void (*apply)(T*, Vector3)) {
  if (!t) return {};
  Spec s = ForObject(t, d);
  s.n = 3;
  s.end[0] = to.x; s.end[1] = to.y; s.end[2] = to.z;
  s.snapping = snap;
  s.read = [t, read](float* v) { Vector3 p = read(t); v[0] = p.x; v[1] = p.y; v[2] = p.z; };
  s.apply = [t, apply](const float* v) { apply(t, {v[0], v[1], v[2]}); };
  return Make(std::move(s));
}

// One axis of a vector property, read and written through the whole vector.
template <class T>
Tweener Axis3(T* t, int axis, float to, float d, bool snap, Vector3 (*read)(T*), void (*apply)(T*, Vector3)) {
  // The target is handed to the callables by Object1 instead of being captured here, so the null
  // check there covers the single-axis tweens too.
  return Object1(t, to, d, snap, [read, axis](T* x) { return read(x)[axis]; },
                 [read, apply, axis](T* x, float v) {
                   // The vector is read again at each step, not remembered from the start. That
                   // way an X tween and a Y tween can run on the same transform together, each
                   // leaving the other's axis as it finds it.
                   Vector3 p = read(x);
                   p[axis] = v;
                   apply(x, p);
                 });
}

// The two-component form, used for interface rectangles. The end values are copied into the Spec,
// so nothing refers to the caller's vector after the return.
template <class T>
Tweener Object2(T* t, Vector2 to, float d, bool snap, Vector2 (*read)(T*), void (*apply)(T*, Vector2)) {
  if (!t) return {};
  Spec s = ForObject(t, d);
  s.n = 2;
  s.end[0] = to.x; s.end[1] = to.y;
  s.snapping = snap;
  s.read = [t, read](float* v) { Vector2 p = read(t); v[0] = p.x; v[1] = p.y; };
  s.apply = [t, apply](const float* v) { apply(t, {v[0], v[1]}); };
  return Make(std::move(s));
}

// These small wrappers give the accessors the free-function signature that Object2, Object3, Axis3
// and PathTween take, so one template serves world position, local position, scale and the rest.
Vector3 Pos(Transform* t) { return t->position(); }
void SetPos(Transform* t, Vector3 p) { t->SetPosition(p); }
Vector3 LPos(Transform* t) { return t->localPosition(); }
void SetLPos(Transform* t, Vector3 p) { t->SetLocalPosition(p); }
Vector3 Scl(Transform* t) { return t->localScale(); }
void SetScl(Transform* t, Vector3 p) { t->SetLocalScale(p); }
// Used by the rotation shakes and punches only; DORotate and DOLocalRotate build their own Spec
// because they must set the rotation flags.
Vector3 LEuler(Transform* t) { return t->localEulerAngles(); }
void SetLEuler(Transform* t, Vector3 e) { t->SetLocalEulerAngles(e); }
Vector2 Anchor(RectTransform* t) { return t->anchoredPosition(); }
void SetAnchor(RectTransform* t, Vector2 p) { t->SetAnchoredPosition(p); }
Vector2 Size(RectTransform* t) { return t->sizeDelta(); }
void SetSize(RectTransform* t, Vector2 p) { t->SetSizeDelta(p); }

// Offsets of a shake: each turns back from the last, within `randomness`
// degrees, its size fading out when asked; the path ends at zero.
void ShakePath(std::vector<Vector3>& out, float duration, Vector3 strength, int vibrato, float randomness, bool fadeOut) {
  // Number of steps between path points: vibrato 10 over 0.5 s gives 5, so the path holds 6
  // entries, a zero at each end and 4 offsets between. A vibrato below 1 counts as 1. The minimum
  // of 2 leaves at least one offset and keeps the division by count - 1 below from dividing by
  // zero.
  int count = std::max(2, static_cast<int>(std::lround(std::max(1, vibrato) * duration)));
  RandomSource& rnd = Platform::Random();
  // With no strength on z the directions are drawn in the XY plane. A direction with a z part
  // would lose it in the scaling further down and make the visible offset shorter.
  bool planar = strength.z == 0.f;
  out.clear();
  out.push_back(Vector3{});
  Vector3 dir;
  {
    // The first direction is free, since there is no earlier offset to turn back from. The calls
    // to the random source happen when the path is made, so each path made gets its own shake.
    float a = rnd.Range(0.f, 360.f) * Mathf::Deg2Rad;
    dir = planar ? Vector3{std::cos(a), std::sin(a), 0.f}
                 : Vector3{std::cos(a), std::sin(a), rnd.Range(-1.f, 1.f)}.normalized();
  }
  randomness = Mathf::Clamp(randomness, 0.f, 180.f);
  for (int i = 0; i < count - 1; ++i) {
    if (i > 0) {
      // Rotates the reversed direction by a random angle. With dir (1, 0) back is (-1, 0) and perp
      // (0, -1), so a turn of 90 degrees gives (0, -1) and a turn of 0 goes straight back. A
      // randomness of 0 therefore swings along a single line.
      float turn = rnd.Range(-randomness, randomness) * Mathf::Deg2Rad;
      Vector3 back = -dir;
      // In the plane this is back rotated by a quarter turn. In space a cross product with a
      // random vector picks one of the many perpendiculars, so the shake does not stay in one
      // plane.
      Vector3 perp = planar ? Vector3{-back.y, back.x, 0.f}
                            : Vector3::Cross(back, Vector3{rnd.Range(-1.f, 1.f), rnd.Range(-1.f, 1.f), rnd.Range(-1.f, 1.f)}).normalized();
      dir = (back * std::cos(turn) + perp * std::sin(turn)).normalized();
      // The random vector can lie along back, which leaves no perpendicular, and the sum may then
      // have no usable length. Going straight back keeps dir a real direction, which the next
      // round needs to turn from.
      if (dir.sqrMagnitude() < 1e-6f) dir = back;
    }
    // The first offset has full size and the last still has some: with count 5 the factors are 1,
    // 0.75, 0.5 and 0.25. The zero added after the loop brings the target back to its start, also
    // when fadeOut is false.
    float k = fadeOut ? 1.f - static_cast<float>(i) / static_cast<float>(count - 1) : 1.f;
    // Strength is applied per axis to a copy, while dir itself stays unscaled, so uneven strengths
    // do not bend the directions of later offsets.
    out.push_back(Vector3::Scale(dir, strength) * k);
  }
  out.push_back(Vector3{});
}

// Offsets of a punch: out along `punch`, back past the start by elasticity,
// smaller each time, ending at zero.
void PunchPath(std::vector<Vector3>& out, float duration, Vector3 punch, int vibrato, float elasticity) {
  // Same step count as in ShakePath, with the same minimum of 2 protecting the division in decay.
  int count = std::max(2, static_cast<int>(std::lround(std::max(1, vibrato) * duration)));
  elasticity = Mathf::Clamp01(elasticity);
  out.clear();
  out.push_back(Vector3{});
  for (int i = 0; i < count - 1; ++i) {
    // Even steps go out along punch and odd ones to the other side. With count 5 and elasticity
    // 0.5 the factors on punch are 1, -0.375, 0.5 and -0.125. At elasticity 0 the odd steps sit at
    // the start, so the target never swings past it.
    float decay = static_cast<float>(count - 1 - i) / static_cast<float>(count - 1);
    out.push_back(i % 2 == 0 ? punch * decay : punch * (-elasticity * decay));
  }
  out.push_back(Vector3{});
}

// Common base of shakes and punches. No end value is set, because the motion comes from the
// offsets in makePath, which end at zero.
template <class T>
Tweener PathTween(T* t, float d, int n, bool snap, Vector3 (*read)(T*), void (*apply)(T*, Vector3),
                  tween_detail::InlineFunction<void(std::vector<Vector3>&)> path) {
  if (!t) return {};
  Spec s = ForObject(t, d);
  s.n = n;
  s.snapping = snap;
  // The path already carries its own fading, so the ease is named here; left Unset, the tween
  // would count as one that takes the default ease.
  s.ease = Ease::Linear;
  // Writes three floats even when n is 2, so the buffer passed in must have room for them.
  s.read = [t, read](float* v) { Vector3 p = read(t); v[0] = p.x; v[1] = p.y; v[2] = p.z; };
  // With n at 2 the third value is not part of the tween, so zero is passed in its place.
  s.apply = [t, apply, n](const float* v) { apply(t, {v[0], v[1], n > 2 ? v[2] : 0.f}); };
  s.makePath = std::move(path);
  return Make(std::move(s));
}

// Lifts a 2D anchor position to the Vector3 form PathTween works on; SetAnchor3 drops the z again.
Vector3 Anchor3(RectTransform* t) { Vector2 p = t->anchoredPosition(); return {p.x, p.y, 0.f}; }
void SetAnchor3(RectTransform* t, Vector3 p) { t->SetAnchoredPosition({p.x, p.y}); }

// The material counterpart of ForObject and Object1 in one. end must point to n floats, at most
// the four that Spec can hold, and they are copied before the return, so callers may pass the
// address of a local.
template <class M, class Get, class Set>
Tweener MaterialTween(const std::shared_ptr<M>& m, int n, const float* end, float d, Get get, Set set) {
  if (!m) return {};
  Spec s;
  s.duration = std::isfinite(d) && d > 0.f ? d : 0.f;
  s.n = n;
  for (int i = 0; i < n; ++i) s.end[i] = end[i];
  s.targetPtr = m.get();
  // A weak reference: a running tween does not keep the material alive. The closures below use the
  // raw pointer, so they are valid only while this reference has not expired.
  s.targetResource = std::weak_ptr<const void>(std::static_pointer_cast<const void>(m));
  // An expired reference and one that was never set look alike, so this flag tells a tween whose
  // material is gone from one that has none.
  s.hasResource = true;
  M* raw = m.get();
  s.read = [raw, get](float* v) { get(raw, v); };
  s.apply = [raw, set](const float* v) { set(raw, v); };
  return Make(std::move(s));
}

// Tweens plain values with no target set, so nothing ends the tween when the things its functions
// use go away. Callers that capture an object should tie the tween to it with SetTarget. toF and
// fromF translate between V and the float array.
template <class V>
Tweener ValueTween(std::function<V()> get, std::function<void(V)> set, const float* end, int n, float d,
                   void (*toF)(const V&, float*), V (*fromF)(const float*)) {
  Spec s;
  s.duration = std::isfinite(d) && d > 0.f ? d : 0.f;
  s.n = n;
  for (int i = 0; i < n; ++i) s.end[i] = end[i];
  // An empty getter leaves the buffer as it was, and an empty setter below makes the step do
  // nothing, so neither throws as calling an empty std::function would.
  s.read = [get, toF](float* v) { if (get) toF(get(), v); };
  s.apply = [set, fromF](const float* v) { if (set) set(fromF(v)); };
  return Make(std::move(s));
}

}  // namespace

// The address of the parameter is enough here, as ValueTween copies the value before it returns.
// The lambdas capture nothing, which is what lets them convert to function pointers.
Tweener Tween::To(std::function<float()> get, std::function<void(float)> set, float to, float d) {
  return ValueTween<float>(std::move(get), std::move(set), &to, 1, d,
                           [](const float& x, float* v) { v[0] = x; }, [](const float* v) { return v[0]; });
}
Tweener Tween::To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 to, float d) {
  float e[2] = {to.x, to.y};
  return ValueTween<Vector2>(std::move(get), std::move(set), e, 2, d,
                             [](const Vector2& x, float* v) { v[0] = x.x; v[1] = x.y; },
                             [](const float* v) { return Vector2{v[0], v[1]}; });
}
Tweener Tween::To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 to, float d) {
  float e[3] = {to.x, to.y, to.z};
  return ValueTween<Vector3>(std::move(get), std::move(set), e, 3, d,
                             [](const Vector3& x, float* v) { v[0] = x.x; v[1] = x.y; v[2] = x.z; },
                             [](const float* v) { return Vector3{v[0], v[1], v[2]}; });
}
Tweener Tween::To(std::function<Vector4()> get, std::function<void(Vector4)> set, Vector4 to, float d) {
  float e[4] = {to.x, to.y, to.z, to.w};
  return ValueTween<Vector4>(std::move(get), std::move(set), e, 4, d,
                             [](const Vector4& x, float* v) { v[0] = x.x; v[1] = x.y; v[2] = x.z; v[3] = x.w; },
                             [](const float* v) { return Vector4{v[0], v[1], v[2], v[3]}; });
}
// Alpha is tweened along with the colour channels, so a caller who wants it unchanged must pass
// the current alpha in the end colour.
Tweener Tween::To(std::function<Color()> get, std::function<void(Color)> set, Color to, float d) {
  float e[4] = {to.r, to.g, to.b, to.a};
  return ValueTween<Color>(std::move(get), std::move(set), e, 4, d,
                           [](const Color& x, float* v) { v[0] = x.r; v[1] = x.g; v[2] = x.b; v[3] = x.a; },
                           [](const float* v) { return Color{v[0], v[1], v[2], v[3]}; });
}

Tweener Tween::DOMove(Transform* t, Vector3 to, float d, bool snap) { return Object3<Transform>(t, to, d, snap, Pos, SetPos); }
Tweener Tween::DOMoveX(Transform* t, float to, float d, bool snap) { return Axis3(t, 0, to, d, snap, Pos, SetPos); }
Tweener Tween::DOMoveY(Transform* t, float to, float d, bool snap) { return Axis3(t, 1, to, d, snap, Pos, SetPos); }
Tweener Tween::DOMoveZ(Transform* t, float to, float d, bool snap) { return Axis3(t, 2, to, d, snap, Pos, SetPos); }
Tweener Tween::DOLocalMove(Transform* t, Vector3 to, float d, bool snap) { return Object3<Transform>(t, to, d, snap, LPos, SetLPos); }
Tweener Tween::DOLocalMoveX(Transform* t, float to, float d, bool snap) { return Axis3(t, 0, to, d, snap, LPos, SetLPos); }
Tweener Tween::DOLocalMoveY(Transform* t, float to, float d, bool snap) { return Axis3(t, 1, to, d, snap, LPos, SetLPos); }
Tweener Tween::DOLocalMoveZ(Transform* t, float to, float d, bool snap) { return Axis3(t, 2, to, d, snap, LPos, SetLPos); }
Tweener Tween::DOScale(Transform* t, Vector3 to, float d) { return Object3<Transform>(t, to, d, false, Scl, SetScl); }
// Sets the same end for all three axes, while each starts from its own scale: (1, 2, 1) tweened to
// 0 shrinks y twice as fast as the others.
Tweener Tween::DOScale(Transform* t, float to, float d) { return DOScale(t, Vector3{to, to, to}, d); }
Tweener Tween::DOScaleX(Transform* t, float to, float d) { return Axis3(t, 0, to, d, false, Scl, SetScl); }
Tweener Tween::DOScaleY(Transform* t, float to, float d) { return Axis3(t, 1, to, d, false, Scl, SetScl); }

// Does not go through Object3 because the rotation flags must be set. In Fast mode, going from 350
// to 10 takes the 20 degrees forward and not the 340 back; FastBeyond360 keeps the angles as
// given.
Tweener Tween::DORotate(Transform* t, Vector3 to, float d, RotateMode mode) {
  if (!t) return {};
  Spec s = ForObject(t, d);
  s.n = 3;
  s.end[0] = to.x; s.end[1] = to.y; s.end[2] = to.z;
  s.rotation = true;
  s.beyond360 = mode == RotateMode::FastBeyond360;
  s.read = [t](float* v) { Vector3 e = t->eulerAngles(); v[0] = e.x; v[1] = e.y; v[2] = e.z; };
  s.apply = [t](const float* v) { t->SetEulerAngles({v[0], v[1], v[2]}); };
  return Make(std::move(s));
}
// As DORotate but on the angles relative to the parent, so the parent can turn during the tween
// without disturbing it.
Tweener Tween::DOLocalRotate(Transform* t, Vector3 to, float d, RotateMode mode) {
  if (!t) return {};
  Spec s = ForObject(t, d);
  s.n = 3;
  s.end[0] = to.x; s.end[1] = to.y; s.end[2] = to.z;
  s.rotation = true;
  s.beyond360 = mode == RotateMode::FastBeyond360;
  s.read = [t](float* v) { Vector3 e = t->localEulerAngles(); v[0] = e.x; v[1] = e.y; v[2] = e.z; };
  s.apply = [t](const float* v) { t->SetLocalEulerAngles({v[0], v[1], v[2]}); };
  return Make(std::move(s));
}

Tweener Tween::DOAnchorPos(RectTransform* t, Vector2 to, float d, bool snap) { return Object2<RectTransform>(t, to, d, snap, Anchor, SetAnchor); }
// Reads the position again at each step and replaces x alone, so it can run beside DOAnchorPosY on
// the same rectangle.
Tweener Tween::DOAnchorPosX(RectTransform* t, float to, float d, bool snap) {
  return Object1(t, to, d, snap, [](RectTransform* x) { return x->anchoredPosition().x; },
                 [](RectTransform* x, float v) { Vector2 p = x->anchoredPosition(); p.x = v; x->SetAnchoredPosition(p); });
}
Tweener Tween::DOAnchorPosY(RectTransform* t, float to, float d, bool snap) {
  return Object1(t, to, d, snap, [](RectTransform* x) { return x->anchoredPosition().y; },
                 [](RectTransform* x, float v) { Vector2 p = x->anchoredPosition(); p.y = v; x->SetAnchoredPosition(p); });
}
Tweener Tween::DOSizeDelta(RectTransform* t, Vector2 to, float d, bool snap) { return Object2<RectTransform>(t, to, d, snap, Size, SetSize); }

Tweener Tween::DOColor(Graphic* g, Color to, float d) {
  if (!g) return {};
  Spec s = ForObject(g, d);
  s.n = 4;
  s.end[0] = to.r; s.end[1] = to.g; s.end[2] = to.b; s.end[3] = to.a;
  s.read = [g](float* v) { Color c = g->color(); v[0] = c.r; v[1] = c.g; v[2] = c.b; v[3] = c.a; };
  s.apply = [g](const float* v) { g->SetColor({v[0], v[1], v[2], v[3]}); };
  return Make(std::move(s));
}
// Replaces the alpha of the current colour, so changes made to red, green or blue meanwhile
// survive. DOColor on the same graphic writes alpha too, so the two running together overwrite
// each other's value.
Tweener Tween::DOFade(Graphic* g, float a, float d) {
  return Object1(g, a, d, false, [](Graphic* x) { return x->color().a; },
                 [](Graphic* x, float v) { Color c = x->color(); c.a = v; x->SetColor(c); });
}
Tweener Tween::DOFade(CanvasGroup* g, float a, float d) {
  return Object1(g, a, d, false, [](CanvasGroup* x) { return x->alpha(); }, [](CanvasGroup* x, float v) { x->SetAlpha(v); });
}
Tweener Tween::DOFade(AudioSource* src, float vol, float d) {
  return Object1(src, vol, d, false, [](AudioSource* x) { return x->volume(); }, [](AudioSource* x, float v) { x->SetVolume(v); });
}
Tweener Tween::DOFillAmount(Image* i, float to, float d) {
  // Only the end value is limited to 0..1, so 1.5 tweens to 1. Values on the way, which some eases
  // carry past the end, reach SetFillAmount as computed.
  return Object1(i, Mathf::Clamp01(to), d, false, [](Image* x) { return x->fillAmount(); },
                 [](Image* x, float v) { x->SetFillAmount(v); });
}

Tweener Tween::DOFloat(const std::shared_ptr<Material>& m, std::string prop, float to, float d) {
  // The property name is captured by value in both lambdas, since they run long after this call
  // has returned.
  return MaterialTween(m, 1, &to, d, [prop](Material* x, float* v) { v[0] = x->GetFloat(prop); },
                       [prop](Material* x, const float* v) { x->SetFloat(prop, v[0]); });
}
Tweener Tween::DOColor(const std::shared_ptr<Material>& m, std::string prop, Color to, float d) {
  float e[4] = {to.r, to.g, to.b, to.a};
  return MaterialTween(m, 4, e, d,
                       [prop](Material* x, float* v) { Color c = x->GetColor(prop); v[0] = c.r; v[1] = c.g; v[2] = c.b; v[3] = c.a; },
                       [prop](Material* x, const float* v) { x->SetColor(prop, {v[0], v[1], v[2], v[3]}); });
}
Tweener Tween::DOVector(const std::shared_ptr<Material>& m, std::string prop, Vector4 to, float d) {
  float e[4] = {to.x, to.y, to.z, to.w};
  return MaterialTween(m, 4, e, d,
                       [prop](Material* x, float* v) { Vector4 c = x->GetVector(prop); v[0] = c.x; v[1] = c.y; v[2] = c.z; v[3] = c.w; },
                       [prop](Material* x, const float* v) { x->SetVector(prop, {v[0], v[1], v[2], v[3]}); });
}

Tweener Tween::DOShakePosition(Transform* t, float d, Vector3 strength, int vibrato, float randomness, bool snap, bool fadeOut) {
  // Works on the local position, so the object still follows a moving parent while it shakes. The
  // parameters are copied into the closure because the path is filled when the tween starts, which
  // a delay can put off.
  return PathTween<Transform>(t, d, 3, snap, LPos, SetLPos,
                              [=](std::vector<Vector3>& out) { ShakePath(out, d, strength, vibrato, randomness, fadeOut); });
}
Tweener Tween::DOShakePosition(Transform* t, float d, float strength, int vibrato, float randomness, bool snap, bool fadeOut) {
  // Equal strength on all axes includes z, so this shake also moves in depth. For a flat one, call
  // the vector form with z at 0.
  return DOShakePosition(t, d, Vector3{strength, strength, strength}, vibrato, randomness, snap, fadeOut);
}
Tweener Tween::DOShakeRotation(Transform* t, float d, Vector3 strength, int vibrato, float randomness, bool fadeOut) {
  // Euler angles are shaken as three plain numbers, without the rotation flag, so strength is in
  // the units of the angles.
  return PathTween<Transform>(t, d, 3, false, LEuler, SetLEuler,
                              [=](std::vector<Vector3>& out) { ShakePath(out, d, strength, vibrato, randomness, fadeOut); });
}
Tweener Tween::DOShakeScale(Transform* t, float d, Vector3 strength, int vibrato, float randomness, bool fadeOut) {
  return PathTween<Transform>(t, d, 3, false, Scl, SetScl, [=](std::vector<Vector3>& out) { ShakePath(out, d, strength, vibrato, randomness, fadeOut); });
}
Tweener Tween::DOShakeAnchorPos(RectTransform* t, float d, Vector2 strength, int vibrato, float randomness, bool snap, bool fadeOut) {
  return PathTween<RectTransform>(t, d, 2, snap, Anchor3, SetAnchor3, [=](std::vector<Vector3>& out) {
    // The zero z makes ShakePath stay in the plane, so the full strength goes into x and y.
    ShakePath(out, d, Vector3{strength.x, strength.y, 0.f}, vibrato, randomness, fadeOut);
  });
}
Tweener Tween::DOPunchPosition(Transform* t, Vector3 punch, float d, int vibrato, float elasticity, bool snap) {
  return PathTween<Transform>(t, d, 3, snap, LPos, SetLPos, [=](std::vector<Vector3>& out) { PunchPath(out, d, punch, vibrato, elasticity); });
}
Tweener Tween::DOPunchRotation(Transform* t, Vector3 punch, float d, int vibrato, float elasticity) {
  return PathTween<Transform>(t, d, 3, false, LEuler, SetLEuler, [=](std::vector<Vector3>& out) { PunchPath(out, d, punch, vibrato, elasticity); });
}
Tweener Tween::DOPunchScale(Transform* t, Vector3 punch, float d, int vibrato, float elasticity) {
  // With punch (0.2, 0.2, 0), 0.3 s and the default vibrato and elasticity, the offsets on x and y
  // are 0, 0.2, -0.1 and 0: a scale of 1 grows to 1.2, dips to 0.9 and settles at 1.
  return PathTween<Transform>(t, d, 3, false, Scl, SetScl, [=](std::vector<Vector3>& out) { PunchPath(out, d, punch, vibrato, elasticity); });
}
Tweener Tween::DOPunchAnchorPos(RectTransform* t, Vector2 punch, float d, int vibrato, float elasticity, bool snap) {
  return PathTween<RectTransform>(t, d, 2, snap, Anchor3, SetAnchor3,
                                  [=](std::vector<Vector3>& out) { PunchPath(out, d, Vector3{punch.x, punch.y, 0.f}, vibrato, elasticity); });
}

}  // namespace engine
