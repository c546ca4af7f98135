// The software graph filters at 1280 x 720 (32-bit ARGB; 320 x 180 in a
// smoke run):
// - the Gauss blur (width 8 and 32: kernels reaching 6 and 30 dots) as its
//   two separable passes, and through the whole front end on a software
//   graph (read, two passes, write back), beside pixman's separable
//   convolution filter with a Gaussian of radius 8 and 32 on the same
//   picture;
// - HSB and mono in megapixels per second beside a plain memcpy of the same
//   bytes.
// "maxdiff" on the pixman rows is the largest byte difference between
// pixman's blur and ours (the kernels differ in shape, so it is a sanity
// figure, not a judge: the judge is the reference pass of the tests).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_smoke.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"
#include "lib/soft/fx.h"

namespace {

using namespace DaDor;

const int kW = bench_smoke::SmokeOr(320, 1280), kH = bench_smoke::SmokeOr(180, 720);

// A picture with detail and smooth areas, alpha varying.
std::vector<uint32_t> Picture() {
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  std::mt19937 rng(42);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t noise = rng() & 0x1F1F1F;
      const uint32_t r = (x * 255 / kW) & 0xFF, g = (y * 255 / kH) & 0xFF, b = ((x ^ y) & 0x7F) + 64;
      const uint32_t a = 128 + ((x + y) & 0x7F);
      px[static_cast<size_t>(y) * kW + x] = (a << 24 | r << 16 | g << 8 | b) ^ noise;
    }
  return px;
}

BASEIMAGE View(std::vector<uint32_t>& px) {
  BASEIMAGE img{};
  BaseImage_CreateArgb8(1, 1, &img);
  BaseImage_Release(&img);
  img.width = kW, img.height = kH, img.pitch = kW * 4;
  img.data = reinterpret_cast<uint8_t*>(px.data());
  return img;
}

void SetRate(benchmark::State& state) {
  state.counters["Mpix/s"] =
      benchmark::Counter(static_cast<double>(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_GaussPasses(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  std::vector<uint32_t> src = Picture(), mid(src.size()), dst(src.size());
  BASEIMAGE s = View(src), m = View(mid), d = View(dst);
  const int taps = SoftFx_GaussTaps(width);
  float w[16];
  SoftFx_GaussWeights(taps, width * 0.5f, w);
  for (auto _ : state) {
    SoftFx_GaussPass(&s, &m, taps, w, 0);
    SoftFx_GaussPass(&m, &d, taps, w, 1);
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state);
}
BENCHMARK(BM_GaussPasses)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_GaussFrontEnd(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  GraphicsLayer.screenWidth = kW;
  GraphicsLayer.screenHeight = kH;
  GraphicsLayer.screenColorDepth = 32;
  GraphicsLayer.target[0] = -4;
  GraphHandle_InitTypes();
  std::vector<uint32_t> px = Picture();
  BASEIMAGE img = View(px);
  const int g = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
  for (auto _ : state) GraphFx_FilterInPlace(g, kGraphFxGauss, width, width * 50);
  GraphHandle_Delete(g);
  GraphHandle_TermTypes();
  SetRate(state);
}
BENCHMARK(BM_GaussFrontEnd)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// pixman: a Gaussian of the given radius (2 r + 1 taps, sigma r / 2) as a
// separable convolution, composited SRC onto a second image.
void BM_PixmanSeparableGauss(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  std::vector<uint32_t> src = Picture(), dst(src.size());
  pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
  pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
  const int taps = 2 * radius + 1;
  std::vector<double> k(static_cast<size_t>(taps));
  double total = 0;
  const double sigma = radius / 2.0;
  for (int i = 0; i < taps; ++i) total += k[i] = std::exp(-0.5 * (i - radius) * (i - radius) / (sigma * sigma));
  std::vector<pixman_fixed_t> params(4 + 2 * static_cast<size_t>(taps));
  params[0] = pixman_int_to_fixed(taps);
  params[1] = pixman_int_to_fixed(taps);
  params[2] = pixman_int_to_fixed(0);  // phase bits
  params[3] = pixman_int_to_fixed(0);
  for (int i = 0; i < taps; ++i) params[4 + i] = params[4 + taps + i] = pixman_double_to_fixed(k[i] / total);
  pixman_image_set_filter(si, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), static_cast<int>(params.size()));
  pixman_image_set_repeat(si, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(dst.data());
  }
  // Our blur of the same picture with the nearest kernel class, for the
  // sanity figure.
  std::vector<uint32_t> mid(src.size()), ours(src.size());
  BASEIMAGE s = View(src), m = View(mid), o = View(ours);
  const int ourTaps = SoftFx_GaussTaps(radius);
  float w[16];
  SoftFx_GaussWeights(ourTaps, static_cast<float>(sigma * sigma), w);
  SoftFx_GaussPass(&s, &m, ourTaps, w, 0);
  SoftFx_GaussPass(&m, &o, ourTaps, w, 1);
  int maxDiff = 0;
  for (size_t i = 0; i < dst.size(); ++i)
    for (int c = 0; c < 32; c += 8)
      maxDiff =
          std::max(maxDiff, std::abs(static_cast<int>(dst[i] >> c & 0xFF) - static_cast<int>(ours[i] >> c & 0xFF)));
  state.counters["maxdiff"] = maxDiff;
  pixman_image_unref(si);
  pixman_image_unref(di);
  SetRate(state);
}
BENCHMARK(BM_PixmanSeparableGauss)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Hsb(benchmark::State& state) {
  std::vector<uint32_t> src = Picture(), dst(src.size());
  BASEIMAGE s = View(src), d = View(dst);
  for (auto _ : state) {
    SoftFx_Hsb(&s, &d, 0, 0.1f, 0.3f, -0.2f, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state);
}
BENCHMARK(BM_Hsb)->Unit(benchmark::kMillisecond);

void BM_Mono(benchmark::State& state) {
  std::vector<uint32_t> src = Picture(), dst(src.size());
  BASEIMAGE s = View(src), d = View(dst);
  for (auto _ : state) {
    SoftFx_Mono(&s, &d, -0.1f, 0.2f);
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state);
}
BENCHMARK(BM_Mono)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> src = Picture(), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
