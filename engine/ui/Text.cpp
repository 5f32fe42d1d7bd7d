#include "engine/ui/Text.h"

#include <cmath>
#include <cstring>

#include "engine/backend/Utf8.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"

namespace engine {

float Text::CurrentScale() const {
  if (canvasScale_ > 0.f) return canvasScale_;
  Canvas* c = canvas();
  return c ? c->rootCanvas()->scaleFactor() : 1.f;
}

Text::Face Text::ResolveFace(float scale) {
  if (!(scale > 0.f)) scale = 1.f;
  TextRasterizer* rasterizer = &Backend::text();
  if (cjkStale_) {
    cjkStale_ = false;
    if (HasCjk(text_) != faceCjk_) faceValid_ = false;
  }
  if (faceValid_ && faceScale_ == scale && faceRasterizer_ == rasterizer) return face_;
  faceValid_ = true;
  faceScale_ = scale;
  faceRasterizer_ = rasterizer;
  face_ = Face{0, scale};
  faceCjk_ = HasCjk(text_);
  std::shared_ptr<const Font> font = faceCjk_ ? Font::Chinese() : Font::Find(font_);
  if (!font) return face_;
  FontStyle style = fontStyle_;
  const std::string* file = &font->file;
  if ((style == FontStyle::Bold || style == FontStyle::BoldAndItalic) && !font->boldFile.empty()) {
    file = &font->boldFile;
    style = style == FontStyle::Bold ? FontStyle::Normal : FontStyle::Italic;
  }
  int px = std::max(1, static_cast<int>(std::lround(fontSize_ * scale)));
  face_.id = rasterizer->OpenFont(*file, px, style);
  return face_;
}

const TextLayout& Text::LayoutFor(const Face& face, int wrapPx) {
  LayoutKey key{face.id, &Backend::text(), wrapPx, lineSpacing_};
  if (!layoutValid_ || !(key == layoutKey_)) {
    if (face.id) {
      TextLayout::MakeInto(Backend::text(), face.id, text_, wrapPx, lineSpacing_, layout_);
    } else {
      layout_.lines.clear();
      layout_ = TextLayout{};
    }
    layoutKey_ = key;
    layoutValid_ = true;
    ++layoutSerial_;
  }
  return layout_;
}

float Text::preferredWidth() {
  Face f = ResolveFace(CurrentScale());
  if (!f.id) return 0.f;
  return static_cast<float>(LayoutFor(f, 0).width) / f.scale;
}

float Text::preferredHeight() {
  Face f = ResolveFace(CurrentScale());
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
  Face f = ResolveFace(CurrentScale());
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
  if (textureSerial_ != layoutSerial_ || textureLines_ != lines || textureAlign_ != h) {
    textureSerial_ = layoutSerial_;
    textureLines_ = lines;
    textureAlign_ = h;
    texture_.reset();
    int bw = 0;
    for (size_t i = 0; i < lines; ++i) bw = std::max(bw, lay.lines[i].width);
    int bh = lay.HeightOf(lines);
    if (bw > 0 && bh > 0) {
      // The block is made at the first line drawn: a rasterizer that draws
      // nothing costs no pixels.
      PixelBuffer block;
      PixelBuffer& line = lineScratch_;
      for (size_t i = 0; i < lines; ++i) {
        std::string_view s = lay.lines[i].In(text_);
        if (s.empty() || !Backend::text().RenderLine(f.id, s, line)) continue;
        if (block.empty()) block.Resize(bw, bh);
        int x0 = h == 0 ? 0 : (h == 1 ? (bw - line.width) / 2 : bw - line.width);
        int y0 = static_cast<int>(i) * lay.lineAdvance;
        for (int y = 0; y < line.height; ++y) {
          int by = y0 + y;
          if (by < 0 || by >= bh) continue;
          for (int x = 0; x < line.width; ++x) {
            int bx = x0 + x;
            if (bx < 0 || bx >= bw) continue;
            const uint8_t* src = line.At(x, y);
            uint8_t* d = block.At(bx, by);
            d[0] = d[1] = d[2] = 255;
            d[3] = std::max(d[3], src[3]);
          }
        }
      }
      if (!block.empty()) texture_ = std::make_shared<Texture>(std::move(block), "text");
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
