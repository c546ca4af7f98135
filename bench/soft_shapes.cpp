// The software renderer's shapes at 1280 x 720 (32-bit) beside pixman and
// SDL2's software renderer on the same work in the same run:
//   - a 512 x 512 sprite turned by 30 degrees (MemImg_BlitRotated; pixman's
//     nearest-neighbour affine composite; SDL_RenderCopyEx), in megapixels a
//     second of source picture;
//   - 10,000 textured triangles from a 64 x 64 picture (MemImg_DrawTriangle;
//     SDL_RenderGeometry), in triangles a second;
//   - 10,000 lines (MemImg_DrawLine; SDL_RenderDrawLine), in lines a second.
// "/blend" variants mix at one half (blend mode 1, parameter 128; SDL's
// blend mode with alpha modulation 128).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "lib/soft/line.h"
#include "lib/soft/memimg.h"
#include "lib/soft/rotate.h"
#include "lib/soft/soft_state.h"
#include "lib/soft/triangle.h"

namespace {

using namespace DaDor;

// Times three renderers drawing into pictures filled from fixed seeds, so they meet the same
// pixels, triangles and lines. A benchmark fills its buffers, wraps them in its library's own
// image type, sets the copy or blend state, and only then enters the timed loop. The Arg of a
// registration arrives as st.range(0): 0 copies, 1 blends. The shape lists are built once and
// shared, while the destination is never refilled between iterations, so later passes draw over
// earlier ones.
constexpr int kW = 1280, kH = 720;
constexpr int kSprite = 512, kTex = 64, kCount = 10000;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

// A tightly packed picture of random colours, w * 4 bytes a row. The same seed gives the same
// pixels, and the top byte is forced to 0xFF, so formats that read it as alpha see an opaque
// picture.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  Pixels(int width, int height, uint32_t seed) : w(width), h(height), px(static_cast<size_t>(width) * height) {
    std::mt19937 rng(seed);
    for (auto& v : px) v = 0xFF000000u | (rng() & 0x00FFFFFF);
  }
};

// Ties a MEMIMG to the pixels of a Pixels. Declare it after that Pixels: locals are destroyed in
// reverse order, so MemImg_Terminate then runs before the vector frees its memory.
struct Soft {
  MEMIMG m{};
  explicit Soft(Pixels& p) { MemImg_Init(&m, p.w, p.h, p.w * 4, 0, 1, 0, 0, 0, p.px.data()); }
  ~Soft() { MemImg_Terminate(&m); }
};

// The drawing state is set without naming an image, so each benchmark here calls this before its
// loop rather than inherit the mode left by the one before.
void SetState(int mode, int p) {
  // A static initialiser runs once, so the tables are built on the first call only; the comma
  // expression just supplies a value to store.
  static bool tables = (MemImg_InitTables(), true);
  (void)tables;
  MemImgRect area{0, 0, kW, kH};
  MemImg_SetDrawArea(&area);
  MemImg_SetBlendMode(mode, p);
  MemImg_SetBright(0x00FFFFFF);
}

