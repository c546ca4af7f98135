// ColorFormat_ConvertRect against pixman's composite SRC on the same formats:
// ARGB8 <-> XRGB8 <-> R5G6B5 of a 1280 x 720 image. Throughput counts the
// bytes read plus the bytes written per frame. "Floor" is a plain memcpy of
// the larger of the two images: what moving the bytes alone costs (the
// 32-bit to 32-bit pairs of both converters run at about that rate). The
// kernels run at the level the library picked (ZORBE_SOFT_KERNEL forces a
// lower one); the first benchmark's label names it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "lib/base/vector_level.h"
#include "lib/image/color_convert.h"

namespace {

using namespace DaDor;

constexpr int kW = 1280, kH = 720;

// PAIR pastes these names into the benchmark names, so renaming one renames its rows.
enum Fmt { ARGB8, XRGB8, RGB565 };

// The masks are given as red, green, blue, alpha. ARGB8 and XRGB8 differ in the alpha mask alone:
// zero means the top byte carries no alpha.
ColorFormat Record(Fmt f) {
  ColorFormat c;
  switch (f) {
    case ARGB8: ColorFormat_Setup(&c, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0); break;
    case XRGB8: ColorFormat_Setup(&c, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0); break;
    case RGB565: ColorFormat_Setup(&c, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0); break;
  }
  return c;
}

// RGB565 takes the default branch, so every path returns a format. These must describe the same
// bit layouts as the masks in Record, or the two converters would be doing different work.
pixman_format_code_t Pixman(Fmt f) {
  switch (f) {
    case ARGB8: return PIXMAN_a8r8g8b8;
    case XRGB8: return PIXMAN_x8r8g8b8;
    default: return PIXMAN_r5g6b5;
  }
}

int Bytes(Fmt f) { return f == RGB565 ? 2 : 4; }

// Pitches are in bytes and the storage is in 32-bit words, hence the division by 4: an RGB565
// image has a pitch of 2,560 and takes 460,800 words, a 32-bit one 5,120 and 921,600. Both pitches
// are multiples of 4, which pixman requires.
struct Buffers {
  std::vector<uint32_t> src, dst;
  int srcPitch, dstPitch;
  Buffers(Fmt s, Fmt d) {
    srcPitch = kW * Bytes(s);
    dstPitch = kW * Bytes(d);
    src.resize(static_cast<size_t>(srcPitch) * kH / 4);
    dst.resize(static_cast<size_t>(dstPitch) * kH / 4);
    // A fixed seed gives each converter the same source dots for a given format.
    std::mt19937 rng(7);
    for (auto& v : src) v = rng();
  }
};

void Ours(benchmark::State& state, Fmt s, Fmt d) {
  Buffers b(s, d);
  const ColorFormat sf = Record(s), df = Record(d);
  const int32_t rect[4] = {0, 0, kW, kH};
  state.SetLabel(Vector_LevelName(Vector_Level()));
  for (auto _ : state) {
    ColorFormat_ConvertRect(b.dst.data(), b.dstPitch, &df, b.src.data(), b.srcPitch, &sf, nullptr, 0, nullptr, 0, 0,
                            rect, 0, 0, 0, 0, 0, 0, 0, 0);
    // Together these two make the compiler treat the written image as read, so it can't drop or
    // merge the rounds.
    benchmark::DoNotOptimize(b.dst.data());
    benchmark::ClobberMemory();
  }
  // One ARGB8 to RGB565 frame counts 1280 * 720 * (4 + 2) = 5,529,600 bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * (Bytes(s) + Bytes(d)));
}

// Same buffers, records and rectangle as in Ours, so the two rows differ by the entry called.
void General(benchmark::State& state, Fmt s, Fmt d) {
  Buffers b(s, d);
  const ColorFormat sf = Record(s), df = Record(d);
  const int32_t rect[4] = {0, 0, kW, kH};
  for (auto _ : state) {
    ColorFormat_ConvertRectGeneral(b.dst.data(), b.dstPitch, &df, b.src.data(), b.srcPitch, &sf, nullptr, 0, nullptr, 0,
                                   0, rect, 0, 0, 0, 0);
    benchmark::DoNotOptimize(b.dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * (Bytes(s) + Bytes(d)));
}

void PixmanSrc(benchmark::State& state, Fmt s, Fmt d) {
  Buffers b(s, d);
  // The images wrap the vectors of `b` without copying, so `b` must outlive them. Releasing an
  // image leaves the caller's dots alone. Both are made outside the loop, which times the
  // composite alone.
  pixman_image_t* si = pixman_image_create_bits(Pixman(s), kW, kH, b.src.data(), b.srcPitch);
  pixman_image_t* di = pixman_image_create_bits(Pixman(d), kW, kH, b.dst.data(), b.dstPitch);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, si, nullptr, di, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(b.dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(si);
  pixman_image_unref(di);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * (Bytes(s) + Bytes(d)));
}

void Floor(benchmark::State& state, Fmt s, Fmt d) {
  Buffers b(s, d);
  // For ARGB8 to RGB565 the copy moves 3,686,400 bytes but is reported as 5,529,600, the same
  // count the converters use. Equal rates therefore mean equal time per frame.
  const size_t bytes = static_cast<size_t>(kW) * kH * static_cast<size_t>(Bytes(s) > Bytes(d) ? Bytes(s) : Bytes(d));
  std::vector<uint32_t> from(bytes / 4), to(bytes / 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kW) * kH * (Bytes(s) + Bytes(d)));
}

// Pastes the two format names into the case name, so PAIR(ARGB8, XRGB8) registers
// Ours/ARGB8_to_XRGB8 and three more. The arguments must be bare Fmt names. The last line brings
// its own semicolon, so the uses have none.
#define PAIR(S, D)                                                               \
  BENCHMARK_CAPTURE(Ours, S##_to_##D, S, D)->Unit(benchmark::kMicrosecond);      \
  BENCHMARK_CAPTURE(PixmanSrc, S##_to_##D, S, D)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(Floor, S##_to_##D, S, D)->Unit(benchmark::kMicrosecond);     \
  BENCHMARK_CAPTURE(General, S##_to_##D, S, D)->Unit(benchmark::kMicrosecond);

PAIR(ARGB8, XRGB8)
PAIR(XRGB8, ARGB8)
PAIR(XRGB8, RGB565)
PAIR(RGB565, XRGB8)
PAIR(ARGB8, RGB565)
PAIR(RGB565, ARGB8)

}  // namespace
