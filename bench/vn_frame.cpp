// The software renderer on the work a visual novel spends its frames on,
// beside pixman on the same work in the same run: stretched and rotated
// alpha sprites, faded stretched particles, many translucent boxes, the
// full-screen translucent box of a message window, an alpha sprite blit
// against OVER, and a whole frame
// (background, three 600 x 700 alpha characters, a 1200 x 200 translucent
// window). Our alpha is straight; pixman gets a premultiplied copy.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/soft_bench.h"
#include "lib/soft/kernel_level.h"
#include "lib/soft/memimg.h"
#include "lib/soft/rotate.h"
#include "lib/soft/soft_state.h"

namespace {

using namespace DaDor;
using namespace soft_bench;

// The row kernels in use (ZORBE_SOFT_KERNEL=scalar|sse2|avx2 picks a lower one).
const bool kKernelsNoted =
    (benchmark::AddCustomContext("soft kernels", soft::SoftKernel_Name(soft::SoftKernel_LevelFromEnvironment())), true);

// The fixed seed gives the same noise on each run, and the mask leaves the top byte, where alpha
// sits, at zero.
Pixels Background(uint32_t seed) {
  Pixels p(kW, kH);
  std::mt19937 rng(seed);
  for (auto& v : p.px) v = rng() & 0x00FFFFFF;
  return p;
}

// A character-like sprite: an opaque ellipse with a soft edge a few dots
// wide, clear outside (the alpha a real sprite has).
Pixels Character(int w, int h, uint32_t seed) {
  // Alpha comes from each dot's distance to the ellipse, measured at the dot's centre (hence the
  // 0.5). For 256 x 256 the radii are 115.2 and 122.88, so edge is 0 on the outline and reaches 1
  // about four dots inside it along the shorter radius. Alpha is cut to 0 and 255 beyond those
  // ends.
  Pixels p(w, h);
  std::mt19937 rng(seed);
  const double cx = w / 2.0, cy = h / 2.0, rx = w * 0.45, ry = h * 0.48;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 4.0;  // 4-dot soft edge
      const uint32_t a = edge >= 1.0 ? 255u : edge <= 0.0 ? 0u : static_cast<uint32_t>(edge * 255.0);
      // The shift binds tighter than the or, so alpha lands in the top byte. The colour is random
      // even where alpha is 0, as straight alpha allows.
      p.px[static_cast<size_t>(y) * w + x] = (rng() & 0x00FFFFFF) | a << 24;
    }
  return p;
}

constexpr int kSprites = 16, kSpriteSize = 256, kStretched = 384;
constexpr uint32_t kWindowColour = 0x00203050;
constexpr int kWindowP = 176;  // translucency of the window and boxes

// The remainder keeps the left edge below kW - kStretched, so a 384-dot sprite ends inside the
// screen and no clipping enters the measurement. Both renderers take their positions from here.
int SpriteX(int i) { return (i * 173) % (kW - kStretched); }
int SpriteY(int i) { return (i * 97) % (kH - kStretched); }

pixman_color_t WindowColour() {
  // Premultiplied 0x203050 at kWindowP / 255.
  auto ch = [](uint32_t c) { return static_cast<uint16_t>(c * kWindowP / 255 * 257); };
  return pixman_color_t{ch(0x20), ch(0x30), ch(0x50), static_cast<uint16_t>(kWindowP * 257)};
}

