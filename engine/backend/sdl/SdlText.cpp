/*
 * Turns lines of UTF-8 text into pixel buffers with SDL_ttf and reports their measures. OpenFont
 * gives out an id for a file, size and style, and the other calls look the font up by that id
 * through Get, so an unknown id yields zero or false. Opened fonts stay open until the rasterizer
 * is destroyed.
 */
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>

#include "engine/backend/sdl/SdlSurface.h"
#include <map>
#include <tuple>
#include <vector>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Log.h"

namespace engine::sdl {
namespace {

// SDL_ttf fonts by file, size and style.
class SdlTextRasterizer : public TextRasterizer {
 public:
  SdlTextRasterizer() : ok_(TTF_Init() == 0) {
    if (!ok_) Log::Error("SDL_ttf cannot start: ", TTF_GetError());
  }
  ~SdlTextRasterizer() override {
    // Fonts have to be closed while SDL_ttf is still running, so this comes before TTF_Quit.
    for (TTF_Font* f : fonts_)
      if (f) TTF_CloseFont(f);
    if (ok_) TTF_Quit();
  }

  FontId OpenFont(const std::string& file, int pixelSize, FontStyle style) override {
    if (!ok_ || file.empty() || pixelSize <= 0) return 0;
    auto key = std::make_tuple(file, pixelSize, static_cast<int>(style));
    if (auto it = byKey_.find(key); it != byKey_.end()) return it->second;
    TTF_Font* f = TTF_OpenFontIndex(file.c_str(), pixelSize, 0);
    FontId id = 0;
    if (!f) {
      Log::Warning("font '", file, "' cannot be opened: ", TTF_GetError());
    } else {
      int s = TTF_STYLE_NORMAL;
      if (style == FontStyle::Bold || style == FontStyle::BoldAndItalic) s |= TTF_STYLE_BOLD;
      if (style == FontStyle::Italic || style == FontStyle::BoldAndItalic) s |= TTF_STYLE_ITALIC;
      TTF_SetFontStyle(f, s);
      fonts_.push_back(f);
      // An id is the font's place in fonts_ plus one: the first font gets 1, and 0 is left to mean
      // no font.
      id = static_cast<FontId>(fonts_.size());
    }
    // A failed open is stored too, as id 0, so a bad file is tried and logged once per key.
    byKey_[key] = id;
    return id;
  }

  int MeasureLine(FontId font, std::string_view utf8) override {
    TTF_Font* f = Get(font);
    if (!f || utf8.empty()) return 0;
    // SDL_ttf reads up to a zero byte, which a view need not have, hence the copy.
    std::string s(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    return w;
  }
  int LineHeight(FontId font) override {
    TTF_Font* f = Get(font);
    return f ? TTF_FontHeight(f) : 0;
  }
  int LineSkip(FontId font) override {
    TTF_Font* f = Get(font);
    return f ? TTF_FontLineSkip(f) : 0;
  }

  bool RenderLine(FontId font, std::string_view utf8, PixelBuffer& out) override {
    TTF_Font* f = Get(font);
    if (!f || utf8.empty()) return false;
    std::string s(utf8);
    SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
    // A failed render gives a null surface, for which this returns false.
    return sdl::TakeSurfacePixels(surf, out);
  }

 private:
  TTF_Font* Get(FontId id) const { return id > 0 && id <= fonts_.size() ? fonts_[id - 1] : nullptr; }
  bool ok_;
  std::vector<TTF_Font*> fonts_;
  std::map<std::tuple<std::string, int, int>, FontId> byKey_;
};

}  // namespace

std::unique_ptr<TextRasterizer> CreateTextRasterizer() { return std::make_unique<SdlTextRasterizer>(); }

}  // namespace engine::sdl
