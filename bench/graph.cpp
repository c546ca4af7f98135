// Graph loading beside its reference: decoding a PNG sprite sheet into a
// base image (what any load costs) against loading it as one graph and as
// 128 divided cells (software rendering), and cutting derived graphs; and
// a full-screen background (RGBA PNG, RGB PNG, JPEG) loaded into a graph,
// its heap peak beside the graph's own dots (one copy: the reference).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "lib/base/memory.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "lib/image/image_save.h"

namespace {
using namespace DaDor;

// A 512 x 256 ARGB sheet saved as PNG and read back into memory.
const std::vector<char>& SheetPng() {
  static std::vector<char> bytes = [] {
    BASEIMAGE img;
    BaseImage_CreateArgb8(512, 256, &img);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 512; ++x) BaseImage_SetDotRgba(&img, x, y, x & 255, y, (x * y) & 255, (x + y) & 255);
    const BenchFolder folder("graph");
    const std::string path = folder.String() + "/sheet.png";
    const std::u16string wide(path.begin(), path.end());
    BaseImage_SavePng(wide.c_str(), &img, 6);
    BaseImage_Release(&img);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return out;
  }();
  return bytes;
}

struct Layer {
  Layer() { GraphHandle_InitTypes(); }
  ~Layer() { GraphHandle_TermTypes(); }
};

void BM_DecodeOnly(benchmark::State& state) {
  const auto& png = SheetPng();
  GraphLoadParam param;
  GraphLoadParam_Init(&param, 0);
  // One image stays alive throughout, as the graph loads keep their graph's
  // image while the decoded one is freed: the heap keeps its area either way.
  BASEIMAGE keep;
  BaseImage_CreateArgb8(512, 256, &keep);
  for (auto _ : state) {
    BASEIMAGE img;
    if (BaseImage_LoadWithAlphaFile(&param, nullptr, png.data(), png.size(), 1, nullptr, 0, 1, &img, nullptr, 0) < 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(img.data);
    BaseImage_Release(&img);
  }
  BaseImage_Release(&keep);
}
BENCHMARK(BM_DecodeOnly);

void BM_LoadGraph(benchmark::State& state) {
  const auto& png = SheetPng();
  Layer layer;
  for (auto _ : state) {
    const int g = GraphHandle_LoadFromMemory(png.data(), png.size(), nullptr, 0, 0);
    if (g < 0) {
      state.SkipWithError("load failed");
      break;
    }
    GraphHandle_Delete(g);
  }
}
BENCHMARK(BM_LoadGraph);

void BM_LoadDivided128(benchmark::State& state) {
  const auto& png = SheetPng();
  Layer layer;
  std::vector<int> cells(128);
  for (auto _ : state) {
    if (GraphHandle_LoadDividedFromMemory(png.data(), png.size(), 128, 16, 8, 32, 32, cells.data(), 0, 0, nullptr, 0) <
        0) {
      state.SkipWithError("load failed");
      break;
    }
    for (int h : cells) GraphHandle_Delete(h);
  }
}
BENCHMARK(BM_LoadDivided128);

void BM_Derive128(benchmark::State& state) {
  Layer layer;
  const int base = GraphHandle_CreateBlank(512, 256);
  std::vector<int> cells(128);
  for (auto _ : state) {
    for (int i = 0; i < 128; ++i) cells[i] = GraphHandle_CreateDerived((i % 16) * 32, (i / 16) * 32, 32, 32, base);
    for (int h : cells) GraphHandle_Delete(h);
  }
}
BENCHMARK(BM_Derive128);

// A 1280 x 720 background as an RGBA PNG (0), an RGB PNG (1), a JPEG (2) or
// a 24-bit BMP (3, its rows bottom-up as BMPs mostly have them), written
// once into the bench's folder. A game loads its backgrounds from files: a
// graph loaded from memory keeps a copy of the file's bytes to restore its
// dots from, which for a BMP is most of another copy.
std::u16string Background(int kind) {
  static const BenchFolder folder("graph");
  static const char* const kNames[] = {"rgba.png", "rgb.png", "rgb.jpg", "rgb.bmp"};
  const std::string path = folder.String() + "/" + kNames[kind];
  const std::u16string wide(path.begin(), path.end());
  if (std::filesystem::exists(path)) return wide;
  BASEIMAGE img;
  if (kind == 0)
    BaseImage_CreateArgb8(1280, 720, &img);
  else
    BaseImage_CreateXrgb8(1280, 720, &img);
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) BaseImage_SetDotRgba(&img, x, y, x & 255, y & 255, (x ^ y) & 255, 200 + (x & 31));
  if (kind == 2)
    BaseImage_SaveJpeg(wide.c_str(), &img, 90, 0);
  else if (kind == 3)
    BaseImage_SaveBmp(wide.c_str(), &img);
  else
    BaseImage_SavePng(wide.c_str(), &img, 6);
  BaseImage_Release(&img);
  return wide;
}

void BM_LoadBackground(benchmark::State& state) {
  const std::u16string file = Background(static_cast<int>(state.range(0)));
  Layer layer;
  long long peak = 0;
  for (auto _ : state) {
    const long long held = Memory_ResetAllocPeak();
    const int g = GraphHandle_LoadFileW(file.c_str(), 0);
    if (g < 0) {
      state.SkipWithError("load failed");
      break;
    }
    peak = std::max(peak, Memory_GetAllocPeak() - held);
    GraphHandle_Delete(g);
  }
  const double oneCopy = 1280.0 * 720 * 4;
  state.counters["peak_mb"] = static_cast<double>(peak) / (1 << 20);
  state.counters["peak_vs_one_copy"] = static_cast<double>(peak) / oneCopy;
}
BENCHMARK(BM_LoadBackground)
    ->ArgName("rgba_rgb_jpeg_bmp")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
