// A 200-character Japanese message as the message window shows it, per
// frame, through the text object: laid out (markup walk, line breaking,
// reveal times) and revealed whole, or only revealed (laid out once), with
// and without the edge's eight copies. Reference: the same 200 characters
// drawn by the font library's string drawing (four lines of 50 in one call)
// in the same run (with the edge: the library's own edged font, the same
// text with an edge of 2 dots), and the reveal drawn layer by layer as
// before the layered drawing. Items are characters; one iteration is one frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/font_bench_screen.h"
#include "engine/blend_cache.h"
#include "lib/base/log.h"
#include "lib/font/font.h"
#include "media_objects/font_cache.h"
#include "media_objects/text_object.h"

namespace {

using namespace DaDor;

constexpr int kCharacters = 200, kPerLine = 50, kFontSize = 24;

// Shift-JIS, all two-byte characters (188 of them), repeated to 200.
const char kSentence[] =
    "\x8C\xE1\x94\x79\x82\xCD\x94\x4C\x82\xC5\x82\xA0\x82\xE9\x81\x42\x96\xBC\x91\x4F\x82\xCD\x82\xDC\x82\xBE\x96\xB3"
    "\x82\xA2\x81\x42\x82\xC7\x82\xB1\x82\xC5\x90\xB6"
    "\x82\xEA\x82\xBD\x82\xA9\x82\xC6\x82\xF1\x82\xC6\x8C\xA9\x93\x96\x82\xAA\x82\xC2\x82\xA9\x82\xCA\x81\x42\x89\xBD"
    "\x82\xC5\x82\xE0\x94\x96\x88\xC3\x82\xA2\x82\xB6"
    "\x82\xDF\x82\xB6\x82\xDF\x82\xB5\x82\xBD\x8F\x8A\x82\xC5\x83\x6A\x83\x83\x81\x5B\x83\x6A\x83\x83\x81\x5B\x8B\x83"
    "\x82\xA2\x82\xC4\x82\xA2\x82\xBD\x8E\x96\x82\xBE"
    "\x82\xAF\x82\xCD\x8B\x4C\x89\xAF\x82\xB5\x82\xC4\x82\xA2\x82\xE9\x81\x42\x8C\xE1\x94\x79\x82\xCD\x82\xB1\x82\xB1"
    "\x82\xC5\x8E\x6E\x82\xDF\x82\xC4\x90\x6C\x8A\xD4"
    "\x82\xC6\x82\xA2\x82\xA4\x82\xE0\x82\xCC\x82\xF0\x8C\xA9\x82\xBD\x81\x42\x82\xB5\x82\xA9\x82\xE0\x82\xA0\x82\xC6"
    "\x82\xC5\x95\xB7\x82\xAD\x82\xC6\x82\xBB\x82\xEA"
    "\x82\xCD\x8F\x91\x90\xB6\x82\xC6\x82\xA2\x82\xA4\x90\x6C\x8A\xD4\x92\x86\x82\xC5\x88\xEA\x94\xD4\xE0\xD6\x88\xAB"
    "\x82\xC8\x8E\xED\x91\xB0\x82\xC5\x82\xA0\x82\xC1"
    "\x82\xBD\x82\xBB\x82\xA4\x82\xBE\x81\x42\x82\xB1\x82\xCC\x8F\x91\x90\xB6\x82\xC6\x82\xA2\x82\xA4\x82\xCC\x82\xCD"
    "\x8E\x9E\x81\x58\x89\xE4\x81\x58\x82\xF0\x95\xDF"
    "\x82\xA6\x82\xC4\x8E\xCF\x82\xC4\x90\x48\x82\xA4\x82\xC6\x82\xA2\x82\xA4\x98\x62\x82\xC5\x82\xA0\x82\xE9\x81\x42"
    "\x82\xB5\x82\xA9\x82\xB5\x82\xBB\x82\xCC\x93\x96"
    "\x8E\x9E\x82\xCD\x89\xBD\x82\xC6\x82\xA2\x82\xA4\x8D\x6C\x82\xE0\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x82\xA9\x82\xE7"
    "\x95\xCA\x92\x69\x8B\xB0\x82\xB5\x82\xA2\x82\xC6"
    "\x82\xE0\x8E\x76\x82\xED\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x81\x42";

struct Setup : bench_support::FontBenchScreen {
  std::string message, lines;  // the message, and the same in lines of 50
  Setup() {
    const std::string sentence(kSentence);
    for (int i = 0; i < kCharacters; ++i) {
      const std::string c = sentence.substr(static_cast<size_t>(i * 2) % sentence.size(), 2);
      message += c;
      lines += c;
      if (i % kPerLine == kPerLine - 1 && i + 1 < kCharacters) lines += '\n';
    }
  }
  ~Setup() {
    Log_SetEnabled(0);  // the log's own statics may already be gone at exit
    FontCacheClear();
  }
};

Setup& Env() {
  static Setup s;
  return s;
}

// A message-window text: 24 dots, anti-aliased, 50 characters a line.
bool MakeText(benchmark::State& state, CText& text) {
  if (!Env().ok) {
    state.SkipWithError("font system did not start");
    return false;
  }
  text.fontSize = kFontSize;
  text.edge = state.range(0) != 0;
  text.SetupFont();
  if (text.FontHandle() < 0) {
    state.SkipWithError("no Japanese font");
    return false;
  }
  text.areaWidth = CText::MeasureString(Env().message.substr(0, 2 * kPerLine), text.FontHandle()) - 1;
  text.SetText(Env().message);
  text.DrawRevealed(40, 100, 1 << 30, 1.0f);  // glyphs cached
  return true;
}

void BM_TextLayoutAndReveal(benchmark::State& state) {
  CText text;
  if (!MakeText(state, text)) return;
  for (auto _ : state) {
    text.SetText(Env().message);
    text.DrawRevealed(40, 100, 1 << 30, 1.0f);
    benchmark::DoNotOptimize(text.EndX());
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_TextRevealOnly(benchmark::State& state) {
  CText text;
  if (!MakeText(state, text)) return;
  for (auto _ : state) {
    text.DrawRevealed(40, 100, 1 << 30, 1.0f);
    benchmark::DoNotOptimize(text.EndX());
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_TextLayoutOnly(benchmark::State& state) {
  CText text;
  if (!MakeText(state, text)) return;
  for (auto _ : state) {
    text.SetText(Env().message);
    benchmark::DoNotOptimize(text.Elements().data());
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}

// The reveal as the text object drew it before its characters went through
// the layered drawing: each layer of each character (shadow, the edge's
// eight copies, body) a string draw of its own, through the work image.
void BM_TextRevealLayerByLayer(benchmark::State& state) {
  CText text;
  if (!MakeText(state, text)) return;
  SetBlendModeCached(0, 255);
  for (auto _ : state) {
    for (const TextElement& e : text.Elements()) {
      if (!e.visible || e.kind != kTextGlyph || e.font < 0) continue;
      const int bx = 40 + e.x, by = 100 + e.y;
      const auto draw = [&](int px, int py, uint32_t c) {
        Font_DrawStringScaled(px, py, e.scaleX, e.scaleY, e.text.c_str(), c, e.font, 0, 0);
      };
      if (e.edge)
        for (const auto& o : kFontEdgeRing) draw(bx + o[0], by + o[1], e.edgeColour);
      draw(bx, by, e.colour);
    }
    benchmark::DoNotOptimize(text.EndX());
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}

// Reference: the library's string drawing of the same characters. With the
// edge (argument 1), the library's own edged text: the same face, size and
// thickness as an anti-aliased font with an edge of 2 dots (the reach of the
// text's ring), drawn with the same edge colour.
void BM_LibraryStringDraw_Reference(benchmark::State& state) {
  CText text;
  if (!MakeText(state, text)) return;
  int font = text.FontHandle();
  const bool edge = state.range(0) != 0;
  if (edge) {
    font = Font_CreateFromFaceName(text.faceName.c_str(), text.fontSize, text.thickness, kFontTypeAntialiasingEdge, -1,
                                   2, 0, -1);
    if (font < 0) {
      state.SkipWithError("no edged font");
      return;
    }
  }
  SetBlendModeCached(0, 255);
  Font_DrawString(40, 100, Env().lines.c_str(), text.colour, font, text.edgeColour, 0);  // glyphs cached
  for (auto _ : state)
    benchmark::DoNotOptimize(Font_DrawString(40, 100, Env().lines.c_str(), text.colour, font, text.edgeColour, 0));
  state.SetItemsProcessed(state.iterations() * kCharacters);
  if (edge) Font_DeleteHandle(font);
}

}  // namespace

// Argument: 1 with the edge (the text: eight copies and the body a
// character; the reference: the library's edged font), 0 without.
BENCHMARK(BM_TextLayoutAndReveal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextRevealOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextRevealLayerByLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayoutOnly)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryStringDraw_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
