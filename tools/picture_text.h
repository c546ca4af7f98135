// Words in the sample's pictures: a text drawn in IPA P Gothic (the Debian
// package fonts-ipafont-gothic, which the sample's own font comes from)
// through the platform's font layer, as a coverage mask that a picture's
// dot function lays over its plate. A text is fitted into its box with the
// engine's own helper (media_objects/text_fit.h): a smaller size down to a
// least one first, then cut with an ellipsis, so no label runs past its
// plate. The same bytes on every run.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/text_fit.h"
#include "media_objects/text_transcode.h"
#include "platform/font.h"
#include "tools/picture_writer.h"

namespace tools {

// A text's coverage (0..255) over a box of the picture.
class TextMask {
 public:
  // `utf8` (a line feed starts a new line) fitted into the box of w x h dots
  // at (left, top) at `size` dots a line (never smaller than `least`),
  // centred in the box (across only when not `leftAligned`).
  TextMask(const std::string& utf8, int left, int top, int w, int h, int size, int least = 10, bool leftAligned = false)
      : left_(left), top_(top), w_(w), h_(h), cover_(static_cast<size_t>(std::max(w, 0) * std::max(h, 0)), 0) {
    const std::string sjis = Utf8ToSjisString(utf8);
    if (std::count(sjis.begin(), sjis.end(), '?') > std::count(utf8.begin(), utf8.end(), '?'))
      std::fprintf(stderr, "picture_text: \"%s\" has characters Shift-JIS lacks (drawn as ?)\n", utf8.c_str());
    const int wanted = static_cast<int>(std::count(sjis.begin(), sjis.end(), '\n')) + 1;
    for (int s = size; s >= least; --s) {
      if (!Open(s)) return;
      const int lines = std::max(1, h / LinePitch());
      const FittedText fitted = FitEachLineInBox(sjis, w, std::min(lines, wanted), Measure());
      if ((!fitted.cut && static_cast<int>(fitted.lines.size()) * LinePitch() <= h) || s == least) {
        Paint(fitted.lines, leftAligned);
        return;
      }
    }
  }
  // The coverage at (x, y) of the picture.
  uint8_t At(int x, int y) const {
    x -= left_;
    y -= top_;
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return cover_[static_cast<size_t>(y * w_ + x)];
  }
  // `ink` laid over `under` as the text covers (x, y).
  Rgba Over(int x, int y, Rgba under, Rgba ink) const {
    const int a = At(x, y) * ink.a / 255;
    if (a == 0) return under;
    const auto mix = [a](int u, int i) { return (u * (255 - a) + i * a + 127) / 255; };
    return {mix(under.r, ink.r), mix(under.g, ink.g), mix(under.b, ink.b), std::max(under.a, a)};
  }

 private:
  bool Open(int size) {
    platform::FontRequest request;
    request.face = u"IPAPGothic";
    request.height = size;
    request.charset = platform::kCharsetShiftJis;
    font_ = platform::fontSystem().create(request);
    return font_ != nullptr;
  }
  int LinePitch() const { return font_->metrics().height + 2; }
  int Advance(char32_t c) const {
    platform::GlyphBitmap g;
    return font_->glyph(c, platform::GlyphFormat::Gray65, &g) ? g.advance : 0;
  }
  int Width(const std::string& sjis) const {
    int w = 0;
    for (const char16_t c : SjisToUnicode(sjis)) w += Advance(c);
    return w;
  }
  TextMeasure Measure() const {
    return [this](const std::string& sjis) { return Width(sjis); };
  }
  void Paint(const std::vector<std::string>& lines, bool leftAligned) {
    const platform::FontMetrics m = font_->metrics();
    const int pitch = LinePitch();
    const int blockTop = (h_ - static_cast<int>(lines.size()) * pitch + 2) / 2;
    for (size_t n = 0; n < lines.size(); ++n) {
      int pen = leftAligned ? 0 : (w_ - Width(lines[n])) / 2;
      const int baseline = blockTop + static_cast<int>(n) * pitch + m.ascent;
      for (const char16_t c : SjisToUnicode(lines[n])) {
        platform::GlyphBitmap g;
        if (!font_->glyph(c, platform::GlyphFormat::Gray65, &g)) continue;
        for (int gy = 0; gy < g.blackBoxHeight; ++gy)
          for (int gx = 0; gx < g.blackBoxWidth; ++gx) {
            const int x = pen + g.originX + gx, y = baseline - g.originY + gy;
            if (x < 0 || y < 0 || x >= w_ || y >= h_) continue;
            const int c64 = g.bits[static_cast<size_t>(gy * g.pitch + gx)];
            uint8_t& dot = cover_[static_cast<size_t>(y * w_ + x)];
            dot = static_cast<uint8_t>(std::max<int>(dot, std::min(255, c64 * 255 / 64)));
          }
        pen += g.advance;
      }
    }
  }

  int left_, top_, w_, h_;
  std::vector<uint8_t> cover_;
  std::unique_ptr<platform::Font> font_;
};

// The words of the sample's questions, by what they ask: "quicksave",
// "quickload", "exit", "title" (the window's and the menus' questions) and
// "save", "load", "overwrite", "delete" (the cards'); empty for another.
inline std::string QuestionWords(const std::string& kind) {
  static const struct {
    const char* kind;
    const char* words;
  } kQuestions[] = {
      {"quicksave", "Quick save here?\nThe last quick save is replaced."},
      {"quickload", "Quick load?\nThe game goes back to the last quick save."},
      {"exit", "Quit the game?\nWhat was not saved is lost."},
      {"title", "Back to the title screen?\nWhat was not saved is lost."},
      {"save", "Save the game on this card?"},
      {"load", "Load the game of this card?\nWhat was not saved is lost."},
      {"overwrite", "Save over this card?\nThe save on it is replaced."},
      {"delete", "Delete the save on this card?"},
  };
  for (const auto& q : kQuestions)
    if (kind == q.kind) return q.words;
  return {};
}

}  // namespace tools
