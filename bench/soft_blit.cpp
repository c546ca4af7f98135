// The software renderer's blits and boxes at 1280 x 720 (32-bit), beside
// pixman, SDL2's surface blitters and memcpy on the same work. Rates are in
// megapixels per second of destination; "maxdiff" on a reference is the
// largest red, green or blue difference between its result and ours on the
// same input (alpha/top byte ignored), so like is compared with like.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "bench/soft_bench.h"
#include "lib/soft/memimg.h"
#include "lib/soft/soft_state.h"

namespace {

using namespace DaDor;
using namespace soft_bench;

// The same seed gives the same picture, so separate runs of ours and the references get equal
// input. Without alpha the top byte stays 0.
Pixels Random(int w, int h, uint32_t seed, bool withAlpha) {
  Pixels p(w, h);
  std::mt19937 rng(seed);
  for (auto& v : p.px) {
    v = rng() & 0x00FFFFFF;
    if (withAlpha) {
      const uint32_t r = rng() % 4;  // a quarter each: clear, opaque, two partial
      v |= (r == 0 ? 0u : r == 1 ? 255u : (rng() & 255)) << 24;
    }
  }
  return p;
}

// An SDL surface over the caller's pixels. SDL neither copies nor frees them, so p has to outlive
// the Surf.
struct Surf {
  SDL_Surface* s;
  Surf(Pixels& p, uint32_t format) {
    s = SDL_CreateRGBSurfaceWithFormatFrom(p.px.data(), p.w, p.h, 32, p.w * 4, format);
  }
  ~Surf() { SDL_FreeSurface(s); }
};

// Both pictures must have the same size, as the loop runs over a's dots and indexes b with them.
// Shifts 0, 8 and 16 take blue, green and red.
int MaxDiff(const Pixels& a, const Pixels& b) {
  int m = 0;
  for (size_t i = 0; i < a.px.size(); ++i)
    for (int s = 0; s < 24; s += 8)
      m = std::max(m, std::abs(static_cast<int>((a.px[i] >> s) & 255) - static_cast<int>((b.px[i] >> s) & 255)));
  return m;
}

// ----------------------------------------------------------------- the work
// Each case: our draw, and per reference a draw of the same work.
struct Work {
  int dw, dh;     // destination size drawn
  int sw, sh;     // source size
  bool srcAlpha;  // source carries alpha
  uint32_t seed;
};

const Work kCopy{kW, kH, kW, kH, false, 1};
const Work kUp{kW, kH, 640, 360, false, 2};
// Draws only the top left 853 x 480 of a destination that is still 1280 x 720.
const Work kDown{853, 480, kW, kH, false, 3};

// Ours ------------------------------------------------------------------
// Our images are made once per pixel buffer, outside the timed work.
MEMIMG& SoftOf(Pixels& p, int alpha, uint32_t trans = 0) {
  // The key holds everything an image is made from; a new parameter of Soft has to join it, or
  // calls would share a wrong image. Entries stay after their pixels are freed. A later buffer at
  // the same address with the same size and settings gets the old entry, which views that very
  // address.
  static std::map<std::tuple<uint32_t*, int, int, int, uint32_t>, std::unique_ptr<Soft>> cache;
  auto& slot = cache[{p.px.data(), p.w, p.h, alpha, trans}];
  if (!slot) slot = std::make_unique<Soft>(p, alpha, trans);
  return slot->m;
}

// Alpha and the colour key are set on the source image, while mode, p and trans go with the draw.
// Of w only the sizes are read, and they decide between the plain and the stretched blit.
void OursBlit(const Work& w, int mode, int p, int trans, bool alpha, Pixels& dst, Pixels& src, uint32_t key) {
  // The blend state is shared by all draws, so each call sets it again rather than rely on the
  // previous case.
  SetState(mode, p);
  MEMIMG& d = SoftOf(dst, 0);
  MEMIMG& s = SoftOf(src, alpha ? 1 : 0, key);
  if (w.sw == w.dw && w.sh == w.dh) {
    MemImg_Blit(&d, &s, 0, 0, trans, nullptr);
  } else {
    MemImgRect r{0, 0, w.dw, w.dh};
    MemImg_BlitStretched(&d, &s, &r, trans, nullptr);
  }
}

// pixman -----------------------------------------------------------------
void PixmanComposite(const Work& w, pixman_op_t op, Pixels& dst, Pixels& src, pixman_format_code_t sf, int maskAlpha) {
  Pix d(dst, PIXMAN_x8r8g8b8), s(src, sf);
  pixman_image_t* mask = nullptr;
  // A negative maskAlpha means no mask. Otherwise a solid mask carries the constant alpha, and
  // times 257 widens 8 bits to 16: 255 becomes 65535 and 128 becomes 0x8080.
  if (maskAlpha >= 0) {
    pixman_color_t c{0, 0, 0, static_cast<uint16_t>(maskAlpha * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }
  if (w.sw != w.dw || w.sh != w.dh) {
    pixman_transform_t t;
    // pixman's transform leads from destination to source, so the scale is source over destination
    // in 16.16 fixed point. Going from 640 to 1280 gives 0.5, or 32768; going from 1280 to 853
    // gives 83886080 / 853 = 98342, about 1.5006.
    pixman_transform_init_scale(&t, pixman_int_to_fixed(w.sw) / w.dw, pixman_int_to_fixed(w.sh) / w.dh);
    pixman_image_set_transform(s.img, &t);
    pixman_image_set_filter(s.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  pixman_image_composite32(op, s.img, mask, d.img, 0, 0, 0, 0, 0, 0, w.dw, w.dh);
  if (mask) pixman_image_unref(mask);
}

// SDL2 -------------------------------------------------------------------
void SdlBlit(const Work& w, SDL_BlendMode mode, Pixels& dst, Pixels& src, bool srcAlpha, int alphaMod, bool key,
             uint32_t keyValue) {
  Surf d(dst, SDL_PIXELFORMAT_RGB888), s(src, srcAlpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
  // Set even for NONE, because SDL turns blending on by default for a surface whose format has
  // alpha.
  SDL_SetSurfaceBlendMode(s.s, mode);
  // A negative alphaMod leaves SDL's default of 255, full strength.
  if (alphaMod >= 0) SDL_SetSurfaceAlphaMod(s.s, static_cast<uint8_t>(alphaMod));
  if (key) SDL_SetColorKey(s.s, SDL_TRUE, keyValue);
  SDL_Rect sr{0, 0, w.sw, w.sh}, dr{0, 0, w.dw, w.dh};
  if (w.sw == w.dw && w.sh == w.dh)
    SDL_BlitSurface(s.s, &sr, d.s, &dr);
  else
    SDL_BlitScaled(s.s, &sr, d.s, &dr);
}

// ----------------------------------------------------------------- cases
struct Case {
  const char* name;
  Work w;
  // dst is always a full 1280 x 720 picture, while src has the sizes given in w.
  std::function<void(Pixels& dst, Pixels& src)> ours;
  std::function<void(Pixels& dst, Pixels& src)> pixman;  // may be empty
  std::function<void(Pixels& dst, Pixels& src)> sdl;     // may be empty
};

// The top byte is 0, like that of the dots Random makes without alpha, so the key matches as a
// whole 32-bit value too.
uint32_t Key() { return 0x00123456; }

Pixels KeyedSource(const Work& w) {
  Pixels s = Random(w.sw, w.sh, w.seed, false);
  for (size_t i = 0; i < s.px.size(); i += 3) s.px[i] = Key();  // a third of the dots are keyed out
  return s;
}

// which picks the side: 0 ours, 1 pixman, 2 SDL. The chosen function must not be empty, as calling
// an empty std::function throws; the registration below skips such cases.
void RunCase(benchmark::State& state, const Case& c, int which) {
  // The keyed source is chosen by the case's name, so renaming "colour_key" in the table would
  // quietly give that case a source without keyed dots.
  Pixels src = c.w.srcAlpha
                   ? Random(c.w.sw, c.w.sh, c.w.seed, true)
                   : (std::string(c.name) == "colour_key" ? KeyedSource(c.w) : Random(c.w.sw, c.w.sh, c.w.seed, false));
  Pixels srcPm = Premultiplied(src);
  Pixels base = Random(kW, kH, 99, false);
  auto fn = which == 0 ? c.ours : which == 1 ? c.pixman : c.sdl;
  // pixman's OVER expects premultiplied colour, so only pixman gets the converted copy, and only
  // when the source carries alpha.
  Pixels& input = (which == 1 && c.w.srcAlpha) ? srcPm : src;
  if (which != 0) {
    // Both sides start from equal copies of base, because a blend's result depends on what was
    // there before. This comparison is outside the timed loop.
    Pixels a = base, b = base;
    c.ours(a, src);
    fn(b, input);
    state.counters["maxdiff"] = MaxDiff(a, b);
    size_t differing = 0;
    for (size_t i = 0; i < a.px.size(); ++i) differing += ((a.px[i] ^ b.px[i]) & 0xFFFFFF) != 0;
    // The share is of the whole screen, even for a smaller draw. The shrink to 853 x 480 touches
    // 409440 of 921600 dots, so it can reach 44.4 at most.
    state.counters["diff_dots_%"] = 100.0 * static_cast<double>(differing) / static_cast<double>(a.px.size());
  }
  Pixels dst = base;
  // dst is not restored between iterations, so a blending case works on its own earlier result; in
  // the add case the dots climb towards white.
  for (auto _ : state) {
    fn(dst, input);
    benchmark::ClobberMemory();
  }
  Rate(state, c.w.dw * c.w.dh);
}

// A nullptr leaves the function empty, which marks a reference that does not exist for the case.
// The draws of alpha_sprite pass kCopy, which works because they read only the sizes, equal in
// both; its own Work entry matters to RunCase, which makes the source with alpha from it.
const Case kCases[] = {
    {"copy", kCopy, [](Pixels& d, Pixels& s) { OursBlit(kCopy, 0, 0, 0, false, d, s, 0); },
     [](Pixels& d, Pixels& s) { PixmanComposite(kCopy, PIXMAN_OP_SRC, d, s, PIXMAN_x8r8g8b8, -1); },
     [](Pixels& d, Pixels& s) { SdlBlit(kCopy, SDL_BLENDMODE_NONE, d, s, false, -1, false, 0); }},
    {"colour_key", kCopy, [](Pixels& d, Pixels& s) { OursBlit(kCopy, 0, 0, 1, false, d, s, Key()); }, nullptr,
     [](Pixels& d, Pixels& s) { SdlBlit(kCopy, SDL_BLENDMODE_NONE, d, s, false, -1, true, Key()); }},
    {"alpha_sprite",
     {kW, kH, kW, kH, true, 4},
     [](Pixels& d, Pixels& s) { OursBlit(kCopy, 0, 0, 1, true, d, s, 0); },
     [](Pixels& d, Pixels& s) { PixmanComposite(kCopy, PIXMAN_OP_OVER, d, s, PIXMAN_a8r8g8b8, -1); },
     [](Pixels& d, Pixels& s) { SdlBlit(kCopy, SDL_BLENDMODE_BLEND, d, s, true, -1, false, 0); }},
    {"alpha_p128", kCopy, [](Pixels& d, Pixels& s) { OursBlit(kCopy, 1, 128, 0, false, d, s, 0); },
     [](Pixels& d, Pixels& s) { PixmanComposite(kCopy, PIXMAN_OP_OVER, d, s, PIXMAN_x8r8g8b8, 128); },
     [](Pixels& d, Pixels& s) { SdlBlit(kCopy, SDL_BLENDMODE_BLEND, d, s, false, 128, false, 0); }},
    {"add", kCopy, [](Pixels& d, Pixels& s) { OursBlit(kCopy, 2, 255, 0, false, d, s, 0); },
     [](Pixels& d, Pixels& s) { PixmanComposite(kCopy, PIXMAN_OP_ADD, d, s, PIXMAN_x8r8g8b8, -1); },
     [](Pixels& d, Pixels& s) { SdlBlit(kCopy, SDL_BLENDMODE_ADD, d, s, false, -1, false, 0); }},
    {"stretch_640x360_to_1280x720", kUp, [](Pixels& d, Pixels& s) { OursBlit(kUp, 0, 0, 0, false, d, s, 0); },
     [](Pixels& d, Pixels& s) { PixmanComposite(kUp, PIXMAN_OP_SRC, d, s, PIXMAN_x8r8g8b8, -1); },
     [](Pixels& d, Pixels& s) { SdlBlit(kUp, SDL_BLENDMODE_NONE, d, s, false, -1, false, 0); }},
    {"stretch_1280x720_to_853x480", kDown, [](Pixels& d, Pixels& s) { OursBlit(kDown, 0, 0, 0, false, d, s, 0); },
     [](Pixels& d, Pixels& s) { PixmanComposite(kDown, PIXMAN_OP_SRC, d, s, PIXMAN_x8r8g8b8, -1); },
     [](Pixels& d, Pixels& s) { SdlBlit(kDown, SDL_BLENDMODE_NONE, d, s, false, -1, false, 0); }},
    {"fill_box", kCopy,
     [](Pixels& d, Pixels&) {
       SetState(0, 0);
       MemImg_FillBox(&SoftOf(d, 0), nullptr, 0x00336699);
     },
     [](Pixels& d, Pixels&) {
       Pix p(d, PIXMAN_x8r8g8b8);
       // pixman's colours have 16 bits a channel, so each byte of 0x336699 is doubled: 0x33
       // becomes 0x3333.
       pixman_color_t c{0x3333, 0x6666, 0x9999, 0xFFFF};
       pixman_rectangle16_t r{0, 0, kW, kH};
       pixman_image_fill_rectangles(PIXMAN_OP_SRC, p.img, &c, 1, &r);
     },
     [](Pixels& d, Pixels&) {
       Surf s(d, SDL_PIXELFORMAT_RGB888);
       SDL_FillRect(s.s, nullptr, 0x00336699);
     }},
};

// ------------------------------------------------------------ 16-bit screens
// RGB565 images: our two-dot forms beside pixman's and SDL2's r5g6b5 paths.
// maxdiff is in field units (red and blue of 31, green of 63).
struct Pixels16 {
  int w, h;
  std::vector<uint16_t> px;
  // Any 16-bit value is a valid 5-6-5 dot, so the random numbers need no masking.
  Pixels16(int width, int height, uint32_t seed) : w(width), h(height), px(static_cast<size_t>(width) * height) {
    std::mt19937 rng(seed);
    for (auto& v : px) v = static_cast<uint16_t>(rng());
  }
};

MEMIMG& SoftOf16(Pixels16& p) {
  static std::map<std::tuple<uint16_t*, int, int>, std::unique_ptr<MEMIMG>> cache;
  // Keyed by address and size alone, since the other settings are the same for all 16-bit images.
  // As with the 32-bit ones, the image is made on first use and then kept.
  auto& slot = cache[{p.px.data(), p.w, p.h}];
  if (!slot) {
    slot = std::make_unique<MEMIMG>();
    MemImg_Init(slot.get(), p.w, p.h, p.w * 2, 0, 0, 0, 0, 0, p.px.data());
  }
  return *slot;
}

int MaxDiff16(const Pixels16& a, const Pixels16& b) {
  int m = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    // Splits each dot into its fields: 0x33A6 is red 6, green 29 and blue 6.
    const int x = a.px[i], y = b.px[i];
    m = std::max({m, std::abs((x >> 11) - (y >> 11)), std::abs(((x >> 5) & 63) - ((y >> 5) & 63)),
                  std::abs((x & 31) - (y & 31))});
  }
  return m;
}

enum class Op16 { Copy, Add, StretchUp, Fill };

void Ours16(Op16 op, Pixels16& d, Pixels16& s) {
  SetState(op == Op16::Add ? 2 : 0, 255);
  if (op == Op16::Fill) {
    // The colour is given as a raw 5-6-5 dot, the same value the SDL side fills with.
    MemImg_FillBox(&SoftOf16(d), nullptr, 0x33A6);
  } else if (op == Op16::StretchUp) {
    MemImgRect r{0, 0, kW, kH};
    MemImg_BlitStretched(&SoftOf16(d), &SoftOf16(s), &r, 0, nullptr);
  } else {
    MemImg_Blit(&SoftOf16(d), &SoftOf16(s), 0, 0, 0, nullptr);
  }
}

void Pixman16(Op16 op, Pixels16& d, Pixels16& s) {
  // pixman takes its pixels as uint32_t pointers and wants a row length in bytes that is a
  // multiple of 4. At two bytes a dot, the width therefore has to be even.
  pixman_image_t* di =
      pixman_image_create_bits(PIXMAN_r5g6b5, d.w, d.h, reinterpret_cast<uint32_t*>(d.px.data()), d.w * 2);
  if (op == Op16::Fill) {
    // Widens each field to 16 bits so that cutting back to 5-6-5 gives the same dot. Red 6 becomes
    // 6 * 65535 / 31 = 12684, whose top five bits are 6 again; green 29 becomes 30166, whose top
    // six bits are 29.
    pixman_color_t c{static_cast<uint16_t>((0x33A6 >> 11) * 0xFFFF / 31),
                     static_cast<uint16_t>(((0x33A6 >> 5) & 63) * 0xFFFF / 63),
                     static_cast<uint16_t>((0x33A6 & 31) * 0xFFFF / 31), 0xFFFF};
    pixman_rectangle16_t r{0, 0, kW, kH};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, di, &c, 1, &r);
  } else {
    pixman_image_t* si =
        pixman_image_create_bits(PIXMAN_r5g6b5, s.w, s.h, reinterpret_cast<uint32_t*>(s.px.data()), s.w * 2);
    if (op == Op16::StretchUp) {
      pixman_transform_t t;
      pixman_transform_init_scale(&t, pixman_int_to_fixed(s.w) / kW, pixman_int_to_fixed(s.h) / kH);
      pixman_image_set_transform(si, &t);
      pixman_image_set_filter(si, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    pixman_image_composite32(op == Op16::Add ? PIXMAN_OP_ADD : PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, kW,
                             kH);
    pixman_image_unref(si);
  }
  pixman_image_unref(di);
}

void Sdl16(Op16 op, Pixels16& d, Pixels16& s) {
  // Wraps the caller's dots without copying, so freeing the surface below leaves them in place.
  SDL_Surface* ds = SDL_CreateRGBSurfaceWithFormatFrom(d.px.data(), d.w, d.h, 16, d.w * 2, SDL_PIXELFORMAT_RGB565);
  if (op == Op16::Fill) {
    SDL_FillRect(ds, nullptr, 0x33A6);
  } else {
    SDL_Surface* ss = SDL_CreateRGBSurfaceWithFormatFrom(s.px.data(), s.w, s.h, 16, s.w * 2, SDL_PIXELFORMAT_RGB565);
    SDL_SetSurfaceBlendMode(ss, op == Op16::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_NONE);
    SDL_Rect sr{0, 0, s.w, s.h}, dr{0, 0, kW, kH};
    if (op == Op16::StretchUp)
      SDL_BlitScaled(ss, &sr, ds, &dr);
    else
      SDL_BlitSurface(ss, &sr, ds, &dr);
    SDL_FreeSurface(ss);
  }
  SDL_FreeSurface(ds);
}

void Run16(benchmark::State& state, Op16 op, int which) {
  // Only the stretch uses a 640 x 360 source. The fill ignores its source, but one is still made.
  Pixels16 src(op == Op16::StretchUp ? 640 : kW, op == Op16::StretchUp ? 360 : kH, 5), base(kW, kH, 6);
  auto fn = which == 0 ? Ours16 : which == 1 ? Pixman16 : Sdl16;
  if (which != 0) {
    Pixels16 a = base, b = base;
    Ours16(op, a, src);
    fn(op, b, src);
    state.counters["maxdiff"] = MaxDiff16(a, b);
    size_t differing = 0;
    for (size_t i = 0; i < a.px.size(); ++i) differing += a.px[i] != b.px[i];
    state.counters["diff_dots_%"] = 100.0 * static_cast<double>(differing) / static_cast<double>(a.px.size());
  }
  Pixels16 dst = base;
  for (auto _ : state) {
    fn(op, dst, src);
    benchmark::ClobberMemory();
  }
  Rate(state, kW * kH);
}

// The initializer runs before main, which is how these cases get registered; the variable itself
// is never read.
[[maybe_unused]] const bool kRegistered16 = [] {
  const struct {
    const char* name;
    Op16 op;
  } ops[] = {{"rgb565_copy", Op16::Copy},
             {"rgb565_add", Op16::Add},
             {"rgb565_stretch_640x360_to_1280x720", Op16::StretchUp},
             {"rgb565_fill_box", Op16::Fill}};
  // The index into this list is passed on as which, so the order has to match the choice made in
  // Run16.
  const char* who[] = {"ours", "pixman", "sdl2"};
  for (const auto& o : ops)
    for (int w = 0; w < 3; ++w) {
      Op16 op = o.op;
      // op and w are captured by value because the benchmark runs long after this loop and its
      // table are gone.
      benchmark::RegisterBenchmark((std::string(o.name) + "/" + who[w]).c_str(),
                                   [op, w](benchmark::State& s) { Run16(s, op, w); });
    }
  return true;
}();

void BM_Memcpy(benchmark::State& state) {
  Pixels a = Random(kW, kH, 1, false), b(kW, kH);
  for (auto _ : state) {
    // Four bytes a dot, 3686400 in all: the cost of moving one frame with no pixel work.
    std::memcpy(b.px.data(), a.px.data(), a.px.size() * 4);
    benchmark::ClobberMemory();
  }
  Rate(state, kW * kH);
}
BENCHMARK(BM_Memcpy)->Name("memcpy_1280x720");

// Has to stay below kCases: variables of one source file are initialized in the order they are
// defined, and this one reads the table. The captured pointers stay good because the table lives
// until the program ends.
[[maybe_unused]] const bool kRegistered = [] {
  for (const Case& c : kCases) {
    const Case* cp = &c;
    benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(),
                                 [cp](benchmark::State& s) { RunCase(s, *cp, 0); });
    if (c.pixman)
      benchmark::RegisterBenchmark((std::string(c.name) + "/pixman").c_str(),
                                   [cp](benchmark::State& s) { RunCase(s, *cp, 1); });
    if (c.sdl)
      benchmark::RegisterBenchmark((std::string(c.name) + "/sdl2").c_str(),
                                   [cp](benchmark::State& s) { RunCase(s, *cp, 2); });
  }
  return true;
}();

}  // namespace
