// SSAD motions: baking a whole motion (30 parts of which 29 hang on the
// first, 120 frames, every value track keyed every 10 frames) against the
// single-frame bake that a motion with bake option 0 runs on every draw,
// and the draw order of a baked frame.
#include <benchmark/benchmark.h>

#include "media_objects/ssad_bake.h"
#include "tests/media_objects/ssad_builder.h"

namespace {

std::unique_ptr<SsadMotion> Sample() {
  zorbe_test::SsadBuilder::Header h;
  h.lastFrame = 119;
  h.parts = 31;
  zorbe_test::SsadBuilder b(h);
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  for (int i = 0; i < 30; ++i) {
    b.Part(0).Chunk("MYID", {i}).Chunk("PAID", {i == 0 ? -1 : 0}).Chunk("AREA", {0, 0, 16, 16});
    for (const char* tag : {"POSX", "POSY", "ANGL", "SCAX", "SCAY", "TRAN", "PRIO"}) {
      std::vector<int32_t> words;
      for (int k = 0; k < 12; ++k)
        for (int32_t w : {k * 10, (k * 37 + i) % 900 * 10, 1 + k % 3, 0, 0, 0, 0}) words.push_back(w);
      b.Str(tag);
      b.U32(static_cast<uint32_t>(4 + words.size() * 4));
      b.U32(1);
      b.U32(10000);
      b.U32(12);
      for (int32_t w : words) b.U32(static_cast<uint32_t>(w));
    }
  }
  return SsadParse(b.bytes.data(), b.bytes.size(), nullptr);
}

void BM_BakeAll(benchmark::State& state) {
  auto m = Sample();
  for (auto _ : state) benchmark::DoNotOptimize(SsadBakeAll(*m, 1));
}
BENCHMARK(BM_BakeAll);

void BM_BakeOneFrame(benchmark::State& state) {
  auto m = Sample();
  int f = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SsadBakeFrame(*m, f++ % 120));
}
BENCHMARK(BM_BakeOneFrame);

void BM_DrawOrderOfABakedFrame(benchmark::State& state) {
  auto baked = SsadBakeAll(*Sample(), 1);
  int f = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SsadBuildDrawOrder(*baked, f++ % 120));
}
BENCHMARK(BM_DrawOrderOfABakedFrame);

}  // namespace
