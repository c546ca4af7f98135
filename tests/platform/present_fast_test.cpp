// The present's own copies give exactly SDL's dots: the 16-bit conversion
// against SDL_BlitSurface and the nearest-dot scaling against
// SDL_BlitScaled, on frames of numbered dots, for the scales a window takes
// and for odd sizes; and they step aside (drawing nothing) where they do not
// apply.
#include "platform/sdl/present_fast.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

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
  SDL_FreeSurface(bgr);
}

}  // namespace
