// The 2D drawing entries on the software renderer at 1280 x 720 (32-bit),
// one frame per iteration, beside pixman doing the same frame. "fps" is
// frames per second of CPU time.
//
// Frames: a full-screen graph with alpha; 200 sprites of 128 x 128 with
// alpha; the same sprites stretched to 192 x 160; the same sprites rotated
// (each its own angle); 10,000 filled boxes of 8..40 dots, half alpha.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"
#include "lib/soft/memimg.h"

namespace {

using namespace DaDor;

constexpr int kW = 1280, kH = 720;
constexpr int kSprites = 200, kSprite = 128, kBoxes = 10000;

// Creates the image in `img`; the caller releases it. The same seed and size give the same dots.
void FillArgb(BASEIMAGE* img, int w, int h, uint32_t seed) {
  BaseImage_CreateArgb8(w, h, img);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Soft edges and a mix of clear, opaque and partial dots.
      const int r = static_cast<int>(rng() % 4);
      // About a quarter of the dots are clear, a quarter opaque, and the rest take any alpha from
      // 0 to 255.
      const int a = r == 0 ? 0 : r == 1 ? 255 : static_cast<int>(rng() & 255);
      BaseImage_SetDotRgba(img, x, y, x & 255, y & 255, (x ^ y) & 255, a);
    }
}

// The ARGB8 dots of a base image, rows packed.
std::vector<uint32_t> Pixels(const BASEIMAGE& img) {
  // Rows are copied one by one because the image's pitch may be wider than its dots, while the
  // pixman side is told a pitch of exactly width * 4.
  std::vector<uint32_t> out(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * img.width], img.data + static_cast<ptrdiff_t>(y) * img.pitch,
                static_cast<size_t>(img.width) * 4);
  return out;
}

// What both sides draw: the library's screen and graph handles, the same graphs as plain dots for
// pixman, and one list of places and boxes. It also owns the library's set-up, so it must exist
// before a drawing call.
struct Scene {
  MEMIMG screen{};
  int full = -1, sprite = -1;
  std::vector<uint32_t> spritePx, fullPx, screenPx;
  struct Pos {
    int x, y;
    double angle;
  };
  std::vector<Pos> pos;
  struct Box {
    int x1, y1, x2, y2;
    uint32_t colour;
    int alpha;
  };
  std::vector<Box> boxes;

  // Sets up the renderer and the drawing state first, then makes the graphs, which need the handle
  // types.
  Scene() {
    GraphicsLayer.screenWidth = kW;
    GraphicsLayer.screenHeight = kH;
    GraphicsLayer.screenColorDepth = 32;
    GraphicsLayer.target[0] = -4;
    MemImg_InitTables();
    MemImg_SetDefaultColorType(1);
    GraphHandle_InitTypes();
    MemImg_InitDefault(&screen, kW, kH, 1);
    GraphicsLayer.mainScreen = &screen;
    DrawState_Initialize();
    BASEIMAGE img{};
    FillArgb(&img, kW, kH, 1);
    full = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
    // The copy for pixman has to be taken before the release, as `img` is then reused for the
    // sprite.
    fullPx = Pixels(img);
    BaseImage_Release(&img);
    FillArgb(&img, kSprite, kSprite, 2);
    sprite = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
    spritePx = Pixels(img);
    BaseImage_Release(&img);
    std::mt19937 rng(7);
    // x stays within 0..1151 and y within 0..591, so an unscaled sprite lies wholly on the screen;
    // stretched or turned ones may cross an edge. The angle is in radians, 0 to 6.282, just short
    // of a full turn.
    for (int i = 0; i < kSprites; ++i)
      pos.push_back({static_cast<int>(rng() % (kW - kSprite)), static_cast<int>(rng() % (kH - kSprite)),
                     (rng() % 6283) / 1000.0});
    // Corners start anywhere on the screen, so a box can run past the right or bottom edge: x 1279
    // with width 40 ends at 1319. Odd boxes get alpha 128, even ones are opaque.
    for (int i = 0; i < kBoxes; ++i) {
      const int x = static_cast<int>(rng() % kW), y = static_cast<int>(rng() % kH);
      const int w = 8 + static_cast<int>(rng() % 33), h = 8 + static_cast<int>(rng() % 33);
      boxes.push_back({x, y, x + w, y + h, static_cast<uint32_t>(rng() & 0xFFFFFF), i % 2 ? 128 : 255});
    }
    screenPx.assign(static_cast<size_t>(kW) * kH, 0xFF202020u);
  }
  // Undoes the set-up in reverse. The global screen pointer is cleared before the screen is
  // released, so it never points at a released image.
  ~Scene() {
    DrawState_Terminate();
    GraphHandle_TermTypes();
    GraphicsLayer.mainScreen = nullptr;
    MemImg_Terminate(&screen);
  }
};

