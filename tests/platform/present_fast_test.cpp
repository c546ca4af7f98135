// The present's own copies give exactly SDL's dots: the 16-bit conversion
// against SDL_BlitSurface and the nearest-dot scaling against
// SDL_BlitScaled, on frames of numbered dots, for the scales a window takes
// and for odd sizes; and they step aside (drawing nothing) where they do not
// apply. The shrink of a frame shown smaller gives each dot the mean of its
// area (tests/support/area_average.h), within a step.
#include "platform/sdl/present_fast.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/area_average.h"

namespace {

struct Surfaces {
  SDL_Surface* src = nullptr;
  SDL_Surface* ours = nullptr;
  SDL_Surface* sdl = nullptr;
  ~Surfaces() {
    for (SDL_Surface* s : {src, ours, sdl})
      if (s) SDL_FreeSurface(s);
  }
};

platform::PresentImage Describe(SDL_Surface* s) {
  platform::PresentImage image;
  image.pixels = s->pixels;
  image.width = s->w;
  image.height = s->h;
  image.pitch = s->pitch;
  image.bitsPerPixel = s->format->BitsPerPixel;
  image.redMask = s->format->Rmask;
  image.greenMask = s->format->Gmask;
  image.blueMask = s->format->Bmask;
  return image;
}

void Noise(SDL_Surface* s, unsigned seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < s->h; ++y) {
    auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w * s->format->BytesPerPixel; ++x) row[x] = static_cast<uint8_t>(rng());
  }
}

bool SameDots(SDL_Surface* a, SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<uint8_t*>(a->pixels) + y * a->pitch, static_cast<uint8_t*>(b->pixels) + y * b->pitch,
                    static_cast<size_t>(a->w) * a->format->BytesPerPixel) != 0)
      return false;
  return true;
}

TEST(PresentFast, ConversionGivesSdlsDots) {
  for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
    for (auto [w, h, x, y] : {std::array<int, 4>{1280, 720, 0, 0}, {37, 5, 3, 2}, {7, 1, 0, 4}}) {
      Surfaces s;
      s.src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
      s.ours = SDL_CreateRGBSurfaceWithFormat(0, w + x + 2, h + y + 1, 32, format);
      s.sdl = SDL_CreateRGBSurfaceWithFormat(0, w + x + 2, h + y + 1, 32, format);
      ASSERT_TRUE(s.src && s.ours && s.sdl);
      Noise(s.src, static_cast<unsigned>(w));
      SDL_FillRect(s.ours, nullptr, 0x123456);
      SDL_FillRect(s.sdl, nullptr, 0x123456);
      SDL_SetSurfaceBlendMode(s.src, SDL_BLENDMODE_NONE);
      SDL_Rect d{x, y, w, h};
      ASSERT_EQ(SDL_BlitSurface(s.src, nullptr, s.sdl, &d), 0);
      ASSERT_TRUE(platform::presentConvert565(Describe(s.src), s.ours, x, y)) << format << " " << w;
      EXPECT_TRUE(SameDots(s.ours, s.sdl)) << format << " " << w << "x" << h;
    }
  }
}

