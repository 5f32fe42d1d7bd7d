#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/backend/Backend.h"

namespace engine {

// Lines of a text broken to a width, measured in pixels by the rasterizer.
// Lines are ranges of the text they were made from (trailing spaces cut).
struct TextLayout {
  struct Line {
    size_t begin = 0;
    size_t size = 0;
    int width = 0;
    std::string_view In(std::string_view text) const { return text.substr(begin, size); }
  };
  std::vector<Line> lines;
  int lineHeight = 0;  // height of one line
  int lineAdvance = 0;  // baseline to baseline, after line spacing
  int width = 0;       // widest line
  int height = 0;      // all lines
  bool wordCut = false;  // a word wider than the wrap width was cut

  // Breaks at "\n", and at spaces and around Chinese characters so that no
  // line is wider than wrapWidth (when > 0); a word wider than that is cut.
  static TextLayout Make(TextRasterizer& r, FontId font, std::string_view text, int wrapWidth, float lineSpacing);
  // The same into `out`, whose line buffer is reused.
  static void MakeInto(TextRasterizer& r, FontId font, std::string_view text, int wrapWidth, float lineSpacing,
                       TextLayout& out);
  int HeightOf(size_t lineCount) const;
};

}  // namespace engine