// ----------------------------------------------------------------- rows
void BM_StretchedAlphaSprites(benchmark::State& state) {
  // Argument 0 runs our renderer and 1 runs pixman. The images for both are built in either case,
  // outside the timed loop.
  const bool ours = state.range(0) == 0;
  Pixels dst = Background(1), spr = Character(kSpriteSize, kSpriteSize, 2), pm = Premultiplied(spr);
  Soft d(dst, 0), s(spr, 1);
  Pix pd(dst, PIXMAN_x8r8g8b8), ps(pm, PIXMAN_a8r8g8b8);
  pixman_transform_t t;
  // A pixman transform maps destination to source, so enlarging 256 to 384 needs the inverse
  // factor. In 16.16 fixed point that is 16777216 / 384 = 43690, rounded down, so the last column
  // still samples inside the sprite.
  pixman_transform_init_scale(&t, pixman_int_to_fixed(kSpriteSize) / kStretched,
                              pixman_int_to_fixed(kSpriteSize) / kStretched);
  pixman_image_set_transform(ps.img, &t);
  pixman_image_set_filter(ps.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
  SetState(0, 255);
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      if (ours) {
        MemImgRect r{SpriteX(i), SpriteY(i), SpriteX(i) + kStretched, SpriteY(i) + kStretched};
        MemImg_BlitStretched(&d.m, &s.m, &r, 1, nullptr);
      } else {
        pixman_image_composite32(PIXMAN_OP_OVER, ps.img, nullptr, pd.img, 0, 0, 0, 0, SpriteX(i), SpriteY(i),
                                 kStretched, kStretched);
      }
    }
    // Makes the compiler assume the pixels are read, so it can't drop the drawing. The destination
    // isn't restored between iterations: each one draws over the last one's result.
    benchmark::ClobberMemory();
  }
  // Counts destination dots, clear ones included: 16 * 384 * 384 = 2,359,296 an iteration.
  Rate(state, int64_t{kSprites} * kStretched * kStretched);
}
BENCHMARK(BM_StretchedAlphaSprites)->Arg(0)->Arg(1)->ArgName("pixman");

void BM_RotatedAlphaSprites(benchmark::State& state) {
  const bool ours = state.range(0) == 0;
  Pixels dst = Background(1), spr = Character(kSpriteSize, kSpriteSize, 2), pm = Premultiplied(spr);
  Soft d(dst, 0), s(spr, 1);
  Pix pd(dst, PIXMAN_x8r8g8b8), ps(pm, PIXMAN_a8r8g8b8);
  const double a = 30.0 * M_PI / 180.0;
  // Destination (centred on the sprite's centre) to source.
  pixman_transform_t t;
  // Each step below is applied after the ones before it, so their order matters: move the box
  // centre to the origin, turn, then move to the sprite's centre. The box's (192, 192) becomes (0,
  // 0) and then (128, 128). The sine is negated because the mapping runs from destination to
  // source, the reverse of the sprite's own turn.
  pixman_transform_init_identity(&t);
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kStretched / 2), pixman_int_to_fixed(-kStretched / 2));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(-std::sin(a)));
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kSpriteSize / 2), pixman_int_to_fixed(kSpriteSize / 2));
  pixman_image_set_transform(ps.img, &t);
  pixman_image_set_filter(ps.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
  SetState(0, 255);
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      if (ours) {
        // The position here is the centre, so half the box is added to match the corner given to
        // pixman. At 30 degrees a 256-dot square spans about 350 dots, which fits the 384-dot box.
        MemImg_BlitRotated(&d.m, &s.m, SpriteX(i) + kStretched / 2, SpriteY(i) + kStretched / 2, static_cast<float>(a),
                           1.0f, 1.0f, 1, 0, nullptr);
      } else {
        pixman_image_composite32(PIXMAN_OP_OVER, ps.img, nullptr, pd.img, 0, 0, 0, 0, SpriteX(i), SpriteY(i),
                                 kStretched, kStretched);
      }
    }
    benchmark::ClobberMemory();
  }
  // The whole box is counted for both renderers, although the turned sprite covers only 65,536 of
  // its 147,456 dots.
  Rate(state, int64_t{kSprites} * kStretched * kStretched);
}
BENCHMARK(BM_RotatedAlphaSprites)->Arg(0)->Arg(1)->ArgName("pixman");

