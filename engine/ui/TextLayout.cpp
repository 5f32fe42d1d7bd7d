/*
 * Breaks a text into measured lines. Each paragraph between newlines is split into tokens, which
 * are joined for as long as the trimmed line still fits; a token too wide for a line of its own is
 * cut between characters. Lines are kept as offsets, so Line::In must be given the same text that
 * was laid out.
 */
#include "engine/ui/TextLayout.h"

#include <cmath>

#include "engine/backend/Utf8.h"

namespace engine {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Ranges are [begin, end) in the text.
struct Range {
  size_t begin = 0, end = 0;
  bool empty() const { return begin >= end; }
};

// Also drops the '\r' of a "\r\n" line end, so it is not measured as part of the line.
Range TrimRight(std::string_view text, Range r) {
  while (r.end > r.begin && (IsBlank(text[r.end - 1]) || text[r.end - 1] == '\r')) --r.end;
  return r;
}
Range TrimLeft(std::string_view text, Range r) {
  while (r.begin < r.end && IsBlank(text[r.begin])) ++r.begin;
  return r;
}

// Calls `fn` with each piece between which a line may break: a word with its
// trailing spaces, or one wide character with its trailing spaces.
template <class Fn>
void ForEachToken(std::string_view text, Range para, Fn&& fn) {
  // start marks the first byte not yet handed out. For "ab cd" the pieces are "ab " and "cd"; a
  // wide character first flushes the word before it.
  size_t start = para.begin, i = para.begin;
  while (i < para.end) {
    size_t at = i;
    std::string_view rest = text.substr(0, para.end);
    char32_t cp = DecodeUtf8(rest, i);
    bool space = cp == ' ' || cp == '\t';
    if (IsWideCodePoint(cp)) {
      if (at > start) fn(Range{start, at});
      start = at;
      while (i < para.end && IsBlank(text[i])) ++i;
      fn(Range{start, i});
      start = i;
    } else if (space) {
      while (i < para.end && IsBlank(text[i])) ++i;
      fn(Range{start, i});
      start = i;
    }
  }
  if (start < para.end) fn(Range{start, para.end});
}

}  // namespace

int TextLayout::HeightOf(size_t n) const {
  if (n == 0) return 0;
  return lineHeight + static_cast<int>(n - 1) * lineAdvance;
}

TextLayout TextLayout::Make(TextRasterizer& r, FontId font, std::string_view text, int wrapWidth, float lineSpacing) {
  TextLayout out;
  MakeInto(r, font, text, wrapWidth, lineSpacing, out);
  return out;
}

void TextLayout::MakeInto(TextRasterizer& r, FontId font, std::string_view text, int wrapWidth, float lineSpacing,
                          TextLayout& out) {
  out.lines.clear();
  out.width = 0;
  out.wordCut = false;
  out.lineHeight = r.LineHeight(font);
  out.lineAdvance = static_cast<int>(std::lround(r.LineSkip(font) * lineSpacing));
  auto measure = [&](Range g) { return r.MeasureLine(font, text.substr(g.begin, g.end - g.begin)); };
  auto push = [&](Range g) {
    g = TrimRight(text, g);
    Line l{g.begin, g.end - g.begin, g.empty() ? r.MeasureLine(font, {}) : measure(g)};
    out.width = std::max(out.width, l.width);
    out.lines.push_back(l);
  };
  size_t start = 0;
  // With <=, a text ending in a newline still yields its last empty line, and an empty text yields
  // one line.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    Range para{start, nl == std::string_view::npos ? text.size() : nl};
    if (wrapWidth <= 0) {
      push(para);
    } else {
      // The line so far; it always ends where the next token begins.
      Range current{para.begin, para.begin};
      ForEachToken(text, para, [&](Range tok) {
        Range candidate{current.empty() ? tok.begin : current.begin, tok.end};
        // Trailing blanks do not count towards the width, so a space at the edge does not push its
        // word down.
        if (measure(TrimRight(text, candidate)) <= wrapWidth) {
          current = candidate;
          return;
        }
        if (!TrimRight(text, current).empty()) {
          push(current);
          tok = TrimLeft(text, tok);
        }
        // The piece alone is too wide: cut it by characters.
        Range piece{tok.begin, tok.begin};
        std::string_view upTo = text.substr(0, tok.end);
        // A token that only failed to fit behind the earlier text passes through here uncut. With
        // 10 pixel characters and a width of 30, "abcdefg" gives "abc" and "def", and "g" stays
        // open for the next token.
        for (size_t i = tok.begin; i < tok.end;) {
          size_t at = i;
          DecodeUtf8(upTo, i);
          Range next{piece.empty() ? at : piece.begin, i};
          // An empty piece takes its character whatever the width, so a cut line holds at least
          // one character and the loop moves on.
          if (!piece.empty() && measure(TrimRight(text, next)) > wrapWidth) {
            push(piece);
            out.wordCut = true;
            piece = TrimLeft(text, Range{at, i});
            if (piece.empty()) piece = Range{i, i};
          } else {
            piece = next;
          }
        }
        current = piece.empty() ? Range{tok.end, tok.end} : piece;
      });
      push(current);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  out.height = out.HeightOf(out.lines.size());
}

}  // namespace engine