// Built by the first benchmark that asks, before its timed loop, and then shared until the program
// exits. Nothing clears the screens between rounds, so each frame is drawn over the last.
Scene& TheScene() {
  static Scene s;
  return s;
}

void Report(benchmark::State& state) {
  // A rate counter divides the count by the measured time: 300 iterations in 0.5 s show as 600.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------- ours

void BM_Draw2D_FullScreenAlphaGraph(benchmark::State& state) {
  Scene& s = TheScene();
  // The blend mode outlasts a benchmark, so it is set here whatever ran before.
  DrawState_SetBlendMode(0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(Draw2D_Graph(0, 0, s.full, 1));
  Report(state);
}
BENCHMARK(BM_Draw2D_FullScreenAlphaGraph);

void BM_Draw2D_Sprites(benchmark::State& state) {
  Scene& s = TheScene();
  DrawState_SetBlendMode(0, 0);
  // One iteration draws all 200 sprites, so "fps" counts whole frames, not sprites.
  for (auto _ : state)
    for (const Scene::Pos& p : s.pos) Draw2D_Graph(p.x, p.y, s.sprite, 1);
  Report(state);
}
BENCHMARK(BM_Draw2D_Sprites);

void BM_Draw2D_SpritesStretched(benchmark::State& state) {
  Scene& s = TheScene();
  DrawState_SetBlendMode(0, 0);
  for (auto _ : state)
    for (const Scene::Pos& p : s.pos) Draw2D_GraphStretched(p.x, p.y, p.x + 192, p.y + 160, s.sprite, 1);
  Report(state);
}
BENCHMARK(BM_Draw2D_SpritesStretched);

void BM_Draw2D_SpritesRotated(benchmark::State& state) {
  Scene& s = TheScene();
  DrawState_SetBlendMode(0, 0);
  // Adding 64 gives the middle of the 128-dot sprite, the same centre the pixman frame turns
  // about.
  for (auto _ : state)
    for (const Scene::Pos& p : s.pos) Draw2D_GraphRotated(p.x + 64, p.y + 64, 1.0, p.angle, s.sprite, 1, 0);
  Report(state);
}
BENCHMARK(BM_Draw2D_SpritesRotated);

void BM_Draw2D_Boxes(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    for (const Scene::Box& b : s.boxes) {
      // Opaque and half-alpha boxes alternate, so the mode changes with every box and its cost is
      // part of the frame.
      DrawState_SetBlendMode(b.alpha == 255 ? 0 : 1, b.alpha);
      Draw2D_BoxFilled(b.x1, b.y1, b.x2, b.y2, b.colour);
    }
  }
  DrawState_SetBlendMode(0, 0);
  Report(state);
}
BENCHMARK(BM_Draw2D_Boxes);

// The same boxes straight into the software renderer: what the front end
// adds on top of it.
void BM_MemImg_Boxes(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    for (const Scene::Box& b : s.boxes) {
      MemImg_SetBlendMode(b.alpha == 255 ? 0 : 1, b.alpha);
      const MemImgRect r{b.x1, b.y1, b.x2, b.y2};
      MemImg_FillBox(&s.screen, &r, b.colour);
    }
  }
  // The loop set the renderer's own mode without going through DrawState, so both levels are put
  // back to mode 0 for the benchmarks that follow.
  DrawState_SetBlendMode(0, 0);
  MemImg_SetBlendMode(0, 0);
  Report(state);
}
BENCHMARK(BM_MemImg_Boxes);

// ---------------------------------------------------------------- pixman

struct PixFrame {
  pixman_image_t* dst;
  pixman_image_t* full;
  pixman_image_t* sprite;
  // Wraps the Scene's vectors without copying, so the Scene must outlive this. Each benchmark
  // makes its own PixFrame, which keeps a transform or filter set on `sprite` from reaching the
  // next one; the dots drawn into screenPx do stay.
  explicit PixFrame(Scene& s) {
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, s.screenPx.data(), kW * 4);
    full = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, s.fullPx.data(), kW * 4);
    sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, s.spritePx.data(), kSprite * 4);
  }
  ~PixFrame() {
    pixman_image_unref(dst);
    pixman_image_unref(full);
    pixman_image_unref(sprite);
  }
};

