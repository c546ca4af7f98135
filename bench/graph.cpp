// Graph loading beside its reference: decoding a PNG sprite sheet into a
// base image (what any load costs) against loading it as one graph and as
// 128 divided cells (software rendering), and cutting derived graphs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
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

}  // namespace
