/*
 * Turns a label's string into one textured quad and reports how its lines fall. Drawing resolves a
 * font face for the canvas scale, shrinks it if best fit is on, lays the lines out in pixels, and
 * divides by the scale to return to canvas units. Face, fitted size, layout and texture are each
 * cached with what they were made from. Measuring and drawing share one layout object, which the
 * latest call may overwrite.
 */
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

// Reads faceCjk_, so ResolveFace must have settled that flag for the current text first. The pixel
// size is size times scale, rounded and at least 1: size 14 at scale 1.5 opens 21 pixels.
FontId Text::OpenAt(int size, float scale) {
  std::shared_ptr<const Font> font = faceCjk_ ? Font::Chinese() : Font::Find(font_);
  if (!font) return 0;
  FontStyle style = fontStyle_;
  const std::string* file = &font->file;
  if ((style == FontStyle::Bold || style == FontStyle::BoldAndItalic) && !font->boldFile.empty()) {
    file = &font->boldFile;
    // The file is already bold, so bold is taken out of the style; left in, it would ask the
    // rasterizer for bold a second time.
    style = style == FontStyle::Bold ? FontStyle::Normal : FontStyle::Italic;
  }
  int px = std::max(1, static_cast<int>(std::lround(size * scale)));
  return Backend::text().OpenFont(*file, px, style);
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
  // FitKey holds just the rectangle and scale, so a new font, style or size range has to drop the
  // fitted size here.
  fitValid_ = false;
  faceScale_ = scale;
  faceRasterizer_ = rasterizer;
  // Must come before OpenAt, which picks the font by this flag. An id of 0 is cached too, and is
  // not retried until something invalidates the face.
  faceCjk_ = HasCjk(text_);
  face_ = Face{OpenAt(fontSize_, scale), scale, fontSize_};
  return face_;
}

