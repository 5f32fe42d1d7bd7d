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
  void SetText(std::string t) { text_ = std::move(t); }
  const std::string& font() const { return font_; }
  void SetFont(std::string name) { font_ = std::move(name); }
  int fontSize() const { return fontSize_; }
  void SetFontSize(int s) { fontSize_ = s < 1 ? 1 : (s > 512 ? 512 : s); }
  FontStyle fontStyle() const { return fontStyle_; }
  void SetFontStyle(FontStyle s) { fontStyle_ = s; }
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a) { alignment_ = a; }
  float lineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float s) { lineSpacing_ = s; }
  HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode m) { horizontalOverflow_ = m; }
  VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
  void SetVerticalOverflow(VerticalWrapMode m) { verticalOverflow_ = m; }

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
  Face ResolveFace();
  const TextLayout& LayoutFor(const Face& face, int wrapPx);

  std::string text_;
  std::string font_ = "DejaVuSans";
  int fontSize_ = 14;
  FontStyle fontStyle_ = FontStyle::Normal;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  float lineSpacing_ = 1.f;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;

  // Last layout and drawn texture, with what they were made from.
  struct LayoutKey {
    std::string text;
    FontId font = 0;
    const void* rasterizer = nullptr;
    int wrap = -2;
    float spacing = 0.f;
    bool operator==(const LayoutKey&) const = default;
  };
  LayoutKey layoutKey_;
  TextLayout layout_;
  LayoutKey textureKey_;
  size_t textureLines_ = 0;
  int textureAlign_ = -1;
  std::shared_ptr<Texture> texture_;
};

}  // namespace engine