TEST(PresentFast, ScalingGivesSdlsDots) {
  struct Case {
    int srcW, srcH, dstW, dstH, x, y;
  } cases[] = {
      {1280, 720, 1920, 1080, 0, 0},  // x1.5
      {640, 480, 1280, 960, 0, 0},    // x2
      {1280, 720, 640, 360, 5, 7},    // half, placed
      {97, 31, 211, 50, 1, 1},        // odd sizes
      {50, 50, 49, 101, 0, 0},
  };
  for (const Case& c : cases) {
    Surfaces s;
    s.src = SDL_CreateRGBSurfaceWithFormat(0, c.srcW, c.srcH, 32, SDL_PIXELFORMAT_RGB888);
    s.ours = SDL_CreateRGBSurfaceWithFormat(0, c.dstW + c.x + 3, c.dstH + c.y + 2, 32, SDL_PIXELFORMAT_RGB888);
    s.sdl = SDL_CreateRGBSurfaceWithFormat(0, c.dstW + c.x + 3, c.dstH + c.y + 2, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_TRUE(s.src && s.ours && s.sdl);
    Noise(s.src, static_cast<unsigned>(c.srcW * 7 + c.dstW));
    for (int y = 0; y < c.srcH; ++y)  // the unused fourth byte as SDL leaves it
      for (int x = 0; x < c.srcW; ++x) static_cast<uint32_t*>(s.src->pixels)[y * s.src->pitch / 4 + x] &= 0xFFFFFF;
    SDL_FillRect(s.ours, nullptr, 0x654321);
    SDL_FillRect(s.sdl, nullptr, 0x654321);
    SDL_SetSurfaceBlendMode(s.src, SDL_BLENDMODE_NONE);
    SDL_Rect d{c.x, c.y, c.dstW, c.dstH};
    ASSERT_EQ(SDL_BlitScaled(s.src, nullptr, s.sdl, &d), 0);
    ASSERT_TRUE(platform::presentStretch32(Describe(s.src), s.ours, d)) << c.srcW << "->" << c.dstW;
    EXPECT_TRUE(SameDots(s.ours, s.sdl)) << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
  }
}

// The surface's dots in `rect` as 0x00RRGGBB.
std::vector<uint32_t> RgbOf(SDL_Surface* s, const SDL_Rect& rect) {
  std::vector<uint32_t> out;
  for (int y = rect.y; y < rect.y + rect.h; ++y)
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      uint32_t v;
      std::memcpy(&v, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
      Uint8 r, g, b;
      SDL_GetRGB(v, s->format, &r, &g, &b);
      out.push_back(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b);
    }
  return out;
}

// A frame shown smaller: each dot the mean of the frame's area it covers,
// within a step, for the scales a window or a full screen on a smaller
// display takes, for one axis shrunk alone, for 16-bit frames and frames
// in another format than the window's, and for a picture that reaches past
// the window (only the window's dots are written). The frame is noise with
// one-dot lines across it, which the nearest dot would drop.
TEST(PresentFast, ShrinkingGivesEachDotTheMeanOfItsArea) {
  struct Case {
    const char* what;
    int srcW, srcH, dstW, dstH, x, y;
    Uint32 frameFormat;
  } cases[] = {
      {"x0.8", 640, 360, 512, 288, 0, 0, SDL_PIXELFORMAT_RGB888},
      {"x0.5, placed", 320, 200, 160, 100, 7, 3, SDL_PIXELFORMAT_RGB888},
      {"x0.3, odd sizes", 97, 61, 29, 18, 1, 2, SDL_PIXELFORMAT_RGB888},
      {"the width alone", 200, 120, 150, 120, 0, 0, SDL_PIXELFORMAT_RGB888},
      {"the height alone, larger across", 100, 90, 150, 60, 0, 0, SDL_PIXELFORMAT_RGB888},
      {"16 bits", 320, 180, 256, 144, 0, 0, SDL_PIXELFORMAT_RGB565},
      {"another order", 320, 180, 256, 144, 0, 0, SDL_PIXELFORMAT_BGR888},
      {"past the window", 320, 180, 256, 144, -20, 40, SDL_PIXELFORMAT_RGB888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surfaces s;
    const int bits = SDL_BITSPERPIXEL(c.frameFormat) == 16 ? 16 : 32;
    s.src = SDL_CreateRGBSurfaceWithFormat(0, c.srcW, c.srcH, bits, c.frameFormat);
    const int surfaceW = std::max(c.dstW + c.x + 3, 240), surfaceH = std::max(c.dstH + c.y + 2, 60);
    s.ours = SDL_CreateRGBSurfaceWithFormat(0, surfaceW, surfaceH, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_TRUE(s.src && s.ours);
    Noise(s.src, static_cast<unsigned>(c.srcW * 3 + c.dstW));
    const Uint32 white = SDL_MapRGB(s.src->format, 255, 255, 255);
    for (int i = 2; i < c.srcW; i += 9) {
      SDL_Rect line{i, 0, 1, c.srcH};
      SDL_FillRect(s.src, &line, white);
    }
    for (int i = 3; i < c.srcH; i += 7) {
      SDL_Rect line{0, i, c.srcW, 1};
      SDL_FillRect(s.src, &line, 0);
    }
    SDL_FillRect(s.ours, nullptr, 0x654321);
    // The frame's colours as the window's format holds them: the oracle's
    // source.
    std::vector<uint32_t> frame;
    for (int y = 0; y < c.srcH; ++y)
      for (int x = 0; x < c.srcW; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(s.src->pixels) + y * s.src->pitch + x * (bits / 8), bits / 8);
        Uint8 r, g, b;
        SDL_GetRGB(v, s.src->format, &r, &g, &b);
        frame.push_back(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b);
      }
    const long before = platform::presentFastCopies();
    ASSERT_TRUE(platform::presentShrink(Describe(s.src), s.ours, SDL_Rect{c.x, c.y, c.dstW, c.dstH}));
    EXPECT_EQ(platform::presentFastCopies() - before, 1);
    // The window's dots of the picture against the mean, and around it the
    // window as it was.
    const std::vector<uint32_t> mean = zorbe_test::AreaAveraged(frame, c.srcW, c.srcH, c.dstW, c.dstH);
    const std::vector<uint32_t> all = RgbOf(s.ours, SDL_Rect{0, 0, surfaceW, surfaceH});
    long wrong = 0, outside = 0;
    int farthest = 0;
    for (int y = 0; y < surfaceH; ++y)
      for (int x = 0; x < surfaceW; ++x) {
        const uint32_t dot = all[static_cast<size_t>(y * surfaceW + x)];
        const int px = x - c.x, py = y - c.y;
        if (px < 0 || py < 0 || px >= c.dstW || py >= c.dstH) {
          outside += dot != 0x654321 ? 1 : 0;
          continue;
        }
        const int d = zorbe_test::ChannelDistance(dot, mean[static_cast<size_t>(py * c.dstW + px)]);
        farthest = std::max(farthest, d);
        wrong += d > 1 ? 1 : 0;
      }
    EXPECT_EQ(wrong, 0) << "dots more than a step from their area's mean (farthest " << farthest << ")";
    EXPECT_EQ(outside, 0) << "dots written outside the picture";
  }
}

TEST(PresentFast, StepsAsideWhereItDoesNotApply) {
  Surfaces s;
  s.src = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 16, SDL_PIXELFORMAT_RGB565);
  s.ours = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* bgr = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_BGR888);
  ASSERT_TRUE(s.src && s.ours && bgr);
  const platform::PresentImage image = Describe(s.src);
  EXPECT_FALSE(platform::presentConvert565(image, s.ours, 1, 0));  // does not fit
  EXPECT_FALSE(platform::presentConvert565(image, bgr, 0, 0));     // another channel order
  platform::PresentImage rgb555 = image;
  rgb555.redMask = 0x7C00, rgb555.greenMask = 0x03E0;
  EXPECT_FALSE(platform::presentConvert565(rgb555, s.ours, 0, 0));
  // Scaling: a 16-bit frame, and a frame in another format than the window's.
  EXPECT_FALSE(platform::presentStretch32(image, s.ours, SDL_Rect{0, 0, 32, 16}));
  SDL_Surface* src32 = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGB888);
  EXPECT_FALSE(platform::presentStretch32(Describe(src32), bgr, SDL_Rect{0, 0, 32, 32}));
  EXPECT_FALSE(platform::presentStretch32(Describe(src32), s.ours, SDL_Rect{40, 0, 32, 32}));  // does not fit
  SDL_FreeSurface(src32);
  // Shrinking: into a surface of another dot size, or a frame of a format
  // SDL does not know.
  SDL_Surface* surface16 = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 16, SDL_PIXELFORMAT_RGB565);
  ASSERT_NE(surface16, nullptr);
  EXPECT_FALSE(platform::presentShrink(image, surface16, SDL_Rect{0, 0, 32, 16}));
  platform::PresentImage odd = image;
  odd.redMask = 0x000F, odd.greenMask = 0x00F0, odd.blueMask = 0xFF00;
  EXPECT_FALSE(platform::presentShrink(odd, s.ours, SDL_Rect{0, 0, 32, 16}));
  SDL_FreeSurface(surface16);
  SDL_FreeSurface(bgr);
}

}  // namespace
