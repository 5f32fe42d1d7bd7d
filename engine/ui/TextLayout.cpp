#include "engine/ui/TextLayout.h"

#include <cmath>

#include "engine/backend/Utf8.h"

namespace engine {
namespace {

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Pieces between which a line may break: a word with its trailing spaces,
// or one wide character with its trailing spaces.
std::vector<std::string_view> Tokens(std::string_view p) {
  std::vector<std::string_view> out;
  size_t start = 0, i = 0;
  while (i < p.size()) {
    size_t at = i;
    char32_t cp = DecodeUtf8(p, i);
    bool space = cp == ' ' || cp == '\t';
    if (IsWideCodePoint(cp)) {
      if (at > start) out.push_back(p.substr(start, at - start));
      start = at;
      while (i < p.size() && (p[i] == ' ' || p[i] == '\t')) ++i;
      out.push_back(p.substr(start, i - start));
      start = i;
    } else if (space) {
      while (i < p.size() && (p[i] == ' ' || p[i] == '\t')) ++i;
      out.push_back(p.substr(start, i - start));
      start = i;
    }
  }
  if (start < p.size()) out.push_back(p.substr(start));
  return out;
}

}  // namespace

int TextLayout::HeightOf(size_t n) const {
  if (n == 0) return 0;
  return lineHeight + static_cast<int>(n - 1) * lineAdvance;
}

TextLayout TextLayout::Make(TextRasterizer& r, FontId font, std::string_view text, int wrapWidth, float lineSpacing) {
  TextLayout out;
  out.lineHeight = r.LineHeight(font);
  out.lineAdvance = static_cast<int>(std::lround(r.LineSkip(font) * lineSpacing));
  auto push = [&](std::string_view s) {
    s = TrimRight(s);
    Line l{std::string(s), r.MeasureLine(font, s)};
    out.width = std::max(out.width, l.width);
    out.lines.push_back(std::move(l));
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (wrapWidth <= 0) {
      push(para);
    } else {
      std::string current;
      for (std::string_view tok : Tokens(para)) {
        std::string candidate = current + std::string(tok);
        if (r.MeasureLine(font, TrimRight(candidate)) <= wrapWidth) {
          current = std::move(candidate);
          continue;
        }
        if (!TrimRight(current).empty()) {
          push(current);
          current.clear();
          tok = TrimLeft(tok);
        }
        // The piece alone is too wide: cut it by characters.
        std::string piece;
        for (size_t i = 0; i < tok.size();) {
          size_t at = i;
          DecodeUtf8(tok, i);
          std::string next = piece + std::string(tok.substr(at, i - at));
          if (!piece.empty() && r.MeasureLine(font, TrimRight(next)) > wrapWidth) {
            push(piece);
            piece = std::string(TrimLeft(tok.substr(at, i - at)));
          } else {
            piece = std::move(next);
          }
        }
        current = std::move(piece);
      }
      push(current);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  out.height = out.HeightOf(out.lines.size());
  return out;
}

}  // namespace engine
