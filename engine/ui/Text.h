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
  void SetLineSpacing(float s) {
    if (s != lineSpacing_) fitValid_ = false;
    Change(lineSpacing_, s);
  }
  HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode m) { Change(horizontalOverflow_, m); }
  VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
  void SetVerticalOverflow(VerticalWrapMode m) { Change(verticalOverflow_, m); }
  // Best fit: the text is drawn at the largest size from fontSize down to
  // minFontSize at which it fits the rectangle: every line in its height,
  // no word cut, and (without wrapping) no line wider than the rectangle.
  bool bestFit() const { return bestFit_; }
  void SetBestFit(bool on) {
    if (on == bestFit_) return;
    bestFit_ = on;
    faceValid_ = false;
    SetMeshDirty();
  }
  int minFontSize() const { return minFontSize_; }
  void SetMinFontSize(int s) {
    s = s < 1 ? 1 : (s > 512 ? 512 : s);
    if (s == minFontSize_) return;
    minFontSize_ = s;
    faceValid_ = false;
    SetMeshDirty();
  }

  // Canvas units: the width of the text on one line (no wrapping), and the
  // height of the text wrapped at the rectangle's width.
  float preferredWidth();
  float preferredHeight();

  // How the text lies in its rectangle as it is drawn now, in canvas units
  // (the quad in the rectangle's local space).
  struct Shown {
    int fontSize = 0;            // the size drawn at, after best fit
    size_t lines = 0;            // lines drawn
    size_t droppedLines = 0;     // lines the rectangle's height cut off
    bool wordCut = false;        // a word was broken to fit the width
    float widestLine = 0.f;
    Rect quad;                   // the drawn block; empty without glyphs
  };
  Shown shown();

  void PopulateMesh(UIMesh& mesh) override;
  Texture* mainTexture() override { return texture_.get(); }

 private:
  struct Face {
    FontId id = 0;
    float scale = 1.f;  // pixels per canvas unit
    int size = 0;       // font size in canvas units
  };
  // Where the lines go in the rectangle.
  struct Placement {
    Face face;
    const TextLayout* layout = nullptr;
    size_t lines = 0;
    int wrap = 0;
  };
  bool Place(Placement& out);
  int WrapPixels(const Rect& r, float scale) const;
  // The font at a size (canvas units) and scale, 0 when it cannot be opened.
  FontId OpenAt(int size, float scale);
  // The size best fit draws at in a rectangle of wPx x hPx pixels.
  int FitSize(float scale, int wPx, int hPx);
  // The font at the pixel size of this scale, kept until the text, font,
  // size, style, scale or rasterizer change.
  Face ResolveFace(float scale);
  // The drawn block of bw x bh pixels placed in the rectangle by the alignment.
  Rect QuadIn(const Rect& r, int bw, int bh, float scale) const;
  // The scale of the canvas: the one the last walk handed down, else looked up.
  float CurrentScale() const;
  const TextLayout& LayoutFor(const Face& face, int wrapPx);
  void textChanged() {
    cjkStale_ = true;  // a Chinese character may change the font
    layoutValid_ = false;
    fitValid_ = false;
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

  bool bestFit_ = false;
  int minFontSize_ = 10;

  // Last face, layout and drawn texture, with what they were made from.
  bool faceValid_ = false;
  // The best-fit size and the rectangle and face it was found for.
  struct FitKey {
    int w = -1, h = -1;
    float scale = 0.f;
    bool operator==(const FitKey&) const = default;
  };
  bool fitValid_ = false;
  FitKey fitKey_;
  int fitSize_ = 0;
  TextLayout fitScratch_;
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

// Sizes a box to the label it holds: its width becomes the label's one-line
// width plus padX, at most its parent's width less `margin` on each side; a
// text longer than that wraps and the box grows in height to hold its
// lines, never below minHeight. The label is expected to stretch with the
// box, keeping its margins.
void FitBoxToText(RectTransform& box, Text& label, float padX, float margin, float minHeight);

}  // namespace engine