// Glow particles: 96 soft 64 x 64 sprites enlarged to 160 x 160 and faded
// to 60 % (the life-sim screen's click bursts: mode 1 under a blend
// parameter), beside pixman's OVER through a constant mask.
void BM_FadingStretchedSprites(benchmark::State& state) {
  const bool ours = state.range(0) == 0;
  constexpr int kParticles = 96, kSmall = 64, kBig = 160, kFade = 153;
  Pixels dst = Background(1), spr = Character(kSmall, kSmall, 4), pm = Premultiplied(spr);
  Soft d(dst, 0), s(spr, 1);
  Pix pd(dst, PIXMAN_x8r8g8b8), ps(pm, PIXMAN_a8r8g8b8);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_int_to_fixed(kSmall) / kBig, pixman_int_to_fixed(kSmall) / kBig);
  pixman_image_set_transform(ps.img, &t);
  pixman_image_set_filter(ps.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
  // Only the mask's alpha matters here: 153 / 255 is 0.6, widened by 257 to 16 bits. OVER scales
  // the premultiplied sprite's colour and alpha by it before blending.
  const pixman_color_t fade{0, 0, 0, static_cast<uint16_t>(kFade * 257)};
  pixman_image_t* mask = pixman_image_create_solid_fill(&fade);
  // Must carry the same fade as the mask above, or the two rows would no longer draw the same
  // picture.
  SetState(1, kFade);
  for (auto _ : state) {
    for (int i = 0; i < kParticles; ++i) {
      const int x = (i * 211) % (kW - kBig), y = (i * 131) % (kH - kBig);
      if (ours) {
        MemImgRect r{x, y, x + kBig, y + kBig};
        MemImg_BlitStretched(&d.m, &s.m, &r, 1, nullptr);
      } else {
        pixman_image_composite32(PIXMAN_OP_OVER, ps.img, mask, pd.img, 0, 0, 0, 0, x, y, kBig, kBig);
      }
    }
    benchmark::ClobberMemory();
  }
  // The mask was created directly by this function, so it is released here, after the last
  // composite that uses it.
  pixman_image_unref(mask);
  Rate(state, int64_t{kParticles} * kBig * kBig);
}
BENCHMARK(BM_FadingStretchedSprites)->Arg(0)->Arg(1)->ArgName("pixman");

void BM_TranslucentBoxes10k(benchmark::State& state) {
  const bool ours = state.range(0) == 0;
  Pixels dst = Background(1);
  Soft d(dst, 0);
  Pix pd(dst, PIXMAN_x8r8g8b8);
  // The boxes are drawn up once, before timing, so both renderers get the same list. Sides run
  // from 8 to 64 dots, and the remainders below keep each box inside the screen.
  std::mt19937 rng(7);
  std::vector<pixman_rectangle16_t> boxes(10000);
  int64_t area = 0;
  for (auto& b : boxes) {
    const int w = 8 + static_cast<int>(rng() % 57), h = 8 + static_cast<int>(rng() % 57);
    b = {static_cast<int16_t>(rng() % (kW - w)), static_cast<int16_t>(rng() % (kH - h)), static_cast<uint16_t>(w),
         static_cast<uint16_t>(h)};
    // Overlaps count once for each box, as each box blends its dots again.
    area += int64_t{w} * h;
  }
  const pixman_color_t c = WindowColour();
  SetState(1, kWindowP);
  for (auto _ : state) {
    if (ours) {
      for (const auto& b : boxes) {
        // Our rectangle holds two corners with the right and bottom exclusive, while pixman's
        // holds a corner and a size.
        MemImgRect r{b.x, b.y, b.x + b.width, b.y + b.height};
        MemImg_FillBox(&d.m, &r, kWindowColour);
      }
    } else {
      // One call a box, although pixman accepts a whole array, so that both sides pay the cost of
      // a call for each box.
      for (const auto& b : boxes) pixman_image_fill_rectangles(PIXMAN_OP_OVER, pd.img, &c, 1, &b);
    }
    benchmark::ClobberMemory();
  }
  Rate(state, area);
}
BENCHMARK(BM_TranslucentBoxes10k)->Arg(0)->Arg(1)->ArgName("pixman");

void BM_FullScreenTranslucentBox(benchmark::State& state) {
  const bool ours = state.range(0) == 0;
  Pixels dst = Background(1);
  Soft d(dst, 0);
  Pix pd(dst, PIXMAN_x8r8g8b8);
  const pixman_color_t c = WindowColour();
  const pixman_rectangle16_t all{0, 0, kW, kH};
  SetState(1, kWindowP);
  for (auto _ : state) {
    // The null rectangle stands for the whole image, the same area as pixman's explicit one.
    if (ours)
      MemImg_FillBox(&d.m, nullptr, kWindowColour);
    else
      pixman_image_fill_rectangles(PIXMAN_OP_OVER, pd.img, &c, 1, &all);
    benchmark::ClobberMemory();
  }
  Rate(state, int64_t{kW} * kH);
}
BENCHMARK(BM_FullScreenTranslucentBox)->Arg(0)->Arg(1)->ArgName("pixman");

