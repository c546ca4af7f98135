// What the software renderer's benches share: 32-bit pictures at 1280 x 720,
// the renderer's view of them and pixman's, the renderer's state for a
// blend, and the rate counter. Pixels are 0xAARRGGBB with straight alpha.
#pragma once
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "lib/soft/memimg.h"
#include "lib/soft/soft_state.h"

namespace soft_bench {

constexpr int kW = 1280, kH = 720;

struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  Pixels(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
};

// A MEMIMG over caller-owned pixels (no copy).
struct Soft {
  DaDor::MEMIMG m{};
  Soft(Pixels& p, int alpha, uint32_t trans = 0) {
    DaDor::MemImg_Init(&m, p.w, p.h, p.w * 4, trans, 1, 0, alpha, 0, p.px.data());
  }
  ~Soft() { DaDor::MemImg_Terminate(&m); }
  Soft(const Soft&) = delete;
  Soft& operator=(const Soft&) = delete;
};

// A pixman image over caller-owned pixels.
struct Pix {
  pixman_image_t* img;
  Pix(Pixels& p, pixman_format_code_t f) { img = pixman_image_create_bits(f, p.w, p.h, p.px.data(), p.w * 4); }
  ~Pix() { pixman_image_unref(img); }
  Pix(const Pix&) = delete;
  Pix& operator=(const Pix&) = delete;
};

// The whole screen as the draw area, blend `mode` with parameter `p`, full
// brightness, packed bytes.
inline void SetState(int mode, int p) {
  static bool tables = (DaDor::MemImg_InitTables(), true);
  (void)tables;
  DaDor::MemImgRect area{0, 0, kW, kH};
  DaDor::MemImg_SetDrawArea(&area);
  DaDor::MemImg_SetBlendMode(mode, p);
  DaDor::MemImg_SetBright(0x00FFFFFF);
  DaDor::MemImg_SetUsePackedBytes(1);
}

// A premultiplied copy, for pixman's OVER.
inline Pixels Premultiplied(const Pixels& p) {
  Pixels q = p;
  for (auto& v : q.px) {
    uint32_t a = v >> 24, out = a << 24;
    for (int s = 0; s < 24; s += 8) out |= ((((v >> s) & 255) * a + 127) / 255) << s;
    v = out;
  }
  return q;
}

// Megapixels of destination a second.
inline void Rate(benchmark::State& state, int64_t pixels) {
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace soft_bench
