#pragma once
#include <memory>
#include <string>

#include "engine/gfx/Sprite.h"
#include "engine/ui/Graphic.h"

namespace engine {

// An atlas sprite drawn whole (simple), in nine parts that keep their
// borders (sliced), or partly by fill amount (filled). Without a sprite it
// is a plain rectangle of its colour; with a sprite name that the atlas
// lacks it draws nothing.
class Image : public Graphic {
  SK_COMPONENT(Image, Graphic)

 public:
  enum class Type { Simple, Sliced, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
  // Fill origins: Horizontal Left 0 / Right 1; Vertical Bottom 0 / Top 1;
  // Radial90 corner BottomLeft 0, TopLeft 1, TopRight 2, BottomRight 3;
  // Radial180 edge Bottom 0, Left 1, Top 2, Right 3; Radial360 Bottom 0,
  // Right 1, Top 2, Left 3.

  const std::shared_ptr<const Sprite>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<const Sprite> s);
  // By name: "UI/game:coin" or "coin". A missing name is logged, and the
  // image then draws nothing.
  void SetSpriteByName(const std::string& ref);
  const std::string& spriteName() const { return spriteName_; }

  Type type() const { return type_; }
  void SetType(Type t) { Change(type_, t); }
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float f) { Change(fillAmount_, Mathf::Clamp01(f)); }
  FillMethod fillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod m) { Change(fillMethod_, m); }
  int fillOrigin() const { return fillOrigin_; }
  void SetFillOrigin(int o) { Change(fillOrigin_, o); }
  bool fillClockwise() const { return fillClockwise_; }
  void SetFillClockwise(bool c) { Change(fillClockwise_, c); }
  bool fillCenter() const { return fillCenter_; }
  void SetFillCenter(bool c) { Change(fillCenter_, c); }
  bool preserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool p) { Change(preserveAspect_, p); }

  // Sizes the rectangle to the sprite's size in texels.
  void SetNativeSize();

  void PopulateMesh(UIMesh& mesh) override;
  Texture* mainTexture() override { return sprite_ ? sprite_->texture.get() : nullptr; }

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = value;
    SetMeshDirty();
  }
  void Simple(UIMesh& m, const Rect& r);
  void Sliced(UIMesh& m, const Rect& r);
  void Filled(UIMesh& m, const Rect& r);

  std::shared_ptr<const Sprite> sprite_;
  std::string spriteName_;
  bool spriteMissing_ = false;
  Type type_ = Type::Simple;
  float fillAmount_ = 1.f;
  FillMethod fillMethod_ = FillMethod::Radial360;
  int fillOrigin_ = 0;
  bool fillClockwise_ = true;
  bool fillCenter_ = true;
  bool preserveAspect_ = false;
};

// A whole texture (or a part of it by uvRect, in 0..1 with the origin at the
// bottom-left) stretched over the rectangle.
class RawImage : public Graphic {
  SK_COMPONENT(RawImage, Graphic)

 public:
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void SetTexture(std::shared_ptr<Texture> t) {
    texture_ = std::move(t);
    SetMeshDirty();
  }
  Rect uvRect() const { return uvRect_; }
  void SetUvRect(Rect r) {
    if (r == uvRect_) return;
    uvRect_ = r;
    SetMeshDirty();
  }
  void SetNativeSize();

  void PopulateMesh(UIMesh& mesh) override;
  Texture* mainTexture() override { return texture_.get(); }

 private:
  std::shared_ptr<Texture> texture_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