// The same random work for every contender.
struct Tri {
  int x[3], y[3], u[3], v[3];
};
// Built on the first call and then returned by reference; callers fetch it before their timed
// loop, so the building is not measured.
const std::vector<Tri>& Triangles() {
  static const std::vector<Tri> t = [] {
    std::vector<Tri> out(kCount);
    std::mt19937 rng(11);
    for (auto& tr : out) {
      // The corner is at most (1215, 655) and a vertex adds at most 63, so the furthest vertex is
      // (1278, 718) and every triangle stays on the 1280 x 720 screen.
      const int ox = static_cast<int>(rng() % (kW - 64)), oy = static_cast<int>(rng() % (kH - 64));
      for (int i = 0; i < 3; ++i) {
        tr.x[i] = ox + static_cast<int>(rng() % 64);
        tr.y[i] = oy + static_cast<int>(rng() % 64);
        // The + 1 lets a coordinate reach 64, the far edge of the picture, which becomes exactly
        // 1.0 when the SDL benchmark divides by kTex.
        tr.u[i] = static_cast<int>(rng() % (kTex + 1));
        tr.v[i] = static_cast<int>(rng() % (kTex + 1));
      }
    }
    return out;
  }();
  return t;
}
struct Seg {
  int x1, y1, x2, y2;
};
const std::vector<Seg>& Lines() {
  static const std::vector<Seg> l = [] {
    std::vector<Seg> out(kCount);
    std::mt19937 rng(12);
    for (auto& s : out) {
      s.x1 = static_cast<int>(rng() % kW), s.y1 = static_cast<int>(rng() % kH);
      // An end lies within 100 pixels of the start on each axis and may leave the screen: x1 = 10
      // with a remainder of 0 gives x2 = -90. Lines crossing the border are thus part of the work.
      s.x2 = s.x1 + static_cast<int>(rng() % 201) - 100, s.y2 = s.y1 + static_cast<int>(rng() % 201) - 100;
    }
    return out;
  }();
  return l;
}

// ------------------------------------------------------------------ ours

