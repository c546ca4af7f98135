// A 40-character Japanese line drawn 1,000 times through a font handle into
// a 1,280 x 720 32-bit software screen, with a warm glyph cache and with a
// cold one (the cache emptied before every line, so every glyph is
// rasterised again), in characters per second. References: FreeType alone
// rendering the same 40 characters (load + render, no cache, no drawing) at
// an em of 24, and the same as the font asks for them: the em that gives a
// cell of 24 dots and, at the default thickness of 6 (weight 600), made
// bolder.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>

#include <string>

#include "bench/bench_smoke.h"
#include "bench/font_bench_screen.h"

namespace {

using namespace DaDor;

const char16_t kLine[] = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじ";
static_assert(sizeof(kLine) / sizeof(kLine[0]) == 41);

using Setup = bench_support::FontBenchScreen;

Setup& Env() {
  static Setup s;
  return s;
}

int MakeFont(int type) {
  return Font_CreateFromFaceName("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */, 24, 6, type,
                                 1, 0, 0, -1);
}

void DrawLine(benchmark::State& state, bool cold) {
  if (!Env().ok) {
    state.SkipWithError("font system did not start");
    return;
  }
  const int type = static_cast<int>(state.range(0));
  const int h = MakeFont(type);
  if (h < 0) {
    state.SkipWithError("no Japanese font");
    return;
  }
  FONT_HANDLE* f = Font_GetEntry(h);
  Font_DrawStringWide(0, 100, kLine, 0xFFFFFF, h, 0, 0);
  for (auto _ : state) {
    if (cold) Font_ResetCache(f);
    benchmark::DoNotOptimize(Font_DrawStringWide(0, 100, kLine, 0xFFFFFF, h, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * 40);
  Font_DeleteHandle(h);
}

void BM_FontDraw_Warm(benchmark::State& state) { DrawLine(state, false); }
void BM_FontDraw_Cold(benchmark::State& state) { DrawLine(state, true); }

void BM_FontMeasure_Warm(benchmark::State& state) {
  if (!Env().ok) return;
  const int h = MakeFont(0);
  if (h < 0) {
    state.SkipWithError("no Japanese font");
    return;
  }
  Font_GetStringWidthWide(kLine, -1, h, 0);
  for (auto _ : state) benchmark::DoNotOptimize(Font_GetStringWidthWide(kLine, -1, h, 0));
  state.SetItemsProcessed(state.iterations() * 40);
  Font_DeleteHandle(h);
}

// Reference: FreeType rendering the 40 glyphs at the same em, 1-bit and gray.
void FreeTypeRender(benchmark::State& state, bool asTheFontAsks) {
  FcInit();
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, pat, &r);
  FcChar8* file = nullptr;
  FT_Library lib;
  FT_Face face;
  if (!m || FcPatternGetString(m, FC_FILE, 0, &file) != FcResultMatch || FT_Init_FreeType(&lib) ||
      FT_New_Face(lib, reinterpret_cast<const char*>(file), 0, &face)) {
    state.SkipWithError("no font");
    return;
  }
  if (asTheFontAsks) {
    // The em whose ascent and descent (the Windows ones) make 24 dots.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const long asc = os2 ? os2->usWinAscent : face->ascender, desc = os2 ? os2->usWinDescent : -face->descender;
    FT_Set_Char_Size(face, 0, 24L * face->units_per_EM * 64 / (asc + desc), 72, 72);
  } else {
    FT_Set_Pixel_Sizes(face, 0, 24);
  }
  const bool mono = state.range(0) == 0;
  for (auto _ : state) {
    for (int i = 0; i < 40; ++i) {
      FT_Load_Char(face, kLine[i], FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL));
      if (asTheFontAsks) FT_GlyphSlot_Embolden(face->glyph);
      FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * 40);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  FcPatternDestroy(m);
  FcPatternDestroy(pat);
}

void BM_FreeTypeRender_Reference(benchmark::State& state) { FreeTypeRender(state, false); }
void BM_FreeTypeRender_AsTheFontAsks(benchmark::State& state) { FreeTypeRender(state, true); }

// Type 0: plain 1-bit glyphs; type 2: anti-aliased (work image and blit).
BENCHMARK(BM_FontDraw_Warm)->Arg(0)->Arg(2)->Iterations(bench_smoke::SmokeOr(1, 1000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontDraw_Cold)->Arg(0)->Arg(2)->Iterations(bench_smoke::SmokeOr(1, 1000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontMeasure_Warm)->Iterations(bench_smoke::SmokeOr(1, 1000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeRender_Reference)
    ->Arg(0)
    ->Arg(2)
    ->Iterations(bench_smoke::SmokeOr(1, 1000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeRender_AsTheFontAsks)
    ->Arg(0)
    ->Arg(2)
    ->Iterations(bench_smoke::SmokeOr(1, 1000))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
