#include "engine/ui/Text.h"

#include <cmath>
#include <cstring>

#include "engine/backend/Utf8.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"

namespace engine {

Text::Face Text::ResolveFace() {
  Face f;
  Canvas* c = canvas();
  if (c) f.scale = c->rootCanvas()->scaleFactor();
  if (!(f.scale > 0.f)) f.scale = 1.f;
  std::shared_ptr<const Font> font = HasCjk(text_) ? Font::Chinese() : Font::Find(font_);
  if (!font) return f;
  FontStyle style = fontStyle_;
  std::string file = font->file;
  if ((style == FontStyle::Bold || style == FontStyle::BoldAndItalic) && !font->boldFile.empty()) {
    file = font->boldFile;
    style = style == FontStyle::Bold ? FontStyle::Normal : FontStyle::Italic;
  }
  int px = std::max(1, static_cast<int>(std::lround(fontSize_ * f.scale)));
  f.id = Backend::text().OpenFont(file, px, style);
  return f;
}

const TextLayout& Text::LayoutFor(const Face& face, int wrapPx) {
  LayoutKey key{text_, face.id, &Backend::text(), wrapPx, lineSpacing_};
  if (!(key == layoutKey_)) {
    layout_ = face.id ? TextLayout::Make(Backend::text(), face.id, text_, wrapPx, lineSpacing_) : TextLayout{};
    layoutKey_ = key;
  }
  return layout_;
}

float Text::preferredWidth() {
  Face f = ResolveFace();
  if (!f.id) return 0.f;
  return static_cast<float>(LayoutFor(f, 0).width) / f.scale;
}

float Text::preferredHeight() {
  Face f = ResolveFace();
  if (!f.id) return 0.f;
  RectTransform* rt = rectTransform();
  int wrap = 0;
  if (horizontalOverflow_ == HorizontalWrapMode::Wrap && rt)
    wrap = std::max(1, static_cast<int>(std::floor(rt->rect().width * f.scale + 0.001f)));
  return static_cast<float>(LayoutFor(f, wrap).height) / f.scale;
}

void Text::PopulateMesh(UIMesh& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt || text_.empty()) return;
  Face f = ResolveFace();
  if (!f.id) return;
  Rect r = rt->rect();
  int wrap = 0;
  if (horizontalOverflow_ == HorizontalWrapMode::Wrap)
    wrap = std::max(1, static_cast<int>(std::floor(r.width * f.scale + 0.001f)));
  const TextLayout& lay = LayoutFor(f, wrap);
  size_t lines = lay.lines.size();
  if (verticalOverflow_ == VerticalWrapMode::Truncate) {
    // Lines that do not fit the height are dropped; the first always shows.
    float maxPx = r.height * f.scale + 0.5f;
    while (lines > 1 && static_cast<float>(lay.HeightOf(lines)) > maxPx) --lines;
  }
  int h = static_cast<int>(alignment_) % 3;  // 0 left, 1 centre, 2 right
  int v = static_cast<int>(alignment_) / 3;  // 0 upper, 1 middle, 2 lower
  if (!(layoutKey_ == textureKey_) || textureLines_ != lines || textureAlign_ != h || !texture_) {
    textureKey_ = layoutKey_;
    textureLines_ = lines;
    textureAlign_ = h;
    texture_.reset();
    int bw = 0;
    for (size_t i = 0; i < lines; ++i) bw = std::max(bw, lay.lines[i].width);
    int bh = lay.HeightOf(lines);
    if (bw > 0 && bh > 0) {
      PixelBuffer block;
      block.Resize(bw, bh);
      PixelBuffer line;
      bool ink = false;
      for (size_t i = 0; i < lines; ++i) {
        if (lay.lines[i].text.empty() || !Backend::text().RenderLine(f.id, lay.lines[i].text, line)) continue;
        ink = true;
        int x0 = h == 0 ? 0 : (h == 1 ? (bw - line.width) / 2 : bw - line.width);
        int y0 = static_cast<int>(i) * lay.lineAdvance;
        for (int y = 0; y < line.height; ++y) {
          int by = y0 + y;
          if (by < 0 || by >= bh) continue;
          for (int x = 0; x < line.width; ++x) {
            int bx = x0 + x;
            if (bx < 0 || bx >= bw) continue;
            const uint8_t* s = line.At(x, y);
            uint8_t* d = block.At(bx, by);
            d[0] = d[1] = d[2] = 255;
            d[3] = std::max(d[3], s[3]);
          }
        }
      }
      if (ink) texture_ = std::make_shared<Texture>(std::move(block), "text");
    }
  }
  if (!texture_) return;
  float w = static_cast<float>(texture_->width()) / f.scale;
  float hh = static_cast<float>(texture_->height()) / f.scale;
  float x = h == 0 ? r.x : (h == 1 ? r.center().x - w * 0.5f : r.xMax() - w);
  float y = v == 0 ? r.yMax() - hh : (v == 1 ? r.center().y - hh * 0.5f : r.y);
  mesh.AddQuad({x, y}, {x + w, y + hh}, {0.f, 1.f}, {1.f, 0.f}, color_);
}

}  // namespace engine