void Soft_Rotated(benchmark::State& st) {
  Pixels dst(kW, kH, 1), src(kSprite, kSprite, 2);
  Soft d(dst), s(src);
  SetState(static_cast<int>(st.range(0)), 128);
  for (auto _ : st) {
    MemImg_BlitRotated(&d.m, &s.m, kW / 2, kH / 2, static_cast<float>(kAngle), 1.0f, 1.0f, 0, 0, nullptr);
    // Makes the compiler assume the pixels are read here, so the writes cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  // One iteration counts 512 * 512 / 1e6 = 0.262 megapixels, whatever area the turned sprite
  // covers; kIsRate divides the sum by the elapsed time. Starting from a double keeps the product
  // out of int range limits.
  st.counters["Mpix/s"] =
      benchmark::Counter(double(st.iterations()) * kSprite * kSprite / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(Soft_Rotated)->Arg(0)->Name("soft/rotated_512_30deg/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(Soft_Rotated)->Arg(1)->Name("soft/rotated_512_30deg/blend")->Unit(benchmark::kMillisecond);

void Soft_Triangles(benchmark::State& st) {
  Pixels dst(kW, kH, 1), tex(kTex, kTex, 3);
  Soft d(dst), t(tex);
  SetState(static_cast<int>(st.range(0)), 128);
  const auto& tris = Triangles();
  for (auto _ : st) {
    for (const Tri& tr : tris) {
      const MEMIMGVERTEX v[3] = {{tr.x[0], tr.y[0], tr.u[0], tr.v[0]},
                                 {tr.x[1], tr.y[1], tr.u[1], tr.v[1]},
                                 {tr.x[2], tr.y[2], tr.u[2], tr.v[2]}};
      MemImg_DrawTriangle(&d.m, &t.m, v, 0, nullptr, 0);
    }
    benchmark::ClobberMemory();
  }
  st.counters["tri/s"] = benchmark::Counter(double(st.iterations()) * kCount, benchmark::Counter::kIsRate);
}
BENCHMARK(Soft_Triangles)->Arg(0)->Name("soft/triangles_10k/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(Soft_Triangles)->Arg(1)->Name("soft/triangles_10k/blend")->Unit(benchmark::kMillisecond);

void Soft_Lines(benchmark::State& st) {
  Pixels dst(kW, kH, 1);
  Soft d(dst);
  SetState(static_cast<int>(st.range(0)), 128);
  const auto& lines = Lines();
  for (auto _ : st) {
    for (const Seg& s : lines) MemImg_DrawLine(&d.m, s.x1, s.y1, s.x2, s.y2, 0x00FF8040);
    benchmark::ClobberMemory();
  }
  st.counters["lines/s"] = benchmark::Counter(double(st.iterations()) * kCount, benchmark::Counter::kIsRate);
}
BENCHMARK(Soft_Lines)->Arg(0)->Name("soft/lines_10k/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(Soft_Lines)->Arg(1)->Name("soft/lines_10k/blend")->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- pixman

void Pixman_Rotated(benchmark::State& st) {
  Pixels dst(kW, kH, 1), src(kSprite, kSprite, 2);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.px.data(), kW * 4);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSprite, kSprite, src.px.data(), kSprite * 4);
  pixman_image_t* half = nullptr;
  if (st.range(0)) {
    // Used as a mask, this scales the source by 0x8080 / 0xFFFF, which equals 128 / 255, the same
    // share as SDL's alpha of 128.
    pixman_color_t c{0, 0, 0, 0x8080};
    half = pixman_image_create_solid_fill(&c);
  }
  // Destination -> source: translate to the sprite's centre, turn back by
  // the angle, translate to the screen centre.
  const double c = std::cos(kAngle), sn = std::sin(kAngle);
  // Side of the square that holds the turned sprite: 512 * (0.866 + 0.5) = 699.4, rounded up to
  // 700, plus 4 spare pixels, gives 704. Centred, it starts at (288, 8) and still fits the 720
  // rows.
  const int box = static_cast<int>(std::ceil(kSprite * (c + sn))) + 4;
  const int bx = kW / 2 - box / 2, by = kH / 2 - box / 2;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  // Each call adds its step after the earlier ones, so the order matters: the box centre (352,
  // 352) moves to (0, 0), is unchanged by the turn, and ends at the sprite's centre (256, 256).
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-box / 2.0), pixman_double_to_fixed(-box / 2.0));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(-sn));
  pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(kSprite / 2.0), pixman_double_to_fixed(kSprite / 2.0));
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
  for (auto _ : st) {
    // Samples outside the sprite are transparent under PIXMAN_REPEAT_NONE, and OVER leaves the
    // destination alone there; with SRC the corners of the box would be cleared.
    pixman_image_composite32(PIXMAN_OP_OVER, s, half, d, 0, 0, 0, 0, bx, by, box, box);
    benchmark::ClobberMemory();
  }
  st.counters["Mpix/s"] =
      benchmark::Counter(double(st.iterations()) * kSprite * kSprite / 1e6, benchmark::Counter::kIsRate);
  if (half) pixman_image_unref(half);
  pixman_image_unref(s);
  pixman_image_unref(d);
}
BENCHMARK(Pixman_Rotated)->Arg(0)->Name("pixman/rotated_512_30deg/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(Pixman_Rotated)->Arg(1)->Name("pixman/rotated_512_30deg/blend")->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ SDL2

struct SdlTarget {
  // The surface draws straight into this memory without copying it. As a member it outlives the
  // destructor's body, so the renderer and then the surface are gone before the pixels are.
  Pixels dst{kW, kH, 1};
  SDL_Surface* surf = nullptr;
  SDL_Renderer* r = nullptr;
  SdlTarget() {
    surf = SDL_CreateRGBSurfaceWithFormatFrom(dst.px.data(), kW, kH, 32, kW * 4, SDL_PIXELFORMAT_ARGB8888);
    r = SDL_CreateSoftwareRenderer(surf);
  }
  ~SdlTarget() {
    if (r) SDL_DestroyRenderer(r);
    if (surf) SDL_FreeSurface(surf);
  }
  // Makes a texture holding its own copy of p, so the temporary surface can be freed at once.
  // Returns null when the renderer is missing, which callers check. The caller destroys the
  // texture.
  SDL_Texture* Texture(Pixels& p, bool blend) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(p.px.data(), p.w, p.h, 32, p.w * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    // Set in both cases, because a texture made from a surface with an alpha channel otherwise
    // takes over that surface's blending.
    SDL_SetTextureBlendMode(t, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    if (blend) SDL_SetTextureAlphaMod(t, 128);
    return t;
  }
};

void Sdl_Rotated(benchmark::State& st) {
  SdlTarget tg;
  Pixels src(kSprite, kSprite, 2);
  SDL_Texture* t = tg.Texture(src, st.range(0) != 0);
  if (!tg.r || !t) {
    st.SkipWithError("no SDL software renderer");
    return;
  }
  const SDL_Rect rc{kW / 2 - kSprite / 2, kH / 2 - kSprite / 2, kSprite, kSprite};
  for (auto _ : st) {
    // Takes degrees, not the radians of kAngle; a null centre turns the sprite about the middle of
    // rc, which is the screen centre (640, 360).
    SDL_RenderCopyEx(tg.r, t, nullptr, &rc, 30.0, nullptr, SDL_FLIP_NONE);
    // SDL may queue draw commands, so the flush makes the drawing happen inside the timed
    // iteration.
    SDL_RenderFlush(tg.r);
  }
  st.counters["Mpix/s"] =
      benchmark::Counter(double(st.iterations()) * kSprite * kSprite / 1e6, benchmark::Counter::kIsRate);
  // Has to come before tg goes out of scope, since destroying the renderer also frees its
  // textures.
  SDL_DestroyTexture(t);
}
BENCHMARK(Sdl_Rotated)->Arg(0)->Name("sdl2/rotated_512_30deg/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(Sdl_Rotated)->Arg(1)->Name("sdl2/rotated_512_30deg/blend")->Unit(benchmark::kMillisecond);

void Sdl_Triangles(benchmark::State& st) {
  SdlTarget tg;
  Pixels tex(kTex, kTex, 3);
  const bool blend = st.range(0) != 0;
  SDL_Texture* t = tg.Texture(tex, blend);
  if (!tg.r || !t) {
    st.SkipWithError("no SDL software renderer");
    return;
  }
  // Flat list of 30,000 vertices, three in a row per triangle, so the draw call needs no index
  // array. Adding 0.5 puts whole coordinates on pixel centres. The alpha sits in the vertex colour
  // because SDL_RenderGeometry ignores the texture's alpha modulation.
  std::vector<SDL_Vertex> v;
  for (const Tri& tr : Triangles())
    for (int i = 0; i < 3; ++i)
      v.push_back(SDL_Vertex{{tr.x[i] + 0.5f, tr.y[i] + 0.5f},
                             {255, 255, 255, static_cast<Uint8>(blend ? 128 : 255)},
                             {tr.u[i] / float(kTex), tr.v[i] / float(kTex)}});
  for (auto _ : st) {
    SDL_RenderGeometry(tg.r, t, v.data(), static_cast<int>(v.size()), nullptr, 0);
    SDL_RenderFlush(tg.r);
  }
  st.counters["tri/s"] = benchmark::Counter(double(st.iterations()) * kCount, benchmark::Counter::kIsRate);
  SDL_DestroyTexture(t);
}
BENCHMARK(Sdl_Triangles)->Arg(0)->Name("sdl2/triangles_10k/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(Sdl_Triangles)->Arg(1)->Name("sdl2/triangles_10k/blend")->Unit(benchmark::kMillisecond);

void Sdl_Lines(benchmark::State& st) {
  SdlTarget tg;
  if (!tg.r) {
    st.SkipWithError("no SDL software renderer");
    return;
  }
  const bool blend = st.range(0) != 0;
  SDL_SetRenderDrawBlendMode(tg.r, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  // The colour has the digits of the 0x00FF8040 given to MemImg_DrawLine; lines have no texture,
  // so the half mix comes from the draw colour's alpha.
  SDL_SetRenderDrawColor(tg.r, 0xFF, 0x80, 0x40, blend ? 128 : 255);
  const auto& lines = Lines();
  for (auto _ : st) {
    for (const Seg& s : lines) SDL_RenderDrawLine(tg.r, s.x1, s.y1, s.x2, s.y2);
    SDL_RenderFlush(tg.r);
  }
  st.counters["lines/s"] = benchmark::Counter(double(st.iterations()) * kCount, benchmark::Counter::kIsRate);
}
BENCHMARK(Sdl_Lines)->Arg(0)->Name("sdl2/lines_10k/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(Sdl_Lines)->Arg(1)->Name("sdl2/lines_10k/blend")->Unit(benchmark::kMillisecond);

}  // namespace