void BM_Pixman_FullScreenAlphaGraph(benchmark::State& state) {
  PixFrame f(TheScene());
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_OVER, f.full, nullptr, f.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  Report(state);
}
BENCHMARK(BM_Pixman_FullScreenAlphaGraph);

void BM_Pixman_Sprites(benchmark::State& state) {
  Scene& s = TheScene();
  PixFrame f(s);
  for (auto _ : state)
    for (const Scene::Pos& p : s.pos)
      pixman_image_composite32(PIXMAN_OP_OVER, f.sprite, nullptr, f.dst, 0, 0, 0, 0, p.x, p.y, kSprite, kSprite);
  Report(state);
}
BENCHMARK(BM_Pixman_Sprites);

void BM_Pixman_SpritesStretched(benchmark::State& state) {
  Scene& s = TheScene();
  PixFrame f(s);
  pixman_transform_t t;
  // A pixman transform maps destination to source, so the factors are the inverse of the stretch:
  // 128/192 across and 128/160 down. The middle of the last column, 191.5, lands at 127.67, still
  // inside the sprite.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(128.0 / 192), pixman_double_to_fixed(128.0 / 160));
  pixman_image_set_transform(f.sprite, &t);
  pixman_image_set_filter(f.sprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state)
    for (const Scene::Pos& p : s.pos)
      pixman_image_composite32(PIXMAN_OP_OVER, f.sprite, nullptr, f.dst, 0, 0, 0, 0, p.x, p.y, 192, 160);
  Report(state);
}
BENCHMARK(BM_Pixman_SpritesStretched);

void BM_Pixman_SpritesRotated(benchmark::State& state) {
  Scene& s = TheScene();
  PixFrame f(s);
  pixman_image_set_filter(f.sprite, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state)
    for (const Scene::Pos& p : s.pos) {
      // Destination box of the turned sprite, mapped back into it.
      const double c = std::cos(p.angle), sn = std::sin(p.angle);
      // Half the side of the upright box that holds the turned square: 64 at angle 0, and at 45
      // degrees 64 * 1.414 = 90.5, rounded up to 91.
      const int half = static_cast<int>(std::ceil(64 * (std::fabs(c) + std::fabs(sn))));
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      // Each step acts on the result of the one before: the box's centre moves to the origin, the
      // turn is undone (hence -sn), and the origin moves to the sprite's centre. So (half, half)
      // becomes (0, 0) and then (64, 64). Swapping the steps would turn the sprite about another
      // point.
      pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-half), pixman_int_to_fixed(-half));
      pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(-sn));
      pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(64), pixman_int_to_fixed(64));
      pixman_image_set_transform(f.sprite, &t);
      // The box is centred on p.x + 64, so its corner can be negative (0 + 64 - 91 = -27); pixman
      // clips it to the screen.
      pixman_image_composite32(PIXMAN_OP_OVER, f.sprite, nullptr, f.dst, 0, 0, 0, 0, p.x + 64 - half, p.y + 64 - half,
                               2 * half, 2 * half);
    }
  Report(state);
}
BENCHMARK(BM_Pixman_SpritesRotated);

void BM_Pixman_Boxes(benchmark::State& state) {
  Scene& s = TheScene();
  PixFrame f(s);
  for (auto _ : state) {
    for (const Scene::Box& b : s.boxes) {
      const uint32_t c = b.colour;
      // pixman takes 16-bit channels already multiplied by alpha. Times 257 widens 255 to 65535;
      // at alpha 128 a full channel becomes 32896, equal to the alpha value 128 * 257.
      pixman_color_t col{static_cast<uint16_t>((c >> 16 & 255) * 257 * b.alpha / 255),
                         static_cast<uint16_t>((c >> 8 & 255) * 257 * b.alpha / 255),
                         static_cast<uint16_t>((c & 255) * 257 * b.alpha / 255), static_cast<uint16_t>(b.alpha * 257)};
      // Clipped here: pixman's solid fill writes where it is told.
      const int x2 = std::min(b.x2, kW), y2 = std::min(b.y2, kH);
      const pixman_rectangle16_t r{static_cast<int16_t>(b.x1), static_cast<int16_t>(b.y1),
                                   static_cast<uint16_t>(x2 - b.x1), static_cast<uint16_t>(y2 - b.y1)};
      // An opaque box replaces the dots with SRC, matching the library's mode 0; the others blend
      // with OVER. One call per box keeps their order, which matters where they overlap.
      pixman_image_fill_rectangles(b.alpha == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, f.dst, &col, 1, &r);
    }
  }
  Report(state);
}
BENCHMARK(BM_Pixman_Boxes);

}  // namespace
