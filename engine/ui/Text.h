#pragma once
#include <memory>
#include <string>

#include "engine/backend/Backend.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// A label: UTF-8 text in a font at a size, aligned in its rectangle,
// wrapped at its width. Lines are laid out at the pixel size the canvas
// shows them at, so the sizes it reports match what is drawn.
class Text : public Graphic {
  SK_COMPONENT(Text, Graphic)

 public:
  const std::string& text() const { return text_; }
  void SetText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    textChanged();
  }
  const std::string& font() const { return font_; }
  void SetFont(std::string name) {
    if (name == font_) return;
    font_ = std::move(name);
    faceValid_ = false;
    SetMeshDirty();
  }
  int fontSize() const { return fontSize_; }
  void SetFontSize(int s) {
    s = s < 1 ? 1 : (s > 512 ? 512 : s);
    if (s == fontSize_) return;
    fontSize_ = s;
    faceValid_ = false;
    SetMeshDirty();
  }
  FontStyle fontStyle() const { return fontStyle_; }
  void SetFontStyle(FontStyle s) {
    if (s == fontStyle_) return;
    fontStyle_ = s;
    faceValid_ = false;
    SetMeshDirty();
  }
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a) { Change(alignment_, a); }
  float lineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float s) { Change(lineSpacing_, s); }
  HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode m) { Change(horizontalOverflow_, m); }
  VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
  void SetVerticalOverflow(VerticalWrapMode m) { Change(verticalOverflow_, m); }

  // Canvas units: the width of the text on one line (no wrapping), and the
  // height of the text wrapped at the rectangle's width.
  float preferredWidth();
  float preferredHeight();

  void PopulateMesh(UIMesh& mesh) override;
  Texture* mainTexture() override { return texture_.get(); }

 private:
  struct Face {
    FontId id = 0;
    float scale = 1.f;  // pixels per canvas unit
  };
  // The font at the pixel size of this scale, kept until the text, font,
  // size, style, scale or rasterizer change.
  Face ResolveFace(float scale);
  // The scale of the canvas: the one the last walk handed down, else looked up.
  float CurrentScale() const;
  const TextLayout& LayoutFor(const Face& face, int wrapPx);
  void textChanged() {
    cjkStale_ = true;  // a Chinese character may change the font
    layoutValid_ = false;
    SetMeshDirty();
  }
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = value;
    SetMeshDirty();
  }

  std::string text_;
  std::string font_ = "DejaVuSans";
  int fontSize_ = 14;
  FontStyle fontStyle_ = FontStyle::Normal;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  float lineSpacing_ = 1.f;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;

  // Last face, layout and drawn texture, with what they were made from.
  bool faceValid_ = false;
  bool cjkStale_ = true;
  bool faceCjk_ = false;
  Face face_;
  float faceScale_ = 0.f;
  const void* faceRasterizer_ = nullptr;
  struct LayoutKey {
    FontId font = 0;
    const void* rasterizer = nullptr;
    int wrap = -2;
    float spacing = 0.f;
    bool operator==(const LayoutKey&) const = default;
  };
  bool layoutValid_ = false;
  LayoutKey layoutKey_;
  TextLayout layout_;
  uint64_t layoutSerial_ = 0;  // bumped by every new layout
  uint64_t textureSerial_ = 0;
  size_t textureLines_ = 0;
  int textureAlign_ = -1;
  std::shared_ptr<Texture> texture_;
  PixelBuffer lineScratch_;
};

}  // namespace engine