int Text::FitSize(float scale, int wPx, int hPx) {
  FitKey key{wPx, hPx, scale};
  if (fitValid_ && key == fitKey_) return fitSize_;
  const bool wrap = horizontalOverflow_ == HorizontalWrapMode::Wrap;
  const int smallest = std::min(minFontSize_, fontSize_);
  int size = fontSize_;
  // Tries sizes downward and leaves the smallest unmeasured as the fallback: from 14 with a
  // minimum of 10 it measures 14, 13, 12 and 11, then settles for 10.
  for (; size > smallest; --size) {
    FontId id = OpenAt(size, scale);
    if (!id) break;
    TextLayout::MakeInto(Backend::text(), id, text_, wrap ? wPx : 0, lineSpacing_, fitScratch_);
    if (!fitScratch_.wordCut && fitScratch_.height <= hPx && (wrap || fitScratch_.width <= wPx)) break;
  }
  fitValid_ = true;
  fitKey_ = key;
  fitSize_ = size;
  return size;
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

int Text::WrapPixels(const Rect& r, float scale) const {
  if (horizontalOverflow_ != HorizontalWrapMode::Wrap) return 0;
  // The small addition keeps a width such as 99.9999 from losing a pixel to float error. The
  // minimum is 1 because 0 means no wrapping.
  return std::max(1, static_cast<int>(std::floor(r.width * scale + 0.001f)));
}

float Text::preferredHeight() {
  Face f = ResolveFace(CurrentScale());
  if (!f.id) return 0.f;
  RectTransform* rt = rectTransform();
  int wrap = rt ? WrapPixels(rt->rect(), f.scale) : 0;
  return static_cast<float>(LayoutFor(f, wrap).height) / f.scale;
}

bool Text::Place(Placement& p) {
  RectTransform* rt = rectTransform();
  if (!rt || text_.empty()) return false;
  Face f = ResolveFace(CurrentScale());
  if (!f.id) return false;
  Rect r = rt->rect();
  p.wrap = WrapPixels(r, f.scale);
  if (bestFit_) {
    int wPx = std::max(1, static_cast<int>(std::floor(r.width * f.scale + 0.001f)));
    int hPx = static_cast<int>(std::floor(r.height * f.scale + 0.5f));
    int size = FitSize(f.scale, wPx, hPx);
    if (size != f.size)
      if (FontId id = OpenAt(size, f.scale)) f = Face{id, f.scale, size};
  }
  p.face = f;
  p.layout = &LayoutFor(f, p.wrap);
  p.lines = p.layout->lines.size();
  if (verticalOverflow_ == VerticalWrapMode::Truncate) {
    // Lines that do not fit the height are dropped; the first always shows.
    float maxPx = r.height * f.scale + 0.5f;
    while (p.lines > 1 && static_cast<float>(p.layout->HeightOf(p.lines)) > maxPx) --p.lines;
  }
  return true;
}

// Splits the anchor by its enum order, three columns in three rows: MiddleRight is 5, giving
// column 2 and row 1. Y grows upward, so the upper row hangs from yMax.
Rect Text::QuadIn(const Rect& r, int bw, int bh, float scale) const {
  int h = static_cast<int>(alignment_) % 3;  // 0 left, 1 centre, 2 right
  int v = static_cast<int>(alignment_) / 3;  // 0 upper, 1 middle, 2 lower
  float w = static_cast<float>(bw) / scale;
  float hh = static_cast<float>(bh) / scale;
  float x = h == 0 ? r.x : (h == 1 ? r.center().x - w * 0.5f : r.xMax() - w);
  float y = v == 0 ? r.yMax() - hh : (v == 1 ? r.center().y - hh * 0.5f : r.y);
  return Rect{x, y, w, hh};
}

Text::Shown Text::shown() {
  Shown out;
  Placement p;
  if (!Place(p)) return out;
  const TextLayout& lay = *p.layout;
  out.fontSize = p.face.size;
  out.lines = p.lines;
  out.droppedLines = lay.lines.size() - p.lines;
  out.wordCut = lay.wordCut;
  int bw = 0;
  for (size_t i = 0; i < p.lines; ++i) bw = std::max(bw, lay.lines[i].width);
  out.widestLine = static_cast<float>(bw) / p.face.scale;
  if (bw > 0) out.quad = QuadIn(rectTransform()->rect(), bw, lay.HeightOf(p.lines), p.face.scale);
  return out;
}

void Text::PopulateMesh(UIMesh& mesh) {
  Placement p;
  if (!Place(p)) return;
  const Face& f = p.face;
  const TextLayout& lay = *p.layout;
  const size_t lines = p.lines;
  int h = static_cast<int>(alignment_) % 3;  // 0 left, 1 centre, 2 right
  // Vertical alignment and colour act on the quad alone, so changing them reuses the texture.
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
            // Pixels are white with the glyph coverage in alpha, and the quad's colour tints them.
            // Taking the maximum keeps the earlier line's pixels where tight line spacing makes
            // two lines overlap.
            d[3] = std::max(d[3], src[3]);
          }
        }
      }
      if (!block.empty()) texture_ = std::make_shared<Texture>(std::move(block), "text");
    }
  }
  if (!texture_) return;
  Rect q = QuadIn(rectTransform()->rect(), texture_->width(), texture_->height(), f.scale);
  // V runs from 1 at the bottom to 0 at the top because row 0 of the block belongs to the top
  // line.
  mesh.AddQuad({q.x, q.y}, {q.x + q.width, q.y + q.height}, {0.f, 1.f}, {1.f, 0.f}, color_);
}

void FitBoxToText(RectTransform& box, Text& label, float padX, float margin, float minHeight) {
  float width = label.preferredWidth() + padX;
  // With 500 of text, padX 40, a parent 400 wide and margin 20, the width is min(540, max(40,
  // 360)) = 360.
  if (auto* parent = dynamic_cast<RectTransform*>(box.parent()))
    width = std::min(width, std::max(padX, parent->rect().width - 2.f * margin));
  box.SetSizeDelta({width, box.sizeDelta().y});
  RectTransform* inner = label.rectTransform();
  if (!inner) return;
  // What the box keeps around the label in height.
  float padY = box.rect().height - inner->rect().height;
  // The width goes in before preferredHeight is asked, since that wraps at the label's current
  // width.
  box.SetSizeDelta({width, minHeight});
  float needed = label.preferredHeight() + padY;
  if (needed > minHeight) box.SetSizeDelta({width, needed});
}

}  // namespace engine