void BM_AlphaSpriteBlit(benchmark::State& state) {
  const bool ours = state.range(0) == 0;
  Pixels dst = Background(1), spr = Character(kW, kH, 3), pm = Premultiplied(spr);
  Soft d(dst, 0), s(spr, 1);
  Pix pd(dst, PIXMAN_x8r8g8b8), ps(pm, PIXMAN_a8r8g8b8);
  SetState(0, 255);
  for (auto _ : state) {
    if (ours)
      MemImg_Blit(&d.m, &s.m, 0, 0, 1, nullptr);
    else
      pixman_image_composite32(PIXMAN_OP_OVER, ps.img, nullptr, pd.img, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  Rate(state, int64_t{kW} * kH);
}
BENCHMARK(BM_AlphaSpriteBlit)->Arg(0)->Arg(1)->ArgName("pixman");

void BM_VnFrame(benchmark::State& state) {
  const bool ours = state.range(0) == 0;
  // The destination needs no starting picture, because each frame begins by copying the background
  // over it.
  Pixels dst(kW, kH), bg = Background(1);
  Pixels ch[3] = {Character(600, 700, 11), Character(600, 700, 12), Character(600, 700, 13)};
  Pixels pm[3] = {Premultiplied(ch[0]), Premultiplied(ch[1]), Premultiplied(ch[2])};
  Soft d(dst, 0), b(bg, 0), c0(ch[0], 1), c1(ch[1], 1), c2(ch[2], 1);
  const MEMIMG* cs[3] = {&c0.m, &c1.m, &c2.m};
  Pix pd(dst, PIXMAN_x8r8g8b8), pb(bg, PIXMAN_x8r8g8b8), p0(pm[0], PIXMAN_a8r8g8b8), p1(pm[1], PIXMAN_a8r8g8b8),
      p2(pm[2], PIXMAN_a8r8g8b8);
  pixman_image_t* ps[3] = {p0.img, p1.img, p2.img};
  // The first character starts 60 dots left of the screen, so this row includes clipping at the
  // left edge.
  const int xs[3] = {-60, 340, 740};
  const pixman_color_t wc = WindowColour();
  const pixman_rectangle16_t win{40, 500, 1200, 200};
  for (auto _ : state) {
    if (ours) {
      // Set again in each frame, because the window's box leaves mode 1 with its translucency
      // behind, which would otherwise apply to the next frame's background and characters.
      SetState(0, 255);
      MemImg_Blit(&d.m, &b.m, 0, 0, 0, nullptr);
      for (int i = 0; i < 3; ++i) MemImg_Blit(&d.m, cs[i], xs[i], 20, 1, nullptr);
      SetState(1, kWindowP);
      // The same area as win: 40 + 1200 = 1240 and 500 + 200 = 700.
      MemImgRect r{40, 500, 1240, 700};
      MemImg_FillBox(&d.m, &r, kWindowColour);
    } else {
      // SRC copies without blending, the counterpart of the plain background blit above.
      pixman_image_composite32(PIXMAN_OP_SRC, pb.img, nullptr, pd.img, 0, 0, 0, 0, 0, 0, kW, kH);
      for (int i = 0; i < 3; ++i)
        pixman_image_composite32(PIXMAN_OP_OVER, ps[i], nullptr, pd.img, 0, 0, 0, 0, xs[i], 20, 600, 700);
      pixman_image_fill_rectangles(PIXMAN_OP_OVER, pd.img, &wc, 1, &win);
    }
    benchmark::ClobberMemory();
  }
  // Counts the screen once a frame, not the dots drawn again by the characters and the window, so
  // the rate isn't comparable dot for dot with the rows above.
  Rate(state, int64_t{kW} * kH);
}
BENCHMARK(BM_VnFrame)->Arg(0)->Arg(1)->ArgName("pixman");

}  // namespace
